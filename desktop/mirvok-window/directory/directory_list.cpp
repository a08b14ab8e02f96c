/*
 * Shows matched directory entries as a snapshot of rows drawn by reusable widgets.
 * `shown_directory` copies the matches into the snapshot, `DirectoryList::sync` stores it, and the
 * `UniformList` base calls `bind_row` to fill a `DirectoryRow` for an index. A row keeps that
 * index but no key, so clicks and menu requests go back to the list, which looks the entry up in
 * the current snapshot and passes it to `DirectoryFeature`. The snapshot and the layout flags must
 * therefore be stored before rows are bound.
 */
#include "mirvok-window/directory/directory_list.hpp"

#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/layout/row.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-components/text_selection.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-window/avatar/avatar_element.hpp"
#include "mirvok-window/chat/icon_button.hpp"
#include "mirvok-window/directory/directory_feature.hpp"
#include "mirvok-window/directory/entry_menu.hpp"
#include "mirvok-window/login/login_menus.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {
namespace {

using components::ElidedLabel;
using components::rem;
using components::Role;
using components::TextStyle;

// The height holds the 2.625 rem avatar plus 0.5 rem of margin above and below, 3.625 rem
// together, with 0.25 rem to spare. A change to the avatar or the margins has to keep within it,
// since the list gives every row this one height.
constexpr float kDirectoryRowRem = 3.875F;
constexpr float kDirectoryAvatarRem = 2.625F;
// The more-actions icon of a row.
constexpr int kEntryMenuIcon = 24;
constexpr TextStyle kHeadingText{.size_px = 11, .line_px = 15, .color = Role::MutedForeground};
constexpr TextStyle kHeadingLabelText{
    .size_px = 11, .line_px = 15, .weight = 600, .color = Role::MutedForeground};
constexpr TextStyle kEntryNameText{.size_px = 13, .line_px = 17, .weight = 600};
constexpr TextStyle kPresenceText{.size_px = 11, .line_px = 15, .color = Role::MutedForeground};

// Tooltips read rich text from anything that looks like markup; names come from outside.
QString plain_name_tooltip(const QString& text) {
    // The explicit tag makes Qt treat the text as rich text, and the escaping then shows markup in
    // a name as typed: "a<b" becomes "a&lt;b" and reads as "a<b" again. `white-space:pre` keeps
    // runs of spaces and prevents wrapping.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

}  // namespace

// Section headers get an empty key and name, so code that reads the key has to check `item.header`
// first. The result is never null, though it may hold no rows.
ShownDirectory shown_directory(std::span<const core::DirectoryEntry> entries,
                               const DirectoryMatches& matches, bool compact) {
    auto shown = std::make_shared<std::vector<ShownDirectoryItem>>();
    const std::vector<DirectoryItem> items = directory_items(entries, matches, compact);
    shown->reserve(items.size());
    for (const DirectoryItem& item : items) {
        if (item.header) {
            shown->push_back(ShownDirectoryItem{.item = item, .key = {}, .name = {}});
        } else {
            // The position is an index into `entries`, so `matches` must have been made from this
            // same span.
            const core::DirectoryEntry& entry = entries[item.position];
            shown->push_back(
                ShownDirectoryItem{.item = item, .key = entry.key, .name = entry.name});
        }
    }
    return shown;
}

// Builds both forms, heading and entry, in one widget. `bind` then only switches visibility, so a
// reused row can turn from one into the other without creating children.
DirectoryRow::DirectoryRow(DirectoryList& list, const AvatarCache& avatars)
    : QWidget(nullptr), list_(list) {
    // Makes Qt send hover events to the row, which `event` needs for its hover repaint.
    setAttribute(Qt::WA_Hover);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    heading_ = new QWidget(this);
    auto* heading = new QHBoxLayout(heading_);
    heading->setContentsMargins(rem(0.75), rem(0.5), rem(0.75), rem(0.5));
    heading->setSpacing(rem(0.5));
    heading_label_ = new ElidedLabel(QString(), heading_);
    heading_label_->set_text_style(kHeadingLabelText);
    heading_count_ = new ElidedLabel(QString(), heading_);
    heading_count_->setObjectName(QStringLiteral("directory-section-count"));
    heading_count_->set_text_style(kHeadingText);
    // The count keeps its full width, so a narrow pane shortens the section label instead.
    heading_count_->set_shrinkable(false);
    heading->addWidget(heading_label_, 1, Qt::AlignBottom);
    heading->addWidget(heading_count_, 0, Qt::AlignBottom);
    stack->addWidget(heading_, 1);

    entry_ = new QWidget(this);
    auto* row = new QHBoxLayout(entry_);
    row->setContentsMargins(rem(0.75), rem(0.5), rem(0.75), rem(0.5));
    row->setSpacing(rem(0.75));
    avatar_ = new AvatarView(avatars, kDirectoryAvatarRem, entry_);
    // Mouse events on the avatar and the texts go through to the row, so a press there counts as a
    // press on the row; only the menu button handles its own.
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(avatar_);
    texts_ = new QWidget(entry_);
    auto* column = new QVBoxLayout(texts_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    name_ = new ElidedLabel(QString(), texts_);
    name_->setObjectName(QStringLiteral("directory-entry-name"));
    name_->set_text_style(kEntryNameText);
    presence_ = new ElidedLabel(QString(), texts_);
    presence_->setObjectName(QStringLiteral("directory-entry-presence"));
    presence_->set_text_style(kPresenceText);
    // The stretches above and below centre the lines vertically, so the name sits in the middle
    // when the presence line is hidden.
    column->addStretch();
    column->addWidget(name_);
    column->addWidget(presence_);
    column->addStretch();
    texts_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(texts_, 1);
    auto* menu_button = icon_button("directory-entry-menu", kEntryMenuIcon, 1.25, 1.75,
                                    components::ButtonLook::Ghost, kEntryMenuButtonTip, entry_);
    // The handler reads `index_` at click time, so the button follows whichever item is bound to
    // the row at that moment.
    QObject::connect(menu_button, &components::Button::clicked, this,
                     [this] { list_.open_entry_menu(index_, *menu_button_, std::nullopt); });
    menu_button_ = menu_button;
    row->addWidget(menu_button_, 0, Qt::AlignVCenter);
    stack->addWidget(entry_, 1);
}

// The widget may have shown another item before, so each visible property must be set again here,
// including those that go back to a default.
void DirectoryRow::bind(std::size_t index, const ShownDirectoryItem& shown, const QString& presence,
                        bool selected, bool compact) {
    index_ = index;
    header_ = shown.item.header;
    selected_ = selected && !header_;
    heading_->setVisible(header_);
    entry_->setVisible(!header_);
    if (header_) {
        setObjectName(QStringLiteral("directory-section-") + QString::number(shown.item.kind));
        heading_label_->set_text(
            qtext(shown.item.kind == kPersonConversation ? kPersonsHeader : kGroupsHeader));
        heading_count_->set_text(QString::number(shown.item.count));
        // Clears the tooltip that a compact entry may have left on this widget.
        setToolTip(QString());
        update();
        return;
    }
    // `find_row` looks rows up by this name. A key with kind 1 and channel "abc" gives the suffix
    // "1:abc".
    setObjectName(QStringLiteral("directory-entry-row-") + directory_key_text(shown.key));
    avatar_->set_avatar(shown.key, shown.name);
    const QString name = qtext(shown.name);
    name_->set_text(name);
    presence_->set_text(presence);
    presence_->setVisible(!presence.isEmpty());
    texts_->setVisible(!compact);
    menu_button_->setVisible(!compact);
    auto* row = static_cast<QHBoxLayout*>(entry_->layout());
    // Compact rows drop the side margins and centre the avatar; the other values restore the wide
    // form on a reused row.
    row->setContentsMargins(compact ? 0 : rem(0.75), rem(0.5), compact ? 0 : rem(0.75), rem(0.5));
    row->setAlignment(avatar_, compact ? Qt::AlignHCenter : Qt::Alignment());
    setToolTip(compact ? plain_name_tooltip(name) : QString());
    update();
}

// `hovered_` is handed over here and read in `paintEvent`. Events the helper doesn't report as
// handled go on to `QWidget`.
bool DirectoryRow::event(QEvent* event) {
    if (components::repaint_on_hover_or_theme(*this, hovered_, *event)) {
        return true;
    }
    return QWidget::event(event);
}

void DirectoryRow::paintEvent(QPaintEvent*) {
    if (header_) {
        return;
    }
    QPainter painter(this);
    components::paint_list_row(painter, rect(), hovered_, selected_);
}

// The event isn't passed to `QWidget`, whose handler would ignore it; it stays accepted, so the
// matching release comes to this row.
void DirectoryRow::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton && !header_;
}

// A click needs a left press and a left release on the same row; releasing outside it cancels.
// `pressed_` is cleared before the list is called, so the row is back at rest whatever the click
// leads to.
void DirectoryRow::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) {
        list_.row_clicked(index_);
    }
}

void DirectoryRow::contextMenuEvent(QContextMenuEvent* event) {
    if (!header_) {
        list_.open_entry_menu(index_, *this, event->globalPos());
    }
}

// The base is built before `services_` and `directory_` are set, so the row factory uses the
// constructor's argument. `bind_row` reads the members and relies on being called only after
// construction.
DirectoryList::DirectoryList(WindowServices& services, DirectoryFeature& directory, QWidget* parent)
    : UniformList(
          rem(kDirectoryRowRem),
          [this, &services] { return new DirectoryRow(*this, services.avatars()); },
          [this](QWidget& widget, std::size_t index) { bind_row(widget, index); }, parent),
      services_(services),
      directory_(directory) {
    setObjectName(QStringLiteral("directory-list"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Stores the snapshot and flags first because `bind_row` reads them. An unchanged count still
// needs `rebind`: five rows may have been reordered or renamed and still be five.
void DirectoryList::sync(ShownDirectory shown, bool compact, std::uint8_t page) {
    shown_ = std::move(shown);
    compact_ = compact;
    page_ = page;
    const std::size_t count = shown_ ? shown_->size() : 0;
    if (count != row_count()) {
        set_row_count(count);
    } else {
        rebind();
    }
}

// An index past the snapshot leaves the widget as it was. A null snapshot counts as empty here and
// in the other index lookups.
void DirectoryList::bind_row(QWidget& widget, std::size_t index) {
    if (!shown_ || index >= shown_->size()) {
        return;
    }
    const ShownDirectoryItem& shown = (*shown_)[index];
    const session::SessionModel& session = services_.session_model();
    QString presence;
    // Presence is looked up only for persons in the wide form. A person without a record is passed
    // on as null, and a missing text becomes an empty string, which makes `bind` hide the line.
    if (!shown.item.header && shown.key.kind == kPersonConversation && !compact_) {
        const auto found = session.presence.find(shown.key.channel_id);
        const std::optional<std::string> text =
            presence_text(found != session.presence.end() ? &found->second : nullptr,
                          directory_.last_online_sort);
        presence = text ? qtext(*text) : QString();
    }
    // Group creation marks picked persons, the other case open conversations. A header's empty key
    // is looked up as well, but `bind` drops the result.
    const bool selected = page_ == directory_pages::kCreateGroup
                              ? directory_.new_group_selection.contains(shown.key.channel_id)
                              : session.is_open(shown.key);
    static_cast<DirectoryRow&>(widget).bind(index, shown, presence, selected, compact_);
}

void DirectoryList::row_clicked(std::size_t index) {
    if (!shown_ || index >= shown_->size() || (*shown_)[index].item.header) {
        return;
    }
    // The key is copied so that it stays valid if activating the entry replaces the snapshot.
    const ConversationKey key = (*shown_)[index].key;
    directory_.activate_directory_entry(key, page_, !components::text_selection::is_empty(this),
                                        window()->width());
    services_.request_render();
}

// Does nothing for a header, an index out of range or while no menu builder is set.
void DirectoryList::open_entry_menu(std::size_t index, QWidget& button,
                                    std::optional<QPoint> global) {
    if (!shown_ || index >= shown_->size() || (*shown_)[index].item.header ||
        !directory_.build_entry_menu) {
        return;
    }
    const ShownDirectoryItem& shown = (*shown_)[index];
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("directory-entry-menu-popup"));
    // The menu deletes itself on closing, so each opening builds a new one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    directory_.build_entry_menu(*menu, shown.key, shown.name);
    if (global) {
        menu->popup(*global);
    } else {
        open_menu_at(*menu, button, 0);
    }
}

// Pool widgets out of use can keep an old name, hence the visibility test. `isVisible` is also
// false while a parent is hidden, so nothing is found in a list that isn't on screen. The cast
// holds because the row factory creates only `DirectoryRow` objects.
DirectoryRow* DirectoryList::find_row(const QString& id) const {
    for (QWidget* widget : pool()) {
        if (widget->isVisible() && widget->objectName() == id) {
            return static_cast<DirectoryRow*>(widget);
        }
    }
    return nullptr;
}

}  // namespace mirvok::window

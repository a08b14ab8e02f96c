/*
 * Turns the session's conversation rows into a filtered snapshot with pinned rows first, and shows
 * it in pooled row widgets. Data runs one way: `shown_conversations` builds the snapshot, `sync`
 * stores it with the open conversation and the mention keys, and `bind_row` combines these into a
 * `State` for each widget the base list asks it to fill. Clicks run the other way: a row reports
 * only the index of its last bind, and the list looks that index up in the current snapshot.
 * Snapshots are shared and immutable, so code that may trigger another sync holds its own pointer
 * or copy first.
 */
#include "mirvok-window/chat/conversation_list.hpp"

#include <QBoxLayout>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>

#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/layout/row.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-components/text_selection.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/avatar/avatar_element.hpp"
#include "mirvok-window/avatar/avatar_fetching.hpp"
#include "mirvok-window/chat/workspace_feature.hpp"
#include "mirvok-window/message_flow/message_rules.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok-window/window_services.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {
namespace {

using components::ElidedLabel;
using components::rem;
using components::Role;
using components::TextStyle;

constexpr int kDotPx = 8;
constexpr TextStyle kTitleText{.size_px = 13, .line_px = 17, .weight = 600};
constexpr TextStyle kTimeText{.size_px = 11, .line_px = 15, .color = Role::MutedForeground};
constexpr TextStyle kPreviewText{.size_px = 12, .line_px = 16, .color = Role::MutedForeground};
constexpr TextStyle kMentionText{.size_px = 11, .line_px = 15, .color = Role::PrimaryBackground};
constexpr TextStyle kBadgeText{.size_px = 11, .line_px = 15, .color = Role::PrimaryForeground};

// The row's secondary text, accent and text-on-accent colours are the palette's muted
// foreground, primary and primary foreground.
constexpr Role kSecondaryRole = Role::MutedForeground;
constexpr Role kAccentRole = Role::PrimaryBackground;

// Indexed by `QDate::dayOfWeek() - 1`, where Monday is day 1, so the names must start with Monday
// and keep this order.
const std::array<QString, 7>& weekday_names() {
    static const std::array<QString, 7> names{
        QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"),
        QStringLiteral("周四"), QStringLiteral("周五"), QStringLiteral("周六"),
        QStringLiteral("周日"),
    };
    return names;
}

// Qt shows a tooltip that looks like markup as rich text: an escaped title in a paragraph that
// keeps its spaces always reads as the plain title.
QString plain_tooltip(const QString& text) {
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

}  // namespace

// The same string is the row widget's objectName, what `find_row` compares and the tail of the
// menu id in `row_menu`; a change of format reaches all three.
QString conversation_row_id(const ConversationKey& key) {
    return QStringLiteral("conversation-") + QString::number(key.kind) + QLatin1Char('-') +
           qtext(key.channel_id);
}

QString conversation_preview_text(std::string_view preview) {
    if (preview == kNonTextPreview) {
        return qtext(kAwaitingPreviewText);
    }
    // Without a line feed `find` gives npos, and `substr` then keeps the whole text.
    std::string_view line = preview.substr(0, preview.find('\n'));
    // The line is shorter than the preview only when a line feed was found. So "a\r\nb" gives "a",
    // while "a\r" with no line feed keeps its carriage return.
    if (line.size() < preview.size() && !line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return qtext(line);
}

std::optional<QString> format_list_time(std::int64_t seconds, const QDate& today) {
    const std::optional<std::tm> local = local_time(seconds);
    if (!local || !today.isValid()) {
        return std::nullopt;
    }
    // `tm_year` counts from 1900 and `tm_mon` from 0, while QDate takes the real year and months
    // from 1.
    const QDate date(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday);
    if (!date.isValid()) {
        return std::nullopt;
    }
    // Counts calendar days, not spans of 24 hours: a time one minute before midnight is already
    // one day old a minute later. The count is negative for a date after today.
    const qint64 days = date.daysTo(today);
    if (days == 0) {
        return QString::asprintf("%02d:%02d", local->tm_hour, local->tm_min);
    }
    // Stops at six so that a weekday name is never today's own. With today a Wednesday, six days
    // back is Thursday, index 3, "周四"; seven days back would be Wednesday again and gets a date.
    // This test comes before the year test, so yesterday keeps its weekday name across a new year.
    if (days >= 1 && days <= 6) {
        return weekday_names()[static_cast<std::size_t>(date.dayOfWeek() - 1)];
    }
    // Dates after today land here too, since their negative day count fails both tests above:
    // tomorrow shows as month and day, or with its year once that differs.
    if (date.year() == today.year()) {
        return QString::asprintf("%02d-%02d", date.month(), date.day());
    }
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

QString conversation_filter_text(const QString& input) {
    // Owns the bytes that `trimmed` points into, so it must live until the text is converted back.
    const QByteArray bytes = input.toUtf8();
    const std::string_view trimmed =
        utf8::trim(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return qtext(trimmed).toLower();
}

// Lower-cases only the name. The caller must pass a filter already lowered, as
// `conversation_filter_text` returns it, or a capital letter in it would never match.
bool item_matches_filter(bool pass_all, const QString& lowered_filter, std::string_view name) {
    if (pass_all || lowered_filter.isEmpty()) {
        return true;
    }
    return qtext(name).toLower().contains(lowered_filter);
}

// Works in two passes: the first notes which rows pass and counts the pinned ones, the second
// copies each row straight to its final place. The count is needed before any unpinned row can be
// placed.
ShownConversations shown_conversations(const std::vector<core::ConversationSummary>& rows,
                                       const QString& filter_input_text, bool icon_only) {
    const QString filter = conversation_filter_text(filter_input_text);
    ShownConversations out;
    out.filter_empty = filter.isEmpty();
    std::vector<std::uint32_t> passing;
    passing.reserve(rows.size());
    std::size_t pinned = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (item_matches_filter(icon_only, filter, rows[i].title)) {
            passing.push_back(static_cast<std::uint32_t>(i));
            pinned += rows[i].pinned ? 1 : 0;
        }
    }
    auto shown = std::make_shared<std::vector<core::ConversationSummary>>();
    auto keys = std::make_shared<std::vector<ConversationKey>>();
    // Both vectors get their full size first because the slots are not filled from front to back.
    shown->resize(passing.size());
    keys->resize(passing.size());
    // The stable sort on the pinned flag: pinned rows first, each group in the list's order.
    std::size_t next_pinned = 0;
    // Unpinned rows start right after the last pinned one. For rows A, B (pinned), C, D (pinned),
    // `pinned` is 2: B goes to 0, D to 1, A to 2 and C to 3.
    std::size_t next_other = pinned;
    for (const std::uint32_t i : passing) {
        const std::size_t at = rows[i].pinned ? next_pinned++ : next_other++;
        (*shown)[at] = rows[i];
        (*keys)[at] = rows[i].key;
    }
    // From here on both lists are reachable only through pointers to const, so whoever shares them
    // can rely on rows and keys matching index by index.
    out.rows = std::move(shown);
    out.keys = std::move(keys);
    return out;
}

// The compact form's dot at the avatar's top-right corner.
class ConversationRow::Dot final : public QWidget {
  public:
    explicit Dot(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("conversation-dot"));
        setFixedSize(kDotPx, kDotPx);
        // Lets a press on the dot reach the widgets under it, so it counts as a press on the row.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void set_role(Role role) {
        if (role != role_) {
            role_ = role;
            update();
        }
    }
    Role role() const { return role_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(components::current_theme().color(role_));
        painter.drawEllipse(QRectF(rect()));
    }

  private:
    Role role_ = kAccentRole;
};

// The unread count on a round pill, 0.5 rem padding left and right.
class ConversationRow::Badge final : public QWidget {
  public:
    explicit Badge(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("conversation-unread"));
        setFont(components::text_font(kBadgeText));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Only the text affects the width, so only a new text asks the layout to measure again; a new
    // fill needs just a repaint.
    void set(const QString& text, Role fill) {
        if (text != text_) {
            text_ = text;
            updateGeometry();
        }
        fill_ = fill;
        update();
    }
    const QString& text() const { return text_; }
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text_) + 2 * rem(0.5), kBadgeText.line_px};
    }
    // Equal to the size hint, so a narrow pane takes width from the preview and not from the
    // count.
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const components::Theme& theme = components::current_theme();
        components::paint_rounded(painter, QRectF(rect()), components::kRound, theme.color(fill_),
                                  std::nullopt, 0);
        painter.setPen(theme.color(*kBadgeText.color));
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

  private:
    QString text_;
    Role fill_ = kAccentRole;
};

// Builds the children of both forms once. Binding then only changes texts, colours, margins and
// visibility, which lets one widget serve different conversations while scrolling.
ConversationRow::ConversationRow(ConversationList& list, const AvatarCache& avatars) : list_(list) {
    // Makes Qt send hover events when the pointer enters or leaves; `event` passes them on for the
    // highlight.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(components::kListRow.padding);
    row->setSpacing(components::kListRow.gap);

    const int side = avatar_side_px(kAvatarRem);
    // This box has no layout because its two children overlap. The avatar fills it, and the dot,
    // created later and so stacked above, sits at x = side - `kDotPx`, flush with the right edge.
    avatar_box_ = new QWidget(this);
    avatar_box_->setFixedSize(side, side);
    avatar_ = new AvatarView(avatars, kAvatarRem, avatar_box_);
    avatar_->setObjectName(QStringLiteral("conversation-avatar"));
    avatar_->move(0, 0);
    dot_ = new Dot(avatar_box_);
    dot_->move(side - kDotPx, 0);
    dot_->hide();
    row->addWidget(avatar_box_, 0, Qt::AlignVCenter);

    content_ = new QWidget(this);
    content_->setMinimumWidth(0);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    auto* title_line = new QHBoxLayout();
    title_line->setSpacing(rem(0.5));
    title_ = components::selectable_text(QStringLiteral("conversation-name"), {}, content_);
    title_->setFont(components::text_font(kTitleText));
    title_->setFixedHeight(kTitleText.line_px);
    // The title handles mouse events itself for text selection, so the row's own mouse handlers
    // can't be relied on there; `eventFilter` covers clicks on it.
    title_->installEventFilter(this);
    title_line->addWidget(title_, 1);
    time_ = new ElidedLabel({}, content_);
    time_->setObjectName(QStringLiteral("conversation-time"));
    time_->set_text_style(kTimeText);
    time_->set_shrinkable(false);
    title_line->addWidget(time_, 0);
    column->addLayout(title_line);

    auto* preview_line = new QHBoxLayout();
    preview_line->setSpacing(rem(0.5));
    preview_ = new ElidedLabel({}, content_);
    preview_->setObjectName(QStringLiteral("conversation-preview"));
    preview_->set_text_style(kPreviewText);
    preview_line->addWidget(preview_, 1);
    auto* marks = new QHBoxLayout();
    marks->setSpacing(rem(0.25));
    pinned_ = components::app_icon_sized(kPinnedIcon, 1.0, content_);
    pinned_->setObjectName(QStringLiteral("conversation-pinned"));
    pinned_->set_color_role(kSecondaryRole);
    muted_ = components::app_icon_sized(kMutedIcon, 1.0, content_);
    muted_->setObjectName(QStringLiteral("conversation-muted"));
    muted_->set_color_role(kSecondaryRole);
    mention_ = new ElidedLabel(QStringLiteral("@"), content_);
    mention_->setObjectName(QStringLiteral("conversation-mention"));
    mention_->set_text_style(kMentionText);
    mention_->set_shrinkable(false);
    badge_ = new Badge(content_);
    // The list order is the order of the marks from left to right. They stay hidden until a bind
    // shows those that apply.
    for (QWidget* mark : std::initializer_list<QWidget*>{pinned_, muted_, mention_, badge_}) {
        marks->addWidget(mark, 0, Qt::AlignVCenter);
        mark->hide();
    }
    preview_line->addLayout(marks, 0);
    column->addLayout(preview_line);
    row->addWidget(content_, 1, Qt::AlignVCenter);
}

// The widget may have shown another conversation before, so everything visible in the current form
// has to be set or hidden here, also when the new row lacks it.
void ConversationRow::bind(std::size_t index, const core::ConversationSummary& row,
                           const State& state) {
    index_ = index;
    key_ = row.key;
    // Must be compared before `state_` is overwritten. A fresh row counts as wide, which matches
    // the layout the constructor made, so a first wide bind changes nothing.
    const bool form_changed = state.compact != state_.compact;
    state_ = state;
    const QString id = conversation_row_id(row.key);
    if (objectName() != id) {
        setObjectName(id);
    }
    const QString title = qtext(row.title);
    if (accessibleName() != title) {
        setAccessibleName(title);
    }
    avatar_->set_avatar(row.key, row.title);

    if (form_changed) {
        auto* layout = static_cast<QHBoxLayout*>(this->layout());
        const QMargins padding = components::kListRow.padding;
        layout->setContentsMargins(state.compact ? QMargins(0, padding.top(), 0, padding.bottom())
                                                 : padding);
        layout->setAlignment(avatar_box_, state.compact ? Qt::AlignCenter : Qt::AlignVCenter);
        content_->setVisible(!state.compact);
    }
    // Only the compact form needs the tooltip, since its title is hidden; the wide form clears one
    // left from before.
    const QString tip = state.compact ? plain_tooltip(title) : QString();
    if (toolTip() != tip) {
        setToolTip(tip);
    }

    // Each form refreshes only its own parts. Texts left stale while compact are not seen, because
    // `content_` is hidden, and the bind that returns to the wide form sets them again.
    if (state.compact) {
        // A mention outranks muting: a muted row with unread messages gets the secondary colour,
        // but the accent once it is mentioned. The dot has to carry both facts, as the compact
        // form has no "@" mark.
        dot_role_ = row.muted && !state.mentioned ? kSecondaryRole : kAccentRole;
        dot_->set_role(dot_role_);
        // A mention shows the dot even when the unread count is 0.
        dot_->setVisible(row.unread > 0 || state.mentioned);
    } else {
        dot_->hide();
        title_->set_text(title);
        std::optional<QString> time;
        if (row.last_activity_at) {
            time = format_list_time(*row.last_activity_at, state.today);
        }
        if (time) {
            time_->set_text(*time);
        }
        time_->setVisible(time.has_value());
        preview_->set_text(conversation_preview_text(row.preview));
        pinned_->setVisible(row.pinned);
        muted_->setVisible(row.muted);
        mention_->setVisible(state.mentioned);
        // Muting alone decides here, because the wide form shows a mention in its own mark.
        badge_role_ = row.muted ? kSecondaryRole : kAccentRole;
        if (row.unread > 0) {
            badge_->set(QString::number(row.unread), badge_role_);
        }
        badge_->setVisible(row.unread > 0);
    }
    update();
}

QString ConversationRow::badge_text() const {
    // `isHidden` reads the badge's own flag, so the answer does not depend on whether the window
    // is on screen. The check is needed because a count of 0 hides the badge but leaves its old
    // text.
    return badge_->isHidden() ? QString() : badge_->text();
}

bool ConversationRow::event(QEvent* event) {
    if (components::repaint_on_hover_or_theme(*this, hovered_, *event)) {
        return true;
    }
    return QWidget::event(event);
}

bool ConversationRow::eventFilter(QObject* watched, QEvent* event) {
    // The title takes the press for its selection; a release inside it without one is a click
    // on the row.
    if (watched == title_ && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            title_->rect().contains(mouse->position().toPoint())) {
            // The event still goes on to the title afterwards, so its selection handling sees the
            // release as well.
            list_.row_clicked(index_);
        }
    } else if (watched == title_ && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            list_.row_menu(index_);
            // Swallows the press, so the title does not act on it besides the row's menu.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ConversationRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    components::paint_list_row(painter, rect(), hovered_, state_.selected);
}

void ConversationRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        list_.row_menu(index_);
        return;
    }
    pressed_ = event->button() == Qt::LeftButton;
}

void ConversationRow::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that took the press, even when the pointer has left it.
    // Dragging off the row before letting go therefore cancels the click.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    // Cleared before the list is called, because opening a conversation may sync the list and bind
    // this widget to another row.
    pressed_ = false;
    if (click) {
        list_.row_clicked(index_);
    }
}

// The base is constructed before `services_`, so the row factory captures the constructor's
// argument instead of the member. The factory makes nothing but `ConversationRow`, which the casts
// in `bind_row`, `row_at` and `find_row` depend on.
ConversationList::ConversationList(WindowServices& services, const WorkspaceFeature& workspace,
                                   AvatarFetching& avatars, QWidget* parent)
    : UniformList(
          rem(kConversationRowRem),
          [this, &services] { return new ConversationRow(*this, services.avatars()); },
          [this](QWidget& widget, std::size_t index) { bind_row(widget, index); }, parent),
      services_(services),
      workspace_(workspace),
      avatars_(avatars) {
    setObjectName(QStringLiteral("conversations"));
    set_wheel_follow_up([this] { request_visible_profiles(); });
}

void ConversationList::sync(ShownConversations shown, bool icon_only, const QDate& today) {
    shown_ = std::move(shown);
    icon_only_ = icon_only;
    today_ = today;
    const session::SessionModel& session = services_.session_model();
    open_ = session.open_conversation;
    // Rebuilt from scratch on each sync, so a reminder that is gone loses its mark. The set also
    // folds several reminders of one conversation into one entry.
    mentions_.clear();
    for (const core::ServerReminder& reminder : session.reminder_list) {
        if (reminder.type_one) {
            mentions_.insert(reminder.conversation);
        }
    }
    // Comes last: binding reads the snapshot, the open conversation, the mentions and the date,
    // and all of them must be the new ones by then.
    set_row_count(shown_.size());
}

// Does not check the index: it must be below the row count given in `sync`, which is the
// snapshot's size.
void ConversationList::bind_row(QWidget& widget, std::size_t index) {
    const core::ConversationSummary& row = (*shown_.rows)[index];
    ConversationRow::State state;
    state.selected = open_ && *open_ == row.key;
    state.mentioned = !mentions_.empty() && mentions_.contains(row.key);
    state.compact = icon_only_;
    state.today = today_;
    static_cast<ConversationRow&>(widget).bind(index, row, state);
}

ConversationRow* ConversationList::row_at(std::size_t index) const {
    return static_cast<ConversationRow*>(row_widget(index));
}

ConversationRow* ConversationList::find_row(const QString& id) const {
    for (QWidget* widget : pool()) {
        // A hidden pooled widget keeps the objectName of its last bind, so without this test a row
        // that has scrolled away could be found.
        if (!widget->isHidden() && widget->objectName() == id) {
            return static_cast<ConversationRow*>(widget);
        }
    }
    return nullptr;
}

void ConversationList::row_clicked(std::size_t index) {
    // The index dates from the widget's last bind, so it is checked against the current snapshot,
    // which may be shorter or not set yet.
    if (!shown_.keys || index >= shown_.keys->size()) {
        return;
    }
    // Dragging over a title to select text also ends in a release inside it; that must not open
    // the conversation.
    if (!components::text_selection::is_empty(this)) {
        return;
    }
    // A copy: opening the conversation may sync the list again.
    const ConversationKey key = (*shown_.keys)[index];
    services_.select_conversation(key, false, true);
    services_.request_render();
}

void ConversationList::row_menu(std::size_t index) {
    if (!menu_hook_ || !shown_.rows || index >= shown_.rows->size()) {
        return;
    }
    // The hook may sync the list; it gets a row that outlives that.
    const std::shared_ptr<const std::vector<core::ConversationSummary>> rows = shown_.rows;
    const core::ConversationSummary& row = (*rows)[index];
    menu_hook_(row, QStringLiteral("context-menu-") + conversation_row_id(row.key));
}

void ConversationList::request_visible_profiles() {
    if (workspace_.nav_view == 1 || workspace_.media_refresh_held) {
        return;
    }
    // Holds the keys for the whole call, as the span below only points into them and a sync could
    // replace `shown_` meanwhile.
    const std::shared_ptr<const std::vector<ConversationKey>> keys = shown_.keys;
    if (!keys) {
        return;
    }
    const std::size_t first = first_visible_index();
    // Also covers an empty list, and keeps `end - first` from wrapping below zero.
    if (first >= keys->size()) {
        return;
    }
    // The last visible index is inclusive, hence the + 1, and it is capped at the list's end. With
    // 10 keys, first 4 and last 11, `end` is 10 and the range holds the 6 keys 4 to 9.
    const std::size_t end = std::min(last_visible_index() + 1, keys->size());
    const std::span<const ConversationKey> range(keys->data() + first, end - first);
    if (observer_) {
        observer_(range);
    }
    avatars_.fetch_profiles_for_visible_conversations(range);
}

}  // namespace mirvok::window

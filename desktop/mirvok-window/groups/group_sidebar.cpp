/*
 * Builds the sidebar's widgets once, then lets each sync pull the group, notice, errors, members
 * and query from the feature and show or hide the sections to match. The sync also settles the
 * width and whether the panel overlays, which placing and painting then read. List rows are bound
 * through positions into the member list that the last sync computed. Avatars found missing while
 * binding are gathered and handed to the feature from a zero timer. The search input is only
 * borrowed: the feature's workspace state owns it, so it is detached before this widget is
 * destroyed.
 */
#include "mirvok-window/groups/group_sidebar.hpp"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/chat/icon_button.hpp"
#include "mirvok-window/chat/uniform_list.hpp"
#include "mirvok-window/groups/group_sidebar_feature.hpp"
#include "mirvok-window/groups/group_sidebar_rows.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

namespace {

using components::Box;
using components::BoxStyle;
using components::Button;
using components::ButtonLook;
using components::rem;
using components::Role;

constexpr int kPencilIcon = 13;
constexpr int kNoticeMaxHeight = 120;
constexpr components::TextStyle kSectionTitleText{.size_px = 13, .line_px = 17, .weight = 600};

constexpr BoxStyle kAnnouncementSection{
    .gap = rem(0.5),
    .padding = QMargins(rem(0.75), rem(0.75), rem(0.75), rem(0.75)),
    .border_width = 1,
    .border_edges = components::kBottom,
    .border = Role::Border,
    .no_shrink = true,
};
constexpr BoxStyle kSectionHeader{
    .direction = Qt::Horizontal,
    .centre_cross = true,
    .space_between = true,
    .no_shrink = true,
};
constexpr BoxStyle kMembersHeader{
    .direction = Qt::Horizontal,
    .centre_cross = true,
    .gap = rem(0.5),
    .padding = QMargins(rem(0.75), rem(0.5), rem(0.75), rem(0.5)),
    .no_shrink = true,
};
constexpr BoxStyle kSearchRow{
    .padding = QMargins(rem(0.75), 0, rem(0.75), rem(0.5)),
    .no_shrink = true,
};
constexpr BoxStyle kSideColumn{
    .gap = rem(0.5),
    .padding = QMargins(rem(0.75), 0, rem(0.75), 0),
    .no_shrink = true,
};
constexpr BoxStyle kOverlayShadow{
    .shadows = {components::Shadow{0, 4, 6, -1, 26}, components::Shadow{0, 2, 4, -2, 26}},
};

components::ElidedLabel* section_title(const QString& text, QWidget* parent) {
    auto* title = new components::ElidedLabel(text, parent);
    title->set_text_style(kSectionTitleText);
    title->set_shrinkable(false);
    return title;
}

components::TextBlock* muted_line(const char* id, QWidget* parent) {
    components::TextBlock* text = components::muted_text({}, parent);
    text->setObjectName(QString::fromLatin1(id));
    return text;
}

// A hidden block keeps its former text, so the text is set anew whenever the block is shown.
void set_shown_text(components::TextBlock& block, bool shown, const QString& text) {
    block.setVisible(shown);
    if (shown) {
        block.set_text(text);
    }
}

}  // namespace

Button* sidebar_retry_button(GroupSidebarFeature& sidebar, const ConversationKey& group,
                             std::uint8_t section, QWidget* parent) {
    auto* retry = new Button(ButtonLook::Ghost, parent);
    retry->setObjectName(section == kSidebarMembers ? QStringLiteral("retry-sidebar-members")
                                                    : QStringLiteral("retry-sidebar-announcement"));
    retry->set_label(QStringLiteral("重试"));
    // The group and section are captured by value, so a button stays bound to the group it was
    // made for and must be replaced when another group shows. The feature is captured by reference
    // and has to outlive the button.
    QObject::connect(retry, &QAbstractButton::clicked, retry,
                     [&sidebar, group, section] { sidebar.retry_sidebar_section(group, section); });
    return retry;
}

GroupSidebar::GroupSidebar(WindowServices& services, GroupSidebarFeature& sidebar, QWidget& row)
    : QWidget(&row), services_(services), sidebar_(sidebar), row_(row) {
    setObjectName(QStringLiteral("group-sidebar"));
    auto* layout = new QVBoxLayout(this);
    // The 1 px on the left keeps the children off the border line that `paintEvent` draws there.
    layout->setContentsMargins(1, 0, 0, 0);
    layout->setSpacing(0);

    auto* announcement = new Box(kAnnouncementSection, this);
    announcement->setObjectName(QStringLiteral("group-sidebar-announcement-section"));
    auto* header = new Box(kSectionHeader, announcement);
    header->add(section_title(QStringLiteral("群公告"), header));
    edit_ = icon_button("edit-group-announcement", kPencilIcon, 0.875, 1.625, ButtonLook::Ghost,
                        "编辑群公告", header);
    QObject::connect(edit_, &QAbstractButton::clicked, this,
                     [this] { sidebar_.open_group_announcement_editor(); });
    header->add(edit_);
    announcement->add_block(header);

    notice_box_ = new QScrollArea(announcement);
    notice_box_->setObjectName(QStringLiteral("group-sidebar-announcement"));
    notice_box_->setFrameShape(QFrame::NoFrame);
    notice_box_->setWidgetResizable(true);
    notice_box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Its height follows the notice (see `sync`): it never takes the sidebar's free height.
    notice_box_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    notice_box_->viewport()->setAutoFillBackground(false);
    // Made without a parent because `setWidget` below hands the label to the scroll area, which
    // then owns it.
    notice_ = new QLabel();
    notice_->setObjectName(QStringLiteral("group-sidebar-notice"));
    // The notice comes from outside: never rich text.
    notice_->setTextFormat(Qt::PlainText);
    notice_->setWordWrap(true);
    notice_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    notice_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notice_->setFont(components::text_font(components::kBodyText));
    notice_box_->setWidget(notice_);
    // The scroll area fills what it holds: the notice stays on the sidebar's own colour.
    notice_->setAutoFillBackground(false);
    announcement->add(notice_box_);

    announcement_error_ = new Box(BoxStyle{.gap = rem(0.5), .no_shrink = true}, announcement);
    announcement_error_text_ = muted_line("sidebar-announcement-error", announcement_error_);
    announcement_error_->add(announcement_error_text_);
    announcement->add_block(announcement_error_);
    announcement_placeholder_ = muted_line("sidebar-announcement-placeholder", announcement);
    announcement->add(announcement_placeholder_);
    layout->addWidget(announcement);

    auto* members = new Box(kMembersHeader, this);
    members->setObjectName(QStringLiteral("group-sidebar-members-header"));
    members->add(section_title(QStringLiteral("群成员"), members));
    count_ = new components::ElidedLabel({}, members);
    count_->setObjectName(QStringLiteral("group-sidebar-member-count"));
    count_->set_text_style(components::kMutedText);
    count_->set_shrinkable(false);
    members->add(count_);
    members->add_stretch();
    layout->addWidget(members);

    search_row_ = new Box(kSearchRow, this);
    layout->addWidget(search_row_);

    member_error_ = new Box(kSideColumn, this);
    member_error_text_ = muted_line("sidebar-members-error", member_error_);
    member_error_->add(member_error_text_);
    layout->addWidget(member_error_);
    auto* empty = new Box(kSideColumn, this);
    members_empty_ = muted_line("sidebar-members-empty", empty);
    empty->add(members_empty_);
    layout->addWidget(empty);

    // The list makes its rows with the first function and fills them by index with the second;
    // `bind_row` turns that index into a member through `positions_`.
    list_ = new UniformList(
        kSidebarMemberRowPx, [this] { return new SidebarMemberRow(services_.avatars()); },
        [this](QWidget& row, std::size_t index) { bind_row(row, index); }, this);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMinimumHeight(0);
    layout->addWidget(list_, 1);
    // Takes the free height while no list is shown, so the sections stay at the top.
    layout->addStretch(0);

    // Resizes of the row reach `eventFilter` this way; an overlaid sidebar is in no layout that
    // would move it along.
    row_.installEventFilter(this);
    hide();
}

GroupSidebar::~GroupSidebar() {
    // The input belongs to the sidebar's state: taken out before the sidebar goes.
    if (search_) {
        // Left as a child, the input would be deleted with `search_row_` while the workspace
        // state's unique pointer still owned it. `search_` is a `QPointer`, so it is already null
        // when the input went first.
        search_->hide();
        search_->setParent(nullptr);
    }
}

void GroupSidebar::show_search_input() {
    QLineEdit* input = sidebar_.member_search_input();
    // Also covers both being null. After the feature renews its input the old one is deleted and
    // `search_` reads null, so the new input differs and is added below.
    if (input == search_.data()) {
        return;
    }
    if (search_) {
        search_->hide();
        search_->setParent(nullptr);
    }
    search_ = input;
    if (input != nullptr) {
        search_row_->add(input);
        input->show();
    }
}

void GroupSidebar::sync(const WorkspaceLayout& layout) {
    const std::optional<ConversationKey> group = sidebar_.shown_group();
    if (!group) {
        // Forgetting the group makes the next sync with a group build fresh retry buttons, and
        // makes `bind_row` and the avatar hand-over do nothing meanwhile.
        group_.reset();
        setVisible(false);
        place();
        return;
    }
    // An empty `group_` differs from every key, so the first sync with a group comes through here
    // too.
    if (group != group_) {
        group_ = group;
        // The buttons carry their group inside the click handler, so they are replaced rather than
        // updated. Deleting the initial null is harmless, and a deleted widget leaves its parent's
        // layout by itself.
        delete announcement_retry_;
        announcement_retry_ =
            sidebar_retry_button(sidebar_, *group, kSidebarAnnouncement, announcement_error_);
        announcement_error_->add(announcement_retry_);
        delete member_retry_;
        member_retry_ = sidebar_retry_button(sidebar_, *group, kSidebarMembers, member_error_);
        member_error_->add(member_retry_);
    }
    // Both values must be set before the notice is measured and before `place` runs, since each
    // depends on them.
    overlay_ = !layout.side_room;
    width_ = std::min(kGroupSidebarWidth, static_cast<int>(layout.viewport_width));

    // The announcement.
    const std::optional<std::string> notice = sidebar_.notice_of(*group);
    edit_->setVisible(notice.has_value() && sidebar_.manages(*group));
    const std::optional<SidebarSectionError>& failed = sidebar_.announcement_error;
    // The feature holds one announcement error, tagged with its group; an error of another group
    // is not shown here.
    const bool announcement_failed = failed && failed->group == *group;
    const bool has_notice = notice && !notice->empty();
    notice_box_->setVisible(has_notice);
    notice_->setText(has_notice ? qtext(*notice) : QString());
    if (has_notice) {
        // As high as the notice, up to the box's limit; a longer one scrolls.
        const int text_width = width_ - 1 - 2 * rem(0.75);
        // The label is measured at the panel width less the border pixel and the section's two
        // side paddings, the width its text really gets. A notice 40 px high gives a box of 40,
        // one of 300 px gives 120 and scrolls.
        notice_box_->setFixedHeight(
            std::min(kNoticeMaxHeight, notice_->heightForWidth(text_width)));
    }
    announcement_error_->setVisible(announcement_failed);
    announcement_error_text_->set_text(announcement_failed ? qtext(failed->text) : QString());
    set_shown_text(*announcement_placeholder_, !has_notice && !announcement_failed,
                   notice ? QStringLiteral("暂无群公告") : QStringLiteral("正在加载…"));

    // The members.
    show_search_input();
    search_row_->setVisible(search_ != nullptr);
    const std::vector<core::DirectoryEntry>* members = sidebar_.members_of(*group);
    count_->setVisible(members != nullptr);
    count_->set_text(members ? QString::number(counted_members(*members)) : QString());
    const QString query = sidebar_.member_query();
    // Positions index the model's member vector and are rebuilt at each sync, as any change to the
    // list or the query may shift them.
    positions_ =
        members ? collect_matching_positions(*members, 0, query) : std::vector<std::uint32_t>();
    const std::optional<SidebarSectionError>& member_failed = sidebar_.member_error;
    const bool members_failed = member_failed && member_failed->group == *group;
    member_error_->setVisible(members_failed);
    member_error_text_->set_text(members_failed ? qtext(member_failed->text) : QString());
    const bool listed = !positions_.empty();
    QString empty_text;
    // The order matters: without a list nothing can be said about matches, and with an empty query
    // an empty result means that there is nobody to list, not that the search failed.
    if (!members) {
        empty_text = QStringLiteral("正在加载…");
    } else if (query.isEmpty()) {
        empty_text = QStringLiteral("暂无成员");
    } else {
        empty_text = QStringLiteral("未找到匹配成员");
    }
    set_shown_text(*members_empty_, !members_failed && !listed, empty_text);
    const QString list_id = sidebar_members_list_id(*group, query);
    // The id changes only with the group or the query, so other syncs leave the user's scroll
    // position alone.
    if (list_->objectName() != list_id) {
        list_->setObjectName(list_id);
        list_->set_scroll_y(0);
    }
    list_->setVisible(listed);
    list_->set_row_count(positions_.size());
    // The same row count can stand for other members or changed records, so the rows are bound
    // again at each sync.
    list_->rebind();

    // Shown before placing, because `place` takes a hidden sidebar out of the row and stops there.
    setVisible(true);
    place();
}

// Moves the sidebar between two modes: an item of the row's layout that takes width from the
// column, or a free child laid over it by hand. Calling it again in the same mode is harmless,
// since the layout is touched only when membership has to change.
void GroupSidebar::place() {
    auto* row = static_cast<QBoxLayout*>(row_.layout());
    const bool in_row = row->indexOf(this) >= 0;
    // `isHidden` reports the explicit hide, whereas `isVisible` would also be false while the
    // window itself is not shown yet.
    if (isHidden() || overlay_) {
        if (in_row) {
            row->removeWidget(this);
        }
    } else if (!in_row) {
        row->addWidget(this);
    }
    if (isHidden()) {
        return;
    }
    const QRect area = row_.rect();
    if (overlay_) {
        // The shadow strip shrinks when the row has little to spare. With a row 250 px wide and a
        // panel of 244, the strip is min(8, 6) = 6 and the widget starts at 250 - 244 - 6 = 0.
        const int shadow = std::min(kGroupSidebarShadowPx, std::max(0, area.width() - width_));
        // The fixed width goes first: `setGeometry` is bounded by the width limits, which may
        // still be those of the other mode.
        setFixedWidth(width_ + shadow);
        setGeometry(area.right() + 1 - width_ - shadow, 0, width_ + shadow, area.height());
        // The children start after the strip and the border pixel, so nothing but the shadow lies
        // in the strip.
        layout()->setContentsMargins(shadow + 1, 0, 0, 0);
        raise();
    } else {
        setFixedWidth(width_);
        layout()->setContentsMargins(1, 0, 0, 0);
    }
    update();
}

bool GroupSidebar::eventFilter(QObject* watched, QEvent* event) {
    // Over the column, the sidebar follows the row's size itself.
    if (watched == &row_ && event->type() == QEvent::Resize && overlay_) {
        place();
    }
    // The event is only observed; the row still handles its own resize.
    return false;
}

void GroupSidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The strip is what the widget has beyond the panel: the shadow's width when overlaid, 0 in
    // the row.
    const int strip = width() - width_;
    const QRectF panel(strip, 0, width_, height());
    if (overlay_) {
        painter.setRenderHint(QPainter::Antialiasing);
        components::paint_shadows(painter, panel, kOverlayShadow);
        // Switched off again so that the panel's edge and the 1 px border stay sharp.
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    const components::Theme& theme = components::current_theme();
    painter.fillRect(panel, theme.color(Role::SidebarBackground));
    painter.fillRect(QRectF(strip, 0, 1, height()), theme.color(Role::Border));
}

void GroupSidebar::bind_row(QWidget& row, std::size_t index) {
    const std::vector<core::DirectoryEntry>* members =
        group_ ? sidebar_.members_of(*group_) : nullptr;
    // The positions date from the last sync while the member list is read afresh, so both bounds
    // are checked. A row without a member loses its object name and is not bound.
    if (members == nullptr || index >= positions_.size() || positions_[index] >= members->size()) {
        row.setObjectName(QString());
        return;
    }
    const core::DirectoryEntry& member = (*members)[positions_[index]];
    static_cast<SidebarMemberRow&>(row).bind(member);
    // A member bound several times before the hand-over is noted once.
    if (member_avatar_missing(services_.avatars(), sidebar_.avatars_requested(), member.key) &&
        std::ranges::find(missing_avatars_, member.key) == missing_avatars_.end()) {
        missing_avatars_.push_back(member.key);
    }
    // The flag keeps it to one timer for a whole batch: twenty rows bound in one pass lead to a
    // single request. With `this` as context, the timer does not fire into a destroyed sidebar.
    if (!missing_avatars_.empty() && !hand_over_queued_) {
        hand_over_queued_ = true;
        QTimer::singleShot(0, this, [this] { hand_over_missing_avatars(); });
    }
}

void GroupSidebar::hand_over_missing_avatars() {
    hand_over_queued_ = false;
    // The flag is cleared and the list emptied before the request, so rows bound from then on
    // start a new batch. Without a shown group the gathered keys are dropped.
    std::vector<ConversationKey> missing = std::exchange(missing_avatars_, {});
    if (group_ && !missing.empty()) {
        sidebar_.request_member_avatars(*group_, std::move(missing));
    }
}

}  // namespace mirvok::window

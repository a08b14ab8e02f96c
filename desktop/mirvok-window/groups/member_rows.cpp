/*
 * Shows members as rows and derives their role, status and caption texts. `GroupMemberRows` keeps
 * a pool of items and binds one to each member of the page it is given, while `GroupMemberInfoRow`
 * is a simpler row that shows a role only for managers. The text and caption rules are free
 * functions that take the time and positions as arguments, so the widgets hold no clock or paging
 * logic.
 */
#include "mirvok-window/groups/member_rows.hpp"

#include <QContextMenuEvent>

#include <algorithm>

#include "mirvok-components/bot_badge.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/layout/row.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/avatar/avatar_element.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

namespace {

using components::Box;
using components::BoxStyle;
using components::rem;
using components::Role;
using components::TextStyle;

constexpr BoxStyle kMemberItem{
    .gap = rem(0.5),
    .padding = QMargins(0, rem(0.75), 0, 0),
    .border_width = 1,
    .border_edges = components::kTop,
    .border = Role::Border,
    .min_width = 0,
};
constexpr BoxStyle kMemberRow{
    .direction = Qt::Horizontal, .centre_cross = true, .gap = rem(0.5), .min_width = 0};
constexpr BoxStyle kInfoRow{.direction = Qt::Horizontal,
                            .centre_cross = true,
                            .gap = rem(0.5),
                            .padding = QMargins(0, rem(0.25), 0, rem(0.25)),
                            .min_width = 0};
constexpr BoxStyle kInfoTexts{
    .direction = Qt::Horizontal, .centre_cross = true, .gap = rem(0.5), .min_width = 0};
constexpr TextStyle kNameText{.size_px = 13, .line_px = 17, .weight = 600};
constexpr TextStyle kStatusText{
    .size_px = 11, .line_px = 15, .weight = 400, .color = Role::MutedForeground};
constexpr TextStyle kBlacklistCaptionText{.size_px = 13, .line_px = 18, .weight = 400};
constexpr TextStyle kInfoRoleText{.color = Role::MutedForeground};

}  // namespace

// Any role other than owner or administrator, an unknown one included, reads as a plain member.
std::string_view member_role_label(std::uint8_t role) {
    if (role == core::kGroupRoleOwner) {
        return "群主";
    }
    if (role == core::kGroupRoleAdministrator) {
        return "管理员";
    }
    return "成员";
}

// The mute ends at the exact moment `now` reaches `mute_until`, and a value of 0 is never muted.
// Both numbers must use the same unit.
bool member_muted_at(const core::DirectoryEntry& member, std::uint64_t now) {
    return member.mute_until > now;
}

QString member_status_text(const core::DirectoryEntry& member, std::uint64_t now) {
    std::string text(member_role_label(member.role));
    // One marker at most: a member who is both blacklisted and muted shows only as blacklisted.
    if (member.suspended) {
        text += kBlacklistedMarker;
    } else if (member_muted_at(member, now)) {
        text += kMutedMarker;
    }
    return qtext(text);
}

// All positions count over the whole listing, not within the page. With 130 normal members the
// page starting at 128 has the caption above position 130; a page starting at 192 holds only
// blacklisted members, and the larger value, 192, repeats the caption above its first row.
bool blacklist_caption_above(std::size_t index, std::size_t page_start,
                             std::size_t first_blacklisted, bool blacklisted) {
    return blacklisted && index == std::max(first_blacklisted, page_start);
}

// One item of the page: the optional caption above the member's row.
class GroupMemberItem final : public Box {
  public:
    // The callback is kept by reference to the one stored in `GroupMemberRows`, so an item must
    // not outlive the rows object that created it.
    GroupMemberItem(const AvatarCache& avatars, const OpenMemberMenu& open_menu, QWidget* parent)
        : Box(kMemberItem, parent), open_menu_(open_menu) {
        caption_ = components::labeled_row(qtext(kBlacklistCaption), this);
        caption_->setObjectName(QStringLiteral("group-member-blacklist-caption"));
        if (auto* label = caption_->findChild<components::ElidedLabel*>()) {
            label->set_text_style(kBlacklistCaptionText);
        }
        add(caption_);
        row_ = new Box(kMemberRow, this);
        add(row_);
        avatar_ = new AvatarView(avatars, kAvatarRem, row_);
        row_->add(avatar_);
        name_ = components::selectable_text(QStringLiteral("member-name"), {}, row_);
        name_->setFont(components::text_font(kNameText));
        row_->add(name_);
        badge_ = components::bot_badge(row_);
        badge_->setObjectName(QStringLiteral("member-bot-badge"));
        row_->add(badge_);
        status_ = new components::ElidedLabel({}, row_);
        status_->setObjectName(QStringLiteral("member-status"));
        status_->set_text_style(kStatusText);
        row_->add(status_, true);
    }

    void bind(const core::DirectoryEntry& member, bool caption, std::uint64_t now) {
        // A copy, because the menu may be opened long after this call, when the entry in the
        // session's list may have moved or gone.
        member_ = member;
        caption_->setVisible(caption);
        // The object name follows the member bound at the moment, so it changes when the item is
        // reused.
        row_->setObjectName(QStringLiteral("group-member-") + qtext(member.key.channel_id));
        avatar_->set_avatar(member.key, member.name);
        name_->set_text(qtext(member.name));
        badge_->setVisible(member.is_robot);
        status_->set_text(member_status_text(member, now));
    }

  protected:
    // Passes on the copied member with the position in screen coordinates. An unset callback makes
    // the event do nothing.
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (open_menu_) {
            open_menu_(member_, event->globalPos());
        }
    }

  private:
    const OpenMemberMenu& open_menu_;
    core::DirectoryEntry member_;
    Box* caption_;
    Box* row_;
    AvatarView* avatar_;
    components::SelectableLabel* name_;
    QWidget* badge_;
    components::ElidedLabel* status_;
};

GroupMemberRows::GroupMemberRows(const AvatarCache& avatars, OpenMemberMenu open_menu,
                                 QWidget* parent)
    : Box(BoxStyle{.min_width = 0}, parent), avatars_(avatars), open_menu_(std::move(open_menu)) {
    setObjectName(QStringLiteral("group-member-rows"));
}

// `page` holds only the members to show, while `page_start` and `first_blacklisted` are positions
// in the whole listing. The pointers are read during this call only.
void GroupMemberRows::sync(std::span<const core::DirectoryEntry* const> page,
                           std::size_t page_start, std::size_t first_blacklisted,
                           std::uint64_t now) {
    // Items are added when a page is longer than those before it and are kept afterwards, so
    // turning pages mostly rebinds existing widgets.
    while (items_.size() < page.size()) {
        auto* item = new GroupMemberItem(avatars_, open_menu_, this);
        add(item);
        items_.push_back(item);
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i < page.size()) {
            const core::DirectoryEntry& member = *page[i];
            // `page_start + i` turns the row's place on the page into its position in the listing,
            // the scale the caption rule works in.
            items_[i]->bind(member,
                            blacklist_caption_above(page_start + i, page_start, first_blacklisted,
                                                    member.suspended),
                            now);
        }
        // Items past the end of the page are hidden and keep their last member until they are
        // bound again.
        items_[i]->setVisible(i < page.size());
    }
    // The number of visible rows, which can be lower than `items_.size()`.
    shown_ = page.size();
}

// The role label is marked as not shrinkable, so in a narrow row the name gives way and the role
// stays readable. The closing stretch keeps the texts together at the start of the row.
GroupMemberInfoRow::GroupMemberInfoRow(const AvatarCache& avatars, QWidget* parent)
    : Box(kInfoRow, parent) {
    avatar_ = new AvatarView(avatars, kAvatarRem, this);
    add(avatar_);
    auto* texts = new Box(kInfoTexts, this);
    add(texts, true);
    name_ = new components::ElidedLabel({}, texts);
    name_->setObjectName(QStringLiteral("member-name"));
    name_->set_text_style(kNameText);
    texts->add(name_);
    badge_ = components::bot_badge(texts);
    badge_->setObjectName(QStringLiteral("member-bot-badge"));
    texts->add(badge_);
    role_ = new components::ElidedLabel({}, texts);
    role_->setObjectName(QStringLiteral("member-role"));
    role_->set_text_style(kInfoRoleText);
    role_->set_shrinkable(false);
    texts->add(role_);
    texts->add_stretch();
}

// Sets everything that depends on the member, so a row can be bound again to another one. Mute and
// blacklist states are not shown here, which is why no time is passed.
void GroupMemberInfoRow::bind(const core::DirectoryEntry& member) {
    setObjectName(QStringLiteral("group-info-member-") + qtext(member.key.channel_id));
    avatar_->set_avatar(member.key, member.name);
    name_->set_text(qtext(member.name));
    badge_->setVisible(member.is_robot);
    const bool manager =
        member.role == core::kGroupRoleOwner || member.role == core::kGroupRoleAdministrator;
    // A plain member's label is emptied as well as hidden, so no role from an earlier binding is
    // left in it.
    role_->set_text(manager ? qtext(member_role_label(member.role)) : QString());
    role_->setVisible(manager);
}

}  // namespace mirvok::window

// The rows of a group's members: one page of the member pages (`GroupMemberRows`) and the group
// details' preview row (`GroupMemberInfoRow`).
//
// A page row ("group-member-" + uid) shows the 2.625 rem avatar, the name ("member-name", 13 px
// on 17 px, weight 600), the BOT badge for a bot and the status line (11 px on 15 px, muted,
// elided): the role label "成员" / "群主" / "管理员" followed by " · 黑名单" for a blacklisted
// member, else " · 禁言中" while the mute runs (its time after now, whole seconds). Its item
// starts with the caption "群黑名单" when the member is blacklisted and stands at the larger of
// the first blacklisted position and the page's start: above the first blacklisted member, or
// above the first row of a page that begins inside the blacklist. A right click on an item asks
// for the member's menu. The rows are a pool of 64 items bound anew at each sync. UI thread only.
#pragma once

#include <QPoint>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "mirvok-components/style.hpp"
#include "mirvok-core/records/directory.hpp"
#include "mirvok-window/avatar/avatar_cache.hpp"

namespace mirvok::components {
class ElidedLabel;
class SelectableLabel;
}  // namespace mirvok::components

namespace mirvok::window {

class AvatarView;

inline constexpr std::string_view kBlacklistCaption = "群黑名单";
inline constexpr std::string_view kBlacklistedMarker = " · 黑名单";
inline constexpr std::string_view kMutedMarker = " · 禁言中";

// "成员", "群主", "管理员"; the member label for any other role.
std::string_view member_role_label(std::uint8_t role);
// A mute runs while its time is after `now`.
bool member_muted_at(const core::DirectoryEntry& member, std::uint64_t now);
QString member_status_text(const core::DirectoryEntry& member, std::uint64_t now);
// Whether the member at `index` of the whole listing carries the "群黑名单" caption.
bool blacklist_caption_above(std::size_t index, std::size_t page_start,
                             std::size_t first_blacklisted, bool blacklisted);

// What a right click on a row asks for: the member (a copy) and where.
using OpenMemberMenu = std::function<void(const core::DirectoryEntry&, QPoint global)>;

class GroupMemberItem;

class GroupMemberRows final : public components::Box {
  public:
    GroupMemberRows(const AvatarCache& avatars, OpenMemberMenu open_menu,
                    QWidget* parent = nullptr);
    // The page's members; `page_start` their first position in the whole listing,
    // `first_blacklisted` the number of listed members not blacklisted.
    void sync(std::span<const core::DirectoryEntry* const> page, std::size_t page_start,
              std::size_t first_blacklisted, std::uint64_t now);
    std::size_t shown() const { return shown_; }

  private:
    const AvatarCache& avatars_;
    OpenMemberMenu open_menu_;
    std::vector<GroupMemberItem*> items_;
    std::size_t shown_ = 0;
};

// The details' preview row ("group-info-member-" + uid): avatar, name, the BOT badge and "群主"
// or "管理员" as muted text (nothing for a plain member).
class GroupMemberInfoRow final : public components::Box {
  public:
    GroupMemberInfoRow(const AvatarCache& avatars, QWidget* parent = nullptr);
    void bind(const core::DirectoryEntry& member);

  private:
    AvatarView* avatar_;
    components::ElidedLabel* name_;
    QWidget* badge_;
    components::ElidedLabel* role_;
};

}  // namespace mirvok::window

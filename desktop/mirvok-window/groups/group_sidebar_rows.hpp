// The group sidebar's member list: the member filter, the positions of the members it lists, the
// list's id, the role badge texts, the avatar test of a row, and the 38 px row of one member (its
// uid as objectName; the avatar at 1.75 rem, the name elided on one line at 13/17/600, "BOT"
// after it for a robot, and the accent pill "群主" or "管理员"). Names come from outside and are
// drawn as plain text. Pure but for the row; UI thread.
#pragma once

#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "mirvok-core/records/directory.hpp"
#include "mirvok-window/avatar/avatar_cache.hpp"

namespace mirvok::components {
class ElidedLabel;
}

namespace mirvok::window {

class AvatarView;

inline constexpr int kSidebarMemberRowPx = 38;

// The search input's text trimmed of white space and lower-cased: the query of the list.
QString sidebar_member_query(const QString& input_text);

// False for a blacklisted member; true for an empty query; else whether the lowered display
// name, else the lowered uid, else the lowered remark contains the (lowered) query.
bool contact_matches_filter(const core::DirectoryEntry& member, const QString& lowered_query);

// The position of every member the filter accepts, counting from `first`, in list order.
std::vector<std::uint32_t> collect_matching_positions(std::span<const core::DirectoryEntry> members,
                                                      std::size_t first,
                                                      const QString& lowered_query);

// The members the header counts: those not blacklisted.
std::size_t counted_members(std::span<const core::DirectoryEntry> members);

// "sidebar-members-" + the group's channel id + "-" + the lowered query.
QString sidebar_members_list_id(const ConversationKey& group, const QString& lowered_query);

// "群主" for the owner, "管理员" for an admin, empty for anyone else.
std::string_view member_role_badge(std::uint8_t role);

// Whether a row must ask for the member's avatar: neither cached nor asked for since the last
// change of query or group.
bool member_avatar_missing(const AvatarCache& cache,
                           const std::unordered_set<ConversationKey>& requested,
                           const ConversationKey& member);

class SidebarMemberRow final : public QWidget {
  public:
    SidebarMemberRow(const AvatarCache& avatars, QWidget* parent = nullptr);

    void bind(const core::DirectoryEntry& member);

  private:
    class RolePill;
    AvatarView* avatar_;
    components::ElidedLabel* name_;
    QWidget* bot_;
    RolePill* role_;
};

}  // namespace mirvok::window

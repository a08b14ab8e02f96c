// The context menu of a member row. `member_menu_context` captures, when the menu opens, what
// decides its items: whether my role may manage the member (never myself; an owner any non-owner,
// an admin a plain member), the member's blacklist and running mute, whether I own the group.
// `member_context_menu` appends "查看详情", then for a manageable member "加入黑名单" /
// "移出黑名单" (the menu ends there for a blacklisted one), "移除群成员", "解禁" or the "禁言"
// submenu of six durations (values 1 to 6), and for the owner "转让群主" and "设为管理员" /
// "撤销管理员". The items hand over to the menu handlers, which check again at click time.
// UI thread only.
#pragma once

#include <QMenu>

#include <cstdint>
#include <functional>
#include <string>

#include "mirvok-core/records/directory.hpp"
#include "mirvok-window/groups/member_rules.hpp"
#include "mirvok-window/menu_handlers.hpp"

namespace mirvok::window {

struct MemberMenuContext {
    ConversationKey group;
    std::string member_uid;
    std::string member_name;
    std::uint8_t admin_action = kMakeAdmin;  // kRevokeAdmin for an admin
    bool can_manage = false;
    bool blacklisted = false;
    bool muted = false;
    bool owner_view = false;
};

MemberMenuContext member_menu_context(const ConversationKey& group,
                                      const core::DirectoryEntry& member, std::uint8_t my_role,
                                      std::string_view my_uid, std::uint64_t now);

// `show_details` is the "查看详情" item's action.
void member_context_menu(const MemberMenuContext& context, QMenu& menu, MenuHandlers& handlers,
                         std::function<void()> show_details);

}  // namespace mirvok::window

/*
 * Builds the context menu of a group member in two steps. member_menu_context works out from the
 * roles, the uids and the time what the viewer may do, and member_context_menu turns those answers
 * into entries. The menu grows by rights: each early return ends it for viewers or members to whom
 * the later entries do not apply. Entries act through MenuHandlers, and the handlers hold copies
 * of the group and uid, so the context need not outlive the call.
 */
#include "mirvok-window/groups/member_menu.hpp"

#include <array>

#include "mirvok-components/menu.hpp"
#include "mirvok-window/groups/member_rows.hpp"
#include "mirvok-window/groups/member_rules.hpp"

namespace mirvok::window {

namespace {

constexpr int kDetailsIcon = 33;
constexpr int kNoEntryIcon = 15;
constexpr int kTrashIcon = 14;
constexpr int kPeopleIcon = 27;
constexpr double kMenuIconRem = 1;

}  // namespace

// can_manage is false for oneself whatever the role. `muted` is worked out for the moment `now`,
// so the context should be made when the menu opens, not kept.
MemberMenuContext member_menu_context(const ConversationKey& group,
                                      const core::DirectoryEntry& member, std::uint8_t my_role,
                                      std::string_view my_uid, std::uint64_t now) {
    const bool admin = member.role == core::kGroupRoleAdministrator;
    return MemberMenuContext{
        .group = group,
        .member_uid = member.key.channel_id,
        .member_name = member.name,
        .admin_action = admin ? kRevokeAdmin : kMakeAdmin,
        .can_manage = member.key.channel_id != my_uid && role_may_manage(my_role, member.role),
        .blacklisted = member.suspended,
        .muted = member_muted_at(member, now),
        .owner_view = my_role == core::kGroupRoleOwner,
    };
}

void member_context_menu(const MemberMenuContext& context, QMenu& menu, MenuHandlers& handlers,
                         std::function<void()> show_details) {
    components::add_icon_text_entry(menu, QStringLiteral("查看详情"), kDetailsIcon, kMenuIconRem,
                                    std::move(show_details));
    if (!context.can_manage) {
        return;
    }
    const ConversationKey& group = context.group;
    const std::string& uid = context.member_uid;
    // The lambda copies what `group` and `uid` refer to, so a later click does not reach into the
    // context.
    const auto manage = [&](std::uint8_t action, std::uint8_t value) {
        return handlers.item([group, uid, action, value](MenuHandlers& h) {
            h.manage_group_member(group, uid, action, value);
        });
    };
    components::add_icon_text_entry(
        menu, context.blacklisted ? QStringLiteral("移出黑名单") : QStringLiteral("加入黑名单"),
        kNoEntryIcon, kMenuIconRem, manage(kBlacklistMember, context.blacklisted ? 0 : 1));
    // For a blacklisted member the menu ends here: even the owner sees just the details and
    // "移出黑名单".
    if (context.blacklisted) {
        return;
    }
    components::add_icon_text_entry(
        menu, QStringLiteral("移除群成员"), kTrashIcon, kMenuIconRem,
        handlers.item([group, uid, name = context.member_name](MenuHandlers& h) {
            h.confirm_remove_member(group, uid, name);
        }));
    // Value 0 lifts the mute, so a muted member gets one direct entry in place of the durations.
    if (context.muted) {
        components::add_icon_text_entry(menu, QStringLiteral("解禁"), components::kMutedBellIcon,
                                        kMenuIconRem, manage(kMuteMember, 0));
    } else {
        // One guarded handler per duration (values 1 to 6).
        std::array<std::function<void()>, 7> mutes;
        for (std::size_t value = 1; value < mutes.size(); ++value) {
            mutes[value] = manage(kMuteMember, static_cast<std::uint8_t>(value));
        }
        components::mute_duration_submenu(menu, components::kMutedBellIcon, QStringLiteral("禁言"),
                                          [mutes](std::uint8_t value) {
                                              // Slot 0 stays an empty function, and calling one
                                              // throws; the upper bound keeps the index inside the
                                              // array.
                                              if (value > 0 && value < mutes.size()) {
                                                  mutes[value]();
                                              }
                                          });
    }
    // An administrator's menu stops here. The owner, for an ordinary member who is not muted, gets
    // six entries in all, the last two being the role changes.
    if (!context.owner_view) {
        return;
    }
    // Both role changes go through a confirmation, which is given the member's name.
    const auto role_change = [&](std::uint8_t change) {
        return handlers.item([group, uid, name = context.member_name, change](MenuHandlers& h) {
            h.confirm_member_role_change(group, uid, name, change);
        });
    };
    components::add_icon_text_entry(menu, QStringLiteral("转让群主"), kPeopleIcon, kMenuIconRem,
                                    role_change(kTransferOwnership));
    // The label follows the action chosen in member_menu_context, so the text and the change it
    // asks for cannot differ.
    components::add_icon_text_entry(menu,
                                    context.admin_action == kRevokeAdmin
                                        ? QStringLiteral("撤销管理员")
                                        : QStringLiteral("设为管理员"),
                                    kPeopleIcon, kMenuIconRem, role_change(context.admin_action));
}

}  // namespace mirvok::window

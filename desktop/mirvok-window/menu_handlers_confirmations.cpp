// The guarded confirmations of the group member menu, the device list and the group pages.
#include <QString>

#include <algorithm>
#include <memory>
#include <utility>

#include "mirvok-window/avatar/avatar_fetching.hpp"
#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/groups/member_rules.hpp"
#include "mirvok-window/menu_handlers.hpp"
#include "mirvok-window/message_flow/confirmations.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

using core::WorkerRequest;

// Asks before the irreversible or far-reaching commands and runs them only after a second look at
// the session. Each confirm method copies the account and target ids into a closure and opens a
// dialog through `open_guarded`; OK calls the matching commit method, which reads the session
// model afresh and may quietly drop the command. Member commands then leave through
// `post_command_or_busy`, device removal through the account feature, and group actions through
// `submit_group_action`, which also serves the permission switches that need no dialog.
void MenuHandlers::open_guarded(const QString& title, const QString& body, const QString& confirm,
                                std::function<void(MenuHandlers&)> commit) {
    // The closure holds a plain `this`, so it relies on `alive_` as its guard: that object is a
    // member and is destroyed together with the record.
    open_guarded_confirmation(services_, alive_, {title, body, confirm},
                              [this, commit = std::move(commit)] { commit(*this); });
}

void MenuHandlers::confirm_remove_member(const ConversationKey& group, const std::string& uid,
                                         const std::string& name) {
    // `account` is copied when the dialog opens, not when OK is pressed; the commit needs the old
    // value to notice that another account has signed in meanwhile.
    open_guarded(QStringLiteral("移除群成员？"),
                 QStringLiteral("「%1」将被移出群聊。").arg(qtext(name)), QStringLiteral("移除"),
                 [account = services_.session_model().own_user_id, group, uid](MenuHandlers& self) {
                     self.commit_member_removal(account, group, uid);
                 });
}

void MenuHandlers::confirm_member_role_change(const ConversationKey& group, const std::string& uid,
                                              const std::string& name, std::uint8_t change) {
    QString label;
    QString body;
    if (change == kTransferOwnership) {
        label = QStringLiteral("转让群主");
        body = QStringLiteral("将群主转让给「%1」，你将失去群主权限。").arg(qtext(name));
    } else if (change == kMakeAdmin || change == kRevokeAdmin) {
        label = change == kMakeAdmin ? QStringLiteral("设为管理员") : QStringLiteral("撤销管理员");
        // Both arguments go into one `arg` call, which replaces the markers in a single pass.
        // Chained calls would let a member name containing "%2" swallow the label.
        body = QStringLiteral("确认对「%1」执行%2？").arg(qtext(name), label);
    } else {
        // An unknown change opens no dialog, so none appears with empty texts.
        return;
    }
    open_guarded(
        label, body, label,
        [account = services_.session_model().own_user_id, group, uid, change](MenuHandlers& self) {
            self.commit_member_role_change(account, group, uid, change);
        });
}

void MenuHandlers::confirm_remove_device(const std::string& device_id, bool can_revoke) {
    // `can_revoke` selects the wording only; both variants commit the same request.
    open_guarded(
        can_revoke ? QStringLiteral("移除并下线此设备？") : QStringLiteral("删除登录设备记录？"),
        can_revoke ? QStringLiteral("此设备会退出登录并从列表移除。")
                   : QStringLiteral("此设备记录会从列表移除。"),
        can_revoke ? QStringLiteral("移除并下线") : QStringLiteral("删除记录"),
        [account = services_.session_model().own_user_id, device_id](MenuHandlers& self) {
            self.commit_device_removal(account, device_id);
        });
}

void MenuHandlers::confirm_group_action(const ConversationKey& group, std::uint8_t action,
                                        std::uint8_t value) {
    QString label;
    QString body;
    if (action == kDisbandGroup) {
        label = QStringLiteral("解散群聊");
        body = QStringLiteral("解散后，群聊将对所有成员关闭。");
    } else if (action == kLeaveGroup) {
        label = QStringLiteral("退出群聊");
        // The role is read at opening and affects the text alone; `commit_group_action` reads it
        // again.
        body = my_group_role(services_.session_model(), group) == core::kGroupRoleOwner
                   ? QStringLiteral(
                         "退出后将不再接收群消息。有其他成员时，系统会按入群顺序选出新群主。")
                   : QStringLiteral("退出后将不再接收此群的消息。");
    } else {
        return;
    }
    open_guarded(
        label, body, label,
        [account = services_.session_model().own_user_id, group, action,
         value](MenuHandlers& self) { self.commit_group_action(account, group, action, value); });
}

void MenuHandlers::commit_member_removal(const std::string& account, const ConversationKey& group,
                                         const std::string& uid) {
    const session::SessionModel& session = services_.session_model();
    // Removing oneself is refused here; leaving is a group action with its own confirmation.
    if (account != session.own_user_id || uid == session.own_user_id) {
        return;
    }
    const std::uint8_t mine = my_group_role(session, group);
    const auto members = session.group_members.find(group);
    if (members == session.group_members.end()) {
        return;
    }
    // The member must still be listed, not suspended, and manageable by my present role. If
    // someone else removed them while the dialog was open, nothing matches and no request is sent,
    // but the window is still redrawn.
    const bool allowed = std::ranges::any_of(members->second, [&](const core::DirectoryEntry& m) {
        return m.key.channel_id == uid && !m.suspended && role_may_manage(mine, m.role);
    });
    if (allowed) {
        post_command_or_busy(group, std::make_unique<WorkerRequest::ChangeGroupMembers>(
                                        true, group, std::vector<std::string>{uid}));
    }
    services_.request_render();
}

void MenuHandlers::commit_member_role_change(const std::string& account,
                                             const ConversationKey& group, const std::string& uid,
                                             std::uint8_t change) {
    const session::SessionModel& session = services_.session_model();
    if (account != session.own_user_id || !session.is_open(group) ||
        my_group_role(session, group) != core::kGroupRoleOwner) {
        return;
    }
    const auto members = session.group_members.find(group);
    // The missing list is tested first, because `members->second` may not be read through the end
    // iterator.
    if (members == session.group_members.end() ||
        !member_role_change_allowed(members->second, uid, change)) {
        return;
    }
    post_command_or_busy(group,
                         std::make_unique<WorkerRequest::ChangeGroupManager>(change, group, uid));
    services_.request_render();
}

void MenuHandlers::commit_device_removal(const std::string& account, const std::string& device_id) {
    const session::SessionModel& session = services_.session_model();
    // The list is optional and may not be loaded, so it is tested before it is dereferenced.
    if (account != session.own_user_id || !session.login_devices ||
        session.login_devices->empty()) {
        return;
    }
    // The device in use is excluded, and so is one that dropped off the list while the dialog was
    // open.
    const bool listed = std::ranges::any_of(
        *session.login_devices,
        [&](const core::LoginDevice& d) { return d.device_id == device_id && !d.is_current; });
    if (listed) {
        // The device list's busy rule and its own refusal text.
        account_.post_account_command(
            std::make_unique<WorkerRequest::RevokeLoginDevice>(device_id));
    }
}

void MenuHandlers::commit_group_action(const std::string& account, const ConversationKey& group,
                                       std::uint8_t action, std::uint8_t value) {
    const session::SessionModel& session = services_.session_model();
    const std::uint8_t mine = my_group_role(session, group);
    // An unknown role stops every action, disbanding needs the owner, and leaving works with any
    // known role. The in-flight test covers an action that was started after this dialog opened.
    if (account != session.own_user_id || mine == core::kGroupRoleUnknown ||
        group_action_in_flight || (action == kDisbandGroup && mine != core::kGroupRoleOwner)) {
        return;
    }
    submit_group_action(group, action, value);
}

void MenuHandlers::toggle_group_permission(const ConversationKey& group, std::uint8_t action,
                                           bool on) {
    const session::SessionModel& session = services_.session_model();
    const std::uint8_t mine = my_group_role(session, group);
    // Owner and administrator may both switch; for anyone else the call ends without a status
    // text. The test of `group_action_in_flight` keeps quick clicks from queuing a second change
    // before the first is answered.
    if (group_action_in_flight || !session.is_open(group) ||
        (mine != core::kGroupRoleOwner && mine != core::kGroupRoleAdministrator)) {
        return;
    }
    submit_group_action(group, action, on ? 1 : 0);
}

void MenuHandlers::run_group_action(const ConversationKey& group, std::uint8_t action,
                                    std::uint8_t value) {
    if (action == kLeaveGroup || action == kDisbandGroup) {
        confirm_group_action(group, action, value);
    } else {
        submit_group_action(group, action, value);
    }
}

void MenuHandlers::submit_group_action(const ConversationKey& group, std::uint8_t action,
                                       std::uint8_t value) {
    // The flag is set only for an accepted request, because the worker's answer is what clears it.
    // Setting it after a refusal would leave no answer to wait for and block later switches,
    // leaving and disbanding.
    if (services_.submit(std::make_unique<WorkerRequest::GroupAction>(action, value, group))) {
        services_.show_status({});
        group_action_in_flight = true;
    } else {
        services_.show_status(std::string(kBusyText));
    }
    services_.request_render();
}

}  // namespace mirvok::window

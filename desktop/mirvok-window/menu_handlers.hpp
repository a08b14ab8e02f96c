// The actions behind the main window's popup-menu items, in one place. A menu asks `item` for
// each entry's handler: it keeps a weak handle on this record and copies of what the entry was
// built for, runs exactly one action per click and asks for a render; once the record is gone
// (a sign-out rebuilt the window) it does nothing. Every action re-checks at click time that it
// still applies and does nothing, silently, when it does not.
//
// The guarded confirmations of member removal, role change, device removal and leaving or
// disbanding a group keep their values in a one-shot slot (a second OK only closes) and, when OK
// is pressed, first require the signed-in account to be the one that opened them, then re-check
// their target against the window as it is now (menu_handlers_confirmations.cpp).
// Member requests (53, 67, 75) refused by a full queue leave the busy text as the group's member
// notice; leave and disband keep one group action in flight until the worker reports it done.
// UI thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mirvok-window/account/account_feature.hpp"
#include "mirvok-window/attachments/attachments_feature.hpp"
#include "mirvok-window/chat/composer_feature.hpp"
#include "mirvok-window/directory/directory_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/login/login_feature.hpp"
#include "mirvok-window/reminders/reminders_feature.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

// Conversation flags of `toggle_conversation_flag`.
inline constexpr std::uint8_t kPinFlag = 0;
inline constexpr std::uint8_t kMuteFlag = 1;
// `ManageGroupMember` actions: 0 mute (values 1 to 6 are the six durations, 0 lifts it) and
// 1 the group blacklist (1 on, 0 off).
inline constexpr std::uint8_t kMuteMember = 0;
inline constexpr std::uint8_t kBlacklistMember = 1;
// `GroupAction` actions that ask first.
inline constexpr std::uint8_t kLeaveGroup = 3;
inline constexpr std::uint8_t kDisbandGroup = 4;

struct GroupMemberNotice {
    ConversationKey group;
    std::string text;
};

class MenuHandlers {
  public:
    MenuHandlers(WindowServices& services, ComposerFeature& composer,
                 AttachmentsFeature& attachments, LoginFeature& login, DirectoryFeature& directory,
                 RemindersFeature& reminders, AccountFeature& account)
        : services_(services),
          composer_(composer),
          attachments_(attachments),
          login_(login),
          directory_(directory),
          reminders_(reminders),
          account_(account) {}
    MenuHandlers(const MenuHandlers&) = delete;
    MenuHandlers& operator=(const MenuHandlers&) = delete;

    // A menu entry's click handler around `action`, which receives this record.
    template <class Action>
    std::function<void()> item(Action action) {
        return [record = QPointer<QObject>(&alive_), self = this, action = std::move(action)] {
            if (!record) {
                return;
            }
            action(*self);
            self->services_.request_render();
        };
    }

    // Conversation list menu: pin (22) or mute (23) set to the negation of the current flag,
    // straight to the worker.
    void toggle_conversation_flag(std::uint8_t which, const ConversationKey& conversation,
                                  bool pinned, bool muted);
    // "清空聊天记录" (93) and "删除会话" (29), each after its confirmation.
    void confirm_clear_history(const ConversationKey& conversation);
    void confirm_delete_conversation(const ConversationKey& conversation);
    // Its mention marker menu: completes the conversation's open mention reminders.
    void complete_mentions_of(std::vector<std::uint64_t> reminder_ids);
    // Contacts pane menu: the page, then the directory load unless one is under way.
    void open_directory_view(std::uint8_t page);
    // Composer mention picker and the login page's menus.
    void add_mention(const ConversationKey& conversation, const std::string& uid,
                     const std::string& name);
    void mention_everyone(const ConversationKey& conversation);
    void switch_login_mode(std::uint8_t mode);
    void select_login_line(std::size_t index);
    // Pending attachment menu: "移除未发送附件" removes a failed attachment only.
    void discard_pending_attachment(const ConversationKey& conversation);
    // Group member menu: mute, unmute and the group blacklist, for a member of the selected
    // group who is not me, whose state differs from the request, and whom my role may manage.
    void manage_group_member(const ConversationKey& group, const std::string& uid,
                             std::uint8_t action, std::uint8_t value);
    // The guarded confirmations; `name` is the member's display name.
    void confirm_remove_member(const ConversationKey& group, const std::string& uid,
                               const std::string& name);
    void confirm_member_role_change(const ConversationKey& group, const std::string& uid,
                                    const std::string& name, std::uint8_t change);
    // The group management page's switches, action 1 "全员禁言" or 2 "邀请审批": one change in
    // flight at a time, for the open group only, by its owner or an admin; refused, the status
    // reads "后台任务繁忙，请稍后重试".
    void toggle_group_permission(const ConversationKey& group, std::uint8_t action, bool on);
    // `can_revoke`: the row offers "移除并下线", else "删除记录".
    void confirm_remove_device(const std::string& device_id, bool can_revoke);
    void confirm_group_action(const ConversationKey& group, std::uint8_t action,
                              std::uint8_t value);
    // A group page's action button: leaving and disbanding confirm first, the rest go at once.
    void run_group_action(const ConversationKey& group, std::uint8_t action, std::uint8_t value);

    // What the confirmations do on OK, with the values they captured at opening.
    void commit_member_removal(const std::string& account, const ConversationKey& group,
                               const std::string& uid);
    void commit_member_role_change(const std::string& account, const ConversationKey& group,
                                   const std::string& uid, std::uint8_t change);
    void commit_device_removal(const std::string& account, const std::string& device_id);
    void commit_group_action(const std::string& account, const ConversationKey& group,
                             std::uint8_t action, std::uint8_t value);

    // Submits a member request; a refusal becomes the group's member notice.
    bool post_command_or_busy(const ConversationKey& group, core::RequestPtr request);

    std::optional<GroupMemberNotice> group_member_notice;
    bool group_action_in_flight = false;

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    // The worker's answer to a group action ends it: done, left, or failed in its scope.
    using Claims = EventClaims<K::GroupActionDone, K::GroupLeft, K::OperationFailed>;
    void on(const E::GroupActionDone& event);
    void on(const E::GroupLeft& event);
    void on(const E::OperationFailed& event);

  private:
    // Group action 52: accepted, one is in flight; refused, the busy status.
    void submit_group_action(const ConversationKey& group, std::uint8_t action, std::uint8_t value);
    // Opens a confirmation whose OK runs `commit` once, while this record lives.
    void open_guarded(const QString& title, const QString& body, const QString& confirm,
                      std::function<void(MenuHandlers&)> commit);

    WindowServices& services_;
    ComposerFeature& composer_;
    AttachmentsFeature& attachments_;
    LoginFeature& login_;
    DirectoryFeature& directory_;
    RemindersFeature& reminders_;
    AccountFeature& account_;
    // Handlers and confirmations act only while this lives.
    QObject alive_;
};

}  // namespace mirvok::window

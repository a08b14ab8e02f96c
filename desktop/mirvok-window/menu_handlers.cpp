/*
 * Carries out the menu actions, either by passing them on to the feature that owns the state or by
 * sending a request to the worker. Requests built here are checked against the current session
 * model first where a group member is concerned, and a refused submit leaves a busy text. The
 * worker's answers at the end release `group_action_in_flight`, which the group actions set when
 * their request is accepted.
 */
#include "mirvok-window/menu_handlers.hpp"

#include <QDateTime>

#include <algorithm>
#include <memory>

#include "mirvok-window/avatar/avatar_fetching.hpp"
#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/groups/member_rules.hpp"
#include "mirvok-window/message_flow/confirmations.hpp"

namespace mirvok::window {

using core::WorkerRequest;

// `pinned` and `muted` are the flags as the caller saw them, and only the one chosen by `which` is
// read. Pinned true therefore sends false. An unknown `which` sends nothing and leaves the status
// alone.
void MenuHandlers::toggle_conversation_flag(std::uint8_t which, const ConversationKey& conversation,
                                            bool pinned, bool muted) {
    core::RequestPtr request;
    if (which == kPinFlag) {
        request = std::make_unique<WorkerRequest::SetConversationPinned>(conversation, !pinned);
    } else if (which == kMuteFlag) {
        request = std::make_unique<WorkerRequest::SetConversationMuted>(conversation, !muted);
    } else {
        return;
    }
    // An accepted request clears the status text, so an earlier busy message doesn't linger.
    services_.show_status(services_.submit(std::move(request)) ? std::string()
                                                               : std::string(kBusyText));
}

void MenuHandlers::confirm_clear_history(const ConversationKey& conversation) {
    on_clear_history_item(services_, alive_, conversation);
}

void MenuHandlers::confirm_delete_conversation(const ConversationKey& conversation) {
    on_delete_conversation_item(services_, alive_, conversation);
}

void MenuHandlers::complete_mentions_of(std::vector<std::uint64_t> reminder_ids) {
    reminders_.complete_reminders(std::move(reminder_ids));
}

void MenuHandlers::open_directory_view(std::uint8_t page) {
    directory_.open_directory_view(page);
}

void MenuHandlers::add_mention(const ConversationKey& conversation, const std::string& uid,
                               const std::string& name) {
    composer_.add_mention(conversation, uid, name);
}

void MenuHandlers::mention_everyone(const ConversationKey& conversation) {
    composer_.choose_mention_everyone(conversation);
}

void MenuHandlers::switch_login_mode(std::uint8_t mode) {
    login_.set_login_mode(mode == 1);
}

void MenuHandlers::select_login_line(std::size_t index) {
    login_.select_login_line(index);
}

void MenuHandlers::discard_pending_attachment(const ConversationKey& conversation) {
    attachments_.remove_failed_attachment(conversation);
}

void MenuHandlers::manage_group_member(const ConversationKey& group, const std::string& uid,
                                       std::uint8_t action, std::uint8_t value) {
    const session::SessionModel& session = services_.session_model();
    // The menu may have stayed open while the user switched conversation, so the group must still
    // be the open one.
    if (!session.is_open(group) || uid == session.own_user_id) {
        return;
    }
    const auto members = session.group_members.find(group);
    if (members == session.group_members.end()) {
        return;
    }
    const auto member = std::ranges::find(
        members->second, uid, [](const core::DirectoryEntry& m) { return m.key.channel_id; });
    if (member == members->second.end()) {
        return;
    }
    if (action == kMuteMember) {
        // The mute holds while `mute_until` is later than now. With `mute_until` 1000 and now 900
        // the member is muted: value 0 goes on to lift it, value 3 returns, so a running mute
        // can't be given another duration directly. At 1000 it is over. Testing `now >= 0` first
        // keeps a clock before 1970 from turning into a huge unsigned number.
        const auto now = services_.local_now().toSecsSinceEpoch();
        const bool muted = now >= 0 && member->mute_until > static_cast<std::uint64_t>(now);
        if (member->suspended || muted == (value != 0)) {
            return;
        }
    } else if (action == kBlacklistMember) {
        // `suspended` is the blacklist state here; asking for the state the member already has
        // sends nothing.
        if (member->suspended == (value != 0)) {
            return;
        }
    } else {
        return;
    }
    // Compares both roles as the session holds them now, since either may have changed after the
    // menu was built.
    if (!role_may_manage(my_group_role(session, group), member->role)) {
        return;
    }
    post_command_or_busy(
        group, std::make_unique<WorkerRequest::ManageGroupMember>(action, value, group, uid));
}

// The refusal is stored with its group, so the text can be shown for that group alone. The return
// value tells whether the request was queued.
bool MenuHandlers::post_command_or_busy(const ConversationKey& group, core::RequestPtr request) {
    if (!services_.submit(std::move(request))) {
        group_member_notice = GroupMemberNotice{group, std::string(kBusyText)};
        return false;
    }
    services_.show_status({});
    return true;
}

void MenuHandlers::on(const E::GroupActionDone&) {
    group_action_in_flight = false;
}

void MenuHandlers::on(const E::GroupLeft&) {
    group_action_in_flight = false;
}

void MenuHandlers::on(const E::OperationFailed& event) {
    // Failures in other scopes must not release the flag, or a second group action could start
    // while the first is still unanswered.
    if (event.scope == core::OperationScope::GroupManage) {
        group_action_in_flight = false;
    }
}

}  // namespace mirvok::window

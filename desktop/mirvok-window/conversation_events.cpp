#include "mirvok-window/conversation_events.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "mirvok-core/payload/message_id.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/frame_steps.hpp"
#include "mirvok-window/window_features.hpp"

namespace mirvok::window {

using core::WorkerEvent;
using core::WorkerRequest;
using K = core::WorkerEventKind;

std::optional<std::uint32_t> message_confirmed_seq(const ChatMessage& message) {
    if (!core::payload::positive_message_id(message.id) || message.seq == 0 ||
        message.seq > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(message.seq);
}

bool has_newer_confirmed_message(std::span<const ChatMessage> loaded,
                                 std::span<const ChatMessage> page) {
    std::uint32_t newest = 0;
    for (const ChatMessage& message : loaded) {
        newest = std::max(newest, message_confirmed_seq(message).value_or(0));
    }
    return std::ranges::any_of(page, [newest](const ChatMessage& message) {
        return message_confirmed_seq(message).value_or(0) > newest;
    });
}

const std::vector<ChatMessage>& stored_messages(const session::SessionModel& session,
                                                const ConversationKey& conversation) {
    static const std::vector<ChatMessage> none;
    const auto found = session.stored_messages.find(conversation);
    return found == session.stored_messages.end() ? none : found->second;
}

namespace {

// A removed conversation or a left group: its bookkeeping goes, and the composer and timeline
// are reset when it was open.
void forget_conversation(ChatWindow& chat, const ConversationKey& key, bool left) {
    TimelineFeature& timeline = chat.features().timeline;
    chat.features().composer.forget_conversation(key);
    chat.features().history.forget(key);
    timeline.read_reports.erase(key);
    if (!left) {
        chat.post_command(std::make_unique<WorkerRequest::SyncConversationsFull>());
    }
    if (chat.session.is_open(key)) {
        chat.features().workspace.close_group_sidebar();
        timeline.unseen_new_messages.clear();
        timeline.reset_timeline();
        timeline.follow_newest = true;
        timeline.read_receipts_pending = false;
    }
}

}  // namespace

void ConversationEventStep::on(const E::UnreadClearFailed& event) {
    if (chat.session.is_open(event.conversation)) {
        chat.features().timeline.read_receipts_pending = true;
    }
}

void ConversationEventStep::on(const E::ConversationRemoved& event) {
    forget_conversation(chat, event.conversation, false);
}

void ConversationEventStep::on(const E::GroupLeft& event) {
    chat.close_user_windows();
    forget_conversation(chat, event.group, true);
}

void ConversationEventStep::on(const E::ChannelUpdated&) {
    // After the conversations feature asked for the list: the contacts view follows it.
    if (chat.features().workspace.contacts_view_shown()) {
        chat.features().directory.reload_directory();
        chat.submit(std::make_unique<WorkerRequest::LoadBlacklist>());
    }
}

}  // namespace mirvok::window

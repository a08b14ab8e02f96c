// The two ways requests leave the window and the refresh of the open conversation.
#include <utility>

#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/chat_window.hpp"

namespace mirvok::window {

using core::WorkerRequest;

bool ChatWindow::post_command(core::RequestPtr request) {
    const bool accepted = worker->submit(std::move(request));
    bookkeeping_.set_status_text(accepted ? std::string() : std::string(kBusyText));
    return accepted;
}

bool ChatWindow::submit(core::RequestPtr request) {
    return worker->submit(std::move(request));
}

bool ChatWindow::request_reaction_sync(const ConversationKey& conversation) {
    const auto state = session.reaction_states.find(conversation);
    const std::uint64_t cursor =
        state == session.reaction_states.end() ? 0 : state->second.synced_seq;
    return submit(std::make_unique<WorkerRequest::SyncReactions>(cursor, conversation));
}

void ChatWindow::fetch_idle_server_history() {
    for (auto& [key, state] : server_history_sync) {
        if (state == history_sync::kIdle &&
            submit(std::make_unique<WorkerRequest::LoadHistoryFromServer>(key))) {
            state = history_sync::kLoading;
        }
    }
}

void ChatWindow::refresh_selected_conversation() {
    if (!session.open_conversation) {
        return;
    }
    const ConversationKey open = *session.open_conversation;
    submit(std::make_unique<WorkerRequest::SyncMessageExtras>(open));
    submit(std::make_unique<WorkerRequest::SyncPinnedMessages>(open));
    request_reaction_sync(open);
    if (open.kind == kGroupConversation) {
        submit(std::make_unique<WorkerRequest::LoadGroupProfile>(open));
        submit(std::make_unique<WorkerRequest::LoadGroupMembers>(open));
    }
}

}  // namespace mirvok::window

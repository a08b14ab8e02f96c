// The two ways requests leave the window and the refresh of the open conversation.
#include <utility>

#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/window_features.hpp"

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

bool ChatWindow::release_tracked_attachment(std::uint64_t attachment_id) {
    return worker->release_tracked_attachment(attachment_id);
}

void ChatWindow::refresh_selected_conversation() {
    if (!session.open_conversation) {
        return;
    }
    const ConversationKey open = *session.open_conversation;
    features().avatar_fetching.request_avatar_first(open);
    submit(std::make_unique<WorkerRequest::SyncMessageExtras>(open));
    submit(std::make_unique<WorkerRequest::SyncPinnedMessages>(open));
    features().timeline.request_reaction_sync(open);
    if (open.kind == kGroupConversation) {
        submit(std::make_unique<WorkerRequest::LoadGroupProfile>(open));
        submit(std::make_unique<WorkerRequest::LoadGroupMembers>(open));
    }
}

}  // namespace mirvok::window

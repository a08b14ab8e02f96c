// The two ways requests leave the window, the refresh of the open conversation and the guarded
// friend-request commands.
#include <algorithm>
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

void ChatWindow::refresh_selected_conversation() {
    if (!session.open_conversation) {
        return;
    }
    const ConversationKey open = *session.open_conversation;
    submit(std::make_unique<WorkerRequest::SyncMessageExtras>(open));
    submit(std::make_unique<WorkerRequest::SyncPinnedMessages>(open));
    features().timeline.request_reaction_sync(open);
    if (open.kind == kGroupConversation) {
        submit(std::make_unique<WorkerRequest::LoadGroupProfile>(open));
        submit(std::make_unique<WorkerRequest::LoadGroupMembers>(open));
    }
}

void ChatWindow::post_friend_request_command(core::RequestPtr request) {
    // The id that enters the in-flight map, with the accept choice.
    std::optional<std::pair<std::string, bool>> in_flight;
    if (const auto* removal = core::as<WorkerRequest::DeleteFriendRequest>(*request)) {
        if (friend_requests_in_flight.contains(removal->request_id)) {
            return;
        }
        in_flight.emplace(removal->request_id, false);
    } else if (const auto* answer = core::as<WorkerRequest::AnswerFriendRequest>(*request)) {
        const std::string& token = answer->request.token;
        if (friend_requests_in_flight.contains(token)) {
            return;
        }
        const bool waiting = std::ranges::any_of(
            session.friend_request_list, [&](const core::FriendRequest& listed) {
                return listed.token == token && listed.to_uid == answer->request.to_uid &&
                       listed.status == 0;
            });
        if (!waiting) {
            return;
        }
        in_flight.emplace(token, answer->accept);
    }
    if (!submit(std::move(request))) {
        friend_request_status = std::string(kBusyText);
        return;
    }
    friend_request_status.reset();
    if (in_flight) {
        friend_requests_in_flight.insert(std::move(*in_flight));
    }
}

}  // namespace mirvok::window

#include "mirvok-window/window_ticks.hpp"

#include <memory>
#include <utility>

#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/main_window.hpp"
#include "mirvok-window/session_events.hpp"
#include "mirvok-window/window_features.hpp"

namespace mirvok::window {

using core::WorkerRequest;

WindowTicker::WindowTicker(QObject* owner, QPointer<MainWindow> window,
                           std::chrono::milliseconds interval, std::function<void()> tick)
    : QObject(owner), window_(std::move(window)), tick_(std::move(tick)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(interval);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { fire(); });
    timer_.start();
}

void WindowTicker::fire() {
    // The record that owns this ticker must still be the one the window shows.
    if (application_quitting() || !window_ || window_->is_closed() || window_->chat() != parent()) {
        running_ = false;
        return;
    }
    tick_();
    ++ticks_;
    // The next wait starts only now, after the tick has run.
    timer_.start();
}

void ChatWindow::run_maintenance_tick() {
    if (session.own_user_id.empty()) {
        refresh_selected_conversation();
        return;
    }
    const bool online = session.connection_state == session::kConnected;
    if (online) {
        features().account.sync_conversations_if_needed();
        features().history.retry_sync_entries();
    } else if (!features().account.connection.server_sync_suspended) {
        features().history.fetch_idle_server_history();
    }
    features().avatar_fetching.start_avatar_fetches();
    const TimelineFeature& timeline = features().timeline;
    if (in_foreground()) {
        features().packet_status.check_visible_red_packets();
    }
    if (in_foreground() && timeline.read_receipts_pending && timeline.follow_newest &&
        timeline.timeline_at_bottom()) {
        features().timeline.send_read_receipts();
    }
    if (features().account.connection.server_sync_suspended && !online) {
        submit(std::make_unique<WorkerRequest::Connect>());
        return;
    }
    if (features().account.connection.conversation_sync_ok) {
        submit(std::make_unique<WorkerRequest::AcknowledgeConversationSync>());
    }
    // Every other conversation that holds reactions, from its own cursor (0 before its first
    // sync): one whose reactions all went has nothing left to keep current.
    for (const auto& [key, reactions] : session.reaction_states) {
        if (!reactions.by_message.empty() && !session.is_open(key)) {
            features().timeline.request_reaction_sync(key);
        }
    }
    refresh_selected_conversation();
}

void ChatWindow::run_status_tick() {
    if (retry_deferred_requests()) {
        request_render();
    }
    if (features().account.connection.friend_requests_load_failed) {
        features().account.connection.friend_requests_load_failed =
            !submit(std::make_unique<WorkerRequest::LoadFriendRequests>());
    }
    if (!session.own_user_id.empty() &&
        !features().account.connection.connectivity_check_in_flight) {
        features().account.connection.connectivity_check_in_flight =
            submit(std::make_unique<WorkerRequest::CheckConnectivity>());
    }
}

}  // namespace mirvok::window

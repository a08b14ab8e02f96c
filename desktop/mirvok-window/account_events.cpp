#include "mirvok-window/account_events.hpp"

#include <QLineEdit>

#include <algorithm>
#include <memory>
#include <utility>

#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/frame_steps.hpp"
#include "mirvok-window/login/login_texts.hpp"
#include "mirvok-window/main_window.hpp"
#include "mirvok-window/window_bounds.hpp"
#include "mirvok-window/window_features.hpp"
#include "mirvok/input_checks.hpp"

namespace mirvok::window {

using core::OperationScope;
using core::WorkerEvent;
using core::WorkerRequest;

void ChatWindow::end_restore_for_sign_in(bool& restoring) {
    if (!session_restore_pending) {
        return;
    }
    end_session_restore();
    restoring = false;
    features().conversations.pending_toast_activation.reset();
    if (own_window) {
        resize_and_center_in_work_area(*own_window, kLoginWidth, kLoginHeight);
    }
}

void ChatWindow::rebuild_after_sign_out(bool expired) {
    const std::optional<std::string> line = features().login.login.selected_url();
    // The selection window would outlive the record it delivers to.
    features().attachments.close_screenshot_window();
    close_all_utility_windows();
    features().inline_video.cancel_video_thumbnail();
    // The voice and the media player.
    features().media_playback.close_media_playback();
    worker->shutdown();
    MainWindow* window = own_window;
    if (window == nullptr) {
        return;
    }
    auto hook = std::move(tray_hook);
    tray_hook = nullptr;
    // The old widget tree goes now: the new record builds its own in the same place.
    destroy_view();
    auto fresh = std::make_unique<ChatWindow>(*window, worker_factory, false, tick_intervals_);
    ChatWindow& next = *fresh;
    next.tray_hook = std::move(hook);
    next.quit_action_ = quit_action_;
    next.features().voice.open_player = features().voice.open_player;
    next.features().media_playback.player_views = features().media_playback.player_views;
    window->replace_chat(std::move(fresh));
    if (expired) {
        next.bookkeeping_.set_status_text(std::string(kSessionExpiredText));
    }
    if (line) {
        next.features().login.add_manual_login_line(*line);
    }
    resize_and_center_quietly(*window, kLoginWidth, kLoginHeight);
    next.request_render();
}

void ChatWindow::apply_connectivity(const WorkerEvent::ConnectivityChecked& checked) {
    features().account.connection.connectivity_check_in_flight = false;
    const LoginState& login = features().login.login;
    if (login.selected >= login.lines.size() || session.own_user_id.empty()) {
        return;
    }
    const auto url = validate_api_base_url(login.lines[login.selected]);
    if (!url || url->href() != checked.line_url) {
        return;
    }
    const ConnectivityResult before = features().account.connection.last_connectivity;
    const ConnectivityResult now{checked.reachable, checked.latency_ms};
    features().account.connection.last_connectivity = now;
    const bool changed =
        (now.reachable && !before.reachable) || now.latency_ms != before.latency_ms;
    bool cleared = false;
    if (now.reachable) {
        cleared = bookkeeping_.clear_network_error_status();
        features().account.sync_conversations_if_needed();
        features().history.retry_sync_entries();
        if (cleared || !before.reachable) {
            refresh_selected_conversation();
        }
    }
    if (cleared || changed || (before.reachable && !now.reachable)) {
        request_render();
    }
}

void ChatWindow::apply_signed_in(bool& restoring) {
    const bool was_restoring = session_restore_pending;
    end_session_restore();
    restoring = false;
    if (own_window) {
        if (was_restoring) {
            resize_and_center_in_work_area(*own_window, kWorkspaceWidth, kWorkspaceHeight);
        } else {
            resize_and_center_quietly(*own_window, kWorkspaceWidth, kWorkspaceHeight);
        }
    }
    submit(std::make_unique<WorkerRequest::SyncConversationDrafts>());
    if (!submit(std::make_unique<WorkerRequest::LoadFriendRequests>())) {
        features().account.connection.friend_requests_load_failed = true;
    }
}

void ChatWindow::apply_back_online() {
    features().account.sync_conversations_if_needed();
    features().history.retry_sync_entries();
    features().composer.save_composer_draft();
    submit(std::make_unique<WorkerRequest::SyncConversationDrafts>());
    if (session.open_conversation) {
        const ConversationKey open = *session.open_conversation;
        features().history.sync_server_history(open);
        submit(std::make_unique<WorkerRequest::SyncMessageExtras>(open));
        if (open.kind == kPersonConversation || open.kind == kGroupConversation) {
            features().timeline.request_reaction_sync(open);
        }
        if (open.kind == kGroupConversation) {
            submit(std::make_unique<WorkerRequest::LoadGroupProfile>(open));
        }
    }
    const std::uint8_t directory_load_state = features().directory.directory_load_state;
    if (directory_load_state == directory_load::kLoaded ||
        directory_load_state == directory_load::kRequested) {
        submit(std::make_unique<WorkerRequest::RefreshDirectory>());
    }
    if (!submit(std::make_unique<WorkerRequest::LoadFriendRequests>())) {
        features().account.connection.friend_requests_load_failed = true;
    }
}

bool ChatWindow::apply_operation_failure(const WorkerEvent::OperationFailed& failed,
                                         bool& restoring) {
    const OperationScope scope = failed.scope;
    if (scope == OperationScope::Sync) {
        features().account.connection.sync_needed = true;
    } else if (scope == OperationScope::Login) {
        if (session_restore_pending) {
            end_restore_for_sign_in(restoring);
        } else if (features().login.login.qr_mode && session.login_pending) {
            features().login.login.qr_status = kQrLoginFailedText;
        }
    } else if (scope == OperationScope::LineSwitch) {
        features().login.set_login_line_error(failed.message);
        request_render();
        return true;
    }
    return false;
}

void ChatWindow::apply_own_profile(const WorkerEvent::OwnProfileLoaded& profile) {
    QLineEdit* nickname_input = features().directory.nickname_input();
    const std::string typed = nickname_input->text().trimmed().toStdString();
    const bool edited =
        !session.own_name.empty() && typed != session.own_name && typed != profile.name;
    if (!edited) {
        nickname_input->setText(QString::fromStdString(profile.name));
    }
}

void AccountEventStep::on(const E::SignInRequired&) {
    chat.end_restore_for_sign_in(restoring);
}

Route AccountEventStep::on(const E::LoggedOut&) {
    chat.rebuild_after_sign_out(false);
    return Route::Done;
}

Route AccountEventStep::on(const E::SessionExpired&) {
    chat.rebuild_after_sign_out(true);
    return Route::Done;
}

Route AccountEventStep::on(const E::ConnectivityChecked& event) {
    chat.apply_connectivity(event);
    return Route::Done;
}

void AccountEventStep::on(const E::OwnProfileLoaded& event) {
    chat.apply_own_profile(event);
    if (!chat.session.own_user_id.empty()) {
        chat.features().avatar_fetching.request_avatar_first(
            ConversationKey{chat.session.own_user_id, kPersonConversation});
    }
}

void AccountEventStep::on(const E::LoggedIn&) {
    if (chat.session.own_user_id.empty()) {
        chat.apply_signed_in(restoring);
    }
}

void AccountEventStep::on(const E::ConnectionState& event) {
    if (chat.session.own_user_id.empty()) {
        return;
    }
    if (event.state == static_cast<std::int32_t>(session::kConnected)) {
        chat.apply_back_online();
    }
}

Route AccountEventStep::on(const E::OperationFailed& event) {
    return chat.apply_operation_failure(event, restoring) ? Route::Done : Route::Next;
}

}  // namespace mirvok::window

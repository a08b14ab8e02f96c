#include "mirvok-window/account_events.hpp"

#include <QLineEdit>

#include <algorithm>
#include <memory>
#include <utility>

#include "mirvok-components/qr_image.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/main_window.hpp"
#include "mirvok-window/window_bounds.hpp"
#include "mirvok/input_checks.hpp"

namespace mirvok::window {

using core::OperationScope;
using core::WorkerEvent;
using core::WorkerRequest;
using K = core::WorkerEventKind;

namespace {

bool online(std::uint32_t state) {
    return state == session::kConnected;
}

}  // namespace

void ChatWindow::sync_conversations_if_needed() {
    if (sync_needed && submit(std::make_unique<WorkerRequest::SyncConversations>())) {
        sync_needed = false;
    }
}

void ChatWindow::end_restore_for_sign_in(bool& restoring) {
    if (!session_restore_pending) {
        return;
    }
    end_session_restore();
    restoring = false;
    pending_toast_activation.reset();
    if (own_window) {
        resize_and_center_in_work_area(*own_window, kLoginWidth, kLoginHeight);
    }
}

void ChatWindow::rebuild_after_sign_out(bool expired) {
    const std::optional<std::string> line = login.selected_url();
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
    window->replace_chat(std::move(fresh));
    if (expired) {
        next.session.status_text = kSessionExpiredText;
    }
    if (line) {
        next.add_manual_login_line(*line);
    }
    resize_and_center_quietly(*window, kLoginWidth, kLoginHeight);
    next.request_render();
}

void ChatWindow::apply_connectivity(const WorkerEvent::ConnectivityChecked& checked) {
    connectivity_check_in_flight = false;
    if (login.selected >= login.lines.size() || session.own_user_id.empty()) {
        return;
    }
    const auto url = validate_api_base_url(login.lines[login.selected]);
    if (!url || url->href() != checked.line_url) {
        return;
    }
    const ConnectivityResult before = account.last_connectivity;
    const ConnectivityResult now{checked.reachable, checked.latency_ms};
    account.last_connectivity = now;
    const bool changed =
        (now.reachable && !before.reachable) || now.latency_ms != before.latency_ms;
    bool cleared = false;
    if (now.reachable) {
        cleared = session.clear_network_error_status();
        sync_conversations_if_needed();
        retry_sync_entries();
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
        friend_requests_load_failed = true;
    }
}

void ChatWindow::apply_back_online() {
    if (!online(session.connection_state)) {
        account.devices_reload_pending = true;
    }
    sync_conversations_if_needed();
    retry_sync_entries();
    save_composer_draft();
    submit(std::make_unique<WorkerRequest::SyncConversationDrafts>());
    if (session.open_conversation) {
        const ConversationKey open = *session.open_conversation;
        server_history_sync.try_emplace(open, history_sync::kIdle);
        post_sync_entries();
        submit(std::make_unique<WorkerRequest::SyncMessageExtras>(open));
        if (open.kind == kPersonConversation || open.kind == kGroupConversation) {
            request_reaction_sync(open);
        }
        if (open.kind == kGroupConversation) {
            submit(std::make_unique<WorkerRequest::LoadGroupProfile>(open));
        }
    }
    if (directory_load_state == directory_load::kLoaded ||
        directory_load_state == directory_load::kRequested) {
        submit(std::make_unique<WorkerRequest::RefreshDirectory>());
    }
    if (!submit(std::make_unique<WorkerRequest::LoadFriendRequests>())) {
        friend_requests_load_failed = true;
    }
}

bool ChatWindow::apply_operation_failure(const WorkerEvent::OperationFailed& failed,
                                         bool& restoring) {
    const OperationScope scope = failed.scope;
    if (scope == OperationScope::Sync) {
        sync_needed = true;
    } else if (scope == OperationScope::Login) {
        if (session_restore_pending) {
            end_restore_for_sign_in(restoring);
        } else if (login.qr_mode && session.login_pending) {
            login.qr_status = kQrLoginFailedText;
        }
    } else if (scope == OperationScope::Devices) {
        account.device_list = DeviceListPhase::Failed;
        account.device_list_error = failed.message;
        request_render();
        return true;
    } else if (scope == OperationScope::ProfileQr) {
        account.own_qr_loading = false;
        account.own_qr_error = failed.message;
    } else if (scope == OperationScope::LineSwitch) {
        set_login_line_error(failed.message);
        request_render();
        return true;
    } else if (scope == OperationScope::ProfileName) {
        account.name_being_saved.reset();
        account.name_save_error = failed.message;
    } else if (scope == OperationScope::DesktopUpdate) {
        account.update = UpdatePhase::CheckFailed;
        account.update_error = failed.message;
        request_render();
        return true;
    }
    return false;
}

void ChatWindow::apply_own_profile(const WorkerEvent::OwnProfileLoaded& profile) {
    if (account.name_being_saved && *account.name_being_saved == profile.name) {
        account.name_being_saved.reset();
    }
    const std::string typed = nickname_input->text().trimmed().toStdString();
    const bool edited =
        !session.own_name.empty() && typed != session.own_name && typed != profile.name;
    if (!edited) {
        nickname_input->setText(QString::fromStdString(profile.name));
    }
}

bool ChatWindow::apply_account_event(WorkerEvent& event, bool& restoring) {
    const K kind = event.kind();
    if (kind == K::LoginCaptcha) {
        apply_login_captcha(*core::as<WorkerEvent::LoginCaptcha>(event));
        return true;
    }
    if (kind == K::RealtimeUnavailable) {
        server_sync_suspended = core::as<WorkerEvent::RealtimeUnavailable>(event)->unavailable;
        return false;
    }
    if (kind == K::SignInRequired) {
        end_restore_for_sign_in(restoring);
        return false;
    }
    if (kind == K::LoggedOut || kind == K::SessionExpired) {
        rebuild_after_sign_out(event.kind() == K::SessionExpired);
        return true;
    }
    if (kind == K::LineProbed) {
        const auto& probed = *core::as<WorkerEvent::LineProbed>(event);
        login.set_line_probe_result(
            probed.line_url,
            LineProbeState{probed.reachable ? LineProbeState::kMeasured : LineProbeState::kFailed,
                           probed.latency_ms});
        request_render();
        return false;
    }
    if (kind == K::LineCatalogDownloaded) {
        request_render();
        return false;
    }
    if (kind == K::ConnectivityChecked) {
        apply_connectivity(*core::as<WorkerEvent::ConnectivityChecked>(event));
        return true;
    }
    if (kind == K::OwnProfileLoaded) {
        apply_own_profile(*core::as<WorkerEvent::OwnProfileLoaded>(event));
        return false;
    }
    if (kind == K::OwnQrCodeLoaded) {
        account.own_qr_loading = false;
        if (auto image =
                components::qr_image(core::as<WorkerEvent::OwnQrCodeLoaded>(event)->qr_text)) {
            account.own_qr_image = std::move(*image);
            account.own_qr_error.clear();
        } else {
            account.own_qr_error = kQrNotDrawnText;
        }
        return false;
    }
    if (kind == K::UpdateCheckResult) {
        const auto& result = *core::as<WorkerEvent::UpdateCheckResult>(event);
        account.update = result.update ? UpdatePhase::Available : UpdatePhase::UpToDate;
        account.update_info = result.update;
        request_render();
        return true;
    }
    if (kind == K::LoginDevicesLoaded) {
        account.device_list = DeviceListPhase::None;
        return false;
    }
    if (kind == K::LoginDeviceRevoked) {
        if (account.device_list == DeviceListPhase::Revoking) {
            account.device_list = DeviceListPhase::Revoked;
        }
        return false;
    }
    if (kind == K::LineConfirmed) {
        add_manual_login_line(core::as<WorkerEvent::LineConfirmed>(event)->line_url);
        account.last_connectivity = ConnectivityResult{};
        if (!session.own_user_id.empty() && !connectivity_check_in_flight) {
            connectivity_check_in_flight =
                submit(std::make_unique<WorkerRequest::CheckConnectivity>());
        }
        request_render();
        return true;
    }
    if (kind == K::ConversationSyncState) {
        conversation_sync_ok = core::as<WorkerEvent::ConversationSyncState>(event)->ack_pending;
        return false;
    }
    if (kind == K::LoggedIn) {
        if (session.own_user_id.empty()) {
            apply_signed_in(restoring);
        }
        return false;
    }
    if (kind == K::ConnectionState) {
        const std::int32_t state = core::as<WorkerEvent::ConnectionState>(event)->state;
        if (session.own_user_id.empty()) {
            return false;
        }
        if (state == static_cast<std::int32_t>(session::kConnected)) {
            apply_back_online();
        } else if (state == 4 || state == 5) {
            sync_needed = true;
        }
        return false;
    }
    if (kind == K::ConversationListSnapshot) {
        if (online(session.connection_state)) {
            sync_needed = false;
        }
        return false;
    }
    if (kind == K::OperationFailed) {
        return apply_operation_failure(*core::as<WorkerEvent::OperationFailed>(event), restoring);
    }
    return false;
}

}  // namespace mirvok::window

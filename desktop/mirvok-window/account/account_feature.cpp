/*
 * Keeps the state behind the account panes and the connection: own QR code, login devices, profile
 * name errors, update check and the need for a conversation sync. Methods called by the window
 * submit worker requests and record whether they were accepted; the `on` handlers later move the
 * same fields on when results or failures arrive. The device list is a small state machine in
 * `panes.device_list`, and its busy phases hold back further device commands and reloads.
 */
#include "mirvok-window/account/account_feature.hpp"

#include <memory>
#include <utility>

#include "mirvok-components/qr_image.hpp"
#include "mirvok-core/vocabulary/request.hpp"
#include "mirvok-window/busy_texts.hpp"

namespace mirvok::window {

std::optional<std::uint64_t> AccountFeature::api_latency_ms() const {
    if (!connection.last_connectivity.reachable) {
        return std::nullopt;
    }
    return connection.last_connectivity.latency_ms;
}

void AccountFeature::sync_conversations_if_needed() {
    // The flag is cleared only once the request is accepted, so a refused one is tried again at
    // the next call.
    if (connection.sync_needed &&
        services_.submit(std::make_unique<core::WorkerRequest::SyncConversations>())) {
        connection.sync_needed = false;
    }
}

void AccountFeature::request_own_qr_code() {
    if (panes.own_qr_loading) {
        return;
    }
    // The submit result doubles as the loading flag: a refusal leaves it false, shows the busy
    // text and allows another try.
    panes.own_qr_loading = services_.submit(std::make_unique<core::WorkerRequest::LoadOwnQrCode>());
    panes.own_qr_error = panes.own_qr_loading ? std::string() : std::string(kBusyRetryText);
    services_.request_render();
}

// `Revoked` counts as busy too: the device is gone but the list still shows the old state until it
// is loaded again or a device operation fails.
bool AccountFeature::device_list_busy() const {
    return panes.device_list == DeviceListPhase::Loading ||
           panes.device_list == DeviceListPhase::Revoking ||
           panes.device_list == DeviceListPhase::Revoked;
}

void AccountFeature::post_account_command(core::RequestPtr request) {
    if (device_list_busy()) {
        return;
    }
    // Read before the move below, after which `request` no longer holds the object.
    const bool revoke = request->kind() == core::WorkerRequestKind::RevokeLoginDevice;
    if (services_.submit(std::move(request))) {
        panes.device_list = revoke ? DeviceListPhase::Revoking : DeviceListPhase::Loading;
    } else {
        panes.device_list = DeviceListPhase::Failed;
        panes.device_list_error = std::string(kBusyRetryText);
    }
    services_.request_render();
}

void AccountFeature::reload_login_devices() {
    // The busy test comes first so that, while busy, the pending flag is left set for a later
    // call. Once idle, the exchange consumes the flag even if the pane turns out to be closed.
    if (device_list_busy() || !std::exchange(panes.devices_reload_pending, false)) {
        return;
    }
    // The callback may be unset, so it is tested before it is called.
    if (login_devices_open && login_devices_open()) {
        post_account_command(std::make_unique<core::WorkerRequest::LoadLoginDevices>());
    }
}

void AccountFeature::on(const E::RealtimeUnavailable& event) {
    connection.server_sync_suspended = event.unavailable;
}

void AccountFeature::on(const E::OwnQrCodeLoaded& event) {
    panes.own_qr_loading = false;
    if (auto image = components::qr_image(event.qr_text)) {
        panes.own_qr_image = std::move(*image);
        panes.own_qr_error.clear();
    } else {
        // `own_qr_image` is left as it was; only the error text changes.
        panes.own_qr_error = kQrNotDrawnText;
    }
}

Route AccountFeature::on(const E::UpdateCheckResult& event) {
    panes.update = event.update ? DesktopUpdateState::Available : DesktopUpdateState::UpToDate;
    panes.update_info = event.update;
    services_.request_render();
    return Route::Done;
}

void AccountFeature::on(const E::LoginDevicesLoaded&) {
    // The phase must leave busy first, or the reload held back during the load would be put off
    // again.
    panes.device_list = DeviceListPhase::None;
    reload_login_devices();
}

void AccountFeature::on(const E::LoginDeviceRevoked&) {
    // Accepted only while a revoke is under way, so a stray result cannot disturb another phase.
    if (panes.device_list == DeviceListPhase::Revoking) {
        panes.device_list = DeviceListPhase::Revoked;
    }
}

void AccountFeature::on(const E::ConversationSyncState& event) {
    connection.conversation_sync_ok = event.ack_pending;
}

void AccountFeature::on(const E::ConnectionState& event) {
    const session::SessionModel& session = services_.session_model();
    // Without a signed-in user, connection changes are ignored.
    if (session.own_user_id.empty()) {
        return;
    }
    if (event.state == static_cast<std::int32_t>(session::kConnected)) {
        // Back from offline (the model still holds the state before): the devices load again.
        if (session.connection_state != session::kConnected) {
            // Set before the call, so that if a device command is running the reload waits for its
            // result.
            panes.devices_reload_pending = true;
            reload_login_devices();
        }
    } else if (event.state == 4 || event.state == 5) {
        // Only notes the need; `sync_conversations_if_needed` submits the request.
        connection.sync_needed = true;
    }
}

void AccountFeature::on(const E::ConversationListSnapshot&) {
    // A list that arrives while not connected does not settle the need for a sync.
    if (services_.session_model().connection_state == session::kConnected) {
        connection.sync_needed = false;
    }
}

Route AccountFeature::on(const E::OperationFailed& event) {
    const core::OperationScope scope = event.scope;
    if (scope == core::OperationScope::Devices) {
        // `Failed` is not a busy phase, so a waiting reload can start at once and move the phase
        // on to `Loading`.
        panes.device_list = DeviceListPhase::Failed;
        panes.device_list_error = event.message;
        reload_login_devices();
        services_.request_render();
        return Route::Done;
    }
    if (scope == core::OperationScope::ProfileQr) {
        panes.own_qr_loading = false;
        panes.own_qr_error = event.message;
    } else if (scope == core::OperationScope::ProfileName) {
        // Ends the save in progress and keeps the error; unlike device and update failures, this
        // event is passed on.
        panes.name_being_saved.reset();
        panes.name_save_error = event.message;
    } else if (scope == core::OperationScope::DesktopUpdate) {
        panes.update = DesktopUpdateState::CheckFailed;
        panes.update_error = event.message;
        services_.request_render();
        return Route::Done;
    }
    // QR and name failures reach this point as well as scopes not handled here, so the next
    // handler sees them.
    return Route::Next;
}

}  // namespace mirvok::window

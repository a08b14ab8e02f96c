#include "mirvok-window/account/account_feature.hpp"

#include <utility>

#include "mirvok-components/qr_image.hpp"

namespace mirvok::window {

void AccountFeature::on(const E::OwnProfileLoaded& event) {
    if (panes.name_being_saved && *panes.name_being_saved == event.name) {
        panes.name_being_saved.reset();
    }
}

void AccountFeature::on(const E::OwnQrCodeLoaded& event) {
    panes.own_qr_loading = false;
    if (auto image = components::qr_image(event.qr_text)) {
        panes.own_qr_image = std::move(*image);
        panes.own_qr_error.clear();
    } else {
        panes.own_qr_error = kQrNotDrawnText;
    }
}

Route AccountFeature::on(const E::UpdateCheckResult& event) {
    panes.update = event.update ? UpdatePhase::Available : UpdatePhase::UpToDate;
    panes.update_info = event.update;
    services_.request_render();
    return Route::Done;
}

void AccountFeature::on(const E::LoginDevicesLoaded&) {
    panes.device_list = DeviceListPhase::None;
}

void AccountFeature::on(const E::LoginDeviceRevoked&) {
    if (panes.device_list == DeviceListPhase::Revoking) {
        panes.device_list = DeviceListPhase::Revoked;
    }
}

void AccountFeature::on(const E::ConnectionState& event) {
    const session::SessionModel& session = services_.session_model();
    // Back online from offline while signed in (the model still holds the state before).
    if (!session.own_user_id.empty() &&
        event.state == static_cast<std::int32_t>(session::kConnected) &&
        session.connection_state != session::kConnected) {
        panes.devices_reload_pending = true;
    }
}

Route AccountFeature::on(const E::OperationFailed& event) {
    const core::OperationScope scope = event.scope;
    if (scope == core::OperationScope::Devices) {
        panes.device_list = DeviceListPhase::Failed;
        panes.device_list_error = event.message;
        services_.request_render();
        return Route::Done;
    }
    if (scope == core::OperationScope::ProfileQr) {
        panes.own_qr_loading = false;
        panes.own_qr_error = event.message;
    } else if (scope == core::OperationScope::ProfileName) {
        panes.name_being_saved.reset();
        panes.name_save_error = event.message;
    } else if (scope == core::OperationScope::DesktopUpdate) {
        panes.update = UpdatePhase::CheckFailed;
        panes.update_error = event.message;
        services_.request_render();
        return Route::Done;
    }
    return Route::Next;
}

}  // namespace mirvok::window

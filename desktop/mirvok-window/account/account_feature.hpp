// The account panes' state that the account events set: the device list's status, the own QR
// code, the name being saved and the update check. The feature applies those events before the
// reducer; a failed device list or update check ends the event's handling there.
#pragma once

#include <QImage>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mirvok-core/records.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

inline constexpr std::string_view kQrNotDrawnText = "无法显示二维码";

enum class DeviceListPhase : std::uint8_t { None, Loading, Revoking, Revoked, Failed };
enum class UpdatePhase : std::uint8_t { Unchecked, UpToDate, Available, CheckFailed };

struct AccountPanes {
    // Set when the connection comes back while signed in: the device list is loaded again.
    bool devices_reload_pending = false;
    DeviceListPhase device_list = DeviceListPhase::None;
    std::string device_list_error;
    bool own_qr_loading = false;
    QImage own_qr_image;
    std::string own_qr_error;
    std::optional<std::string> name_being_saved;
    std::string name_save_error;
    UpdatePhase update = UpdatePhase::Unchecked;
    std::optional<core::UpdateInfo> update_info;
    std::string update_error;
};

class AccountFeature {
  public:
    explicit AccountFeature(WindowServices& services) : services_(services) {}

    AccountPanes panes;

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::OwnProfileLoaded, K::OwnQrCodeLoaded, K::UpdateCheckResult,
                               K::LoginDevicesLoaded, K::LoginDeviceRevoked, K::ConnectionState,
                               K::OperationFailed>;
    void on(const E::OwnProfileLoaded& event);
    void on(const E::OwnQrCodeLoaded& event);
    Route on(const E::UpdateCheckResult& event);
    void on(const E::LoginDevicesLoaded& event);
    void on(const E::LoginDeviceRevoked& event);
    void on(const E::ConnectionState& event);
    Route on(const E::OperationFailed& event);

  private:
    WindowServices& services_;
};

}  // namespace mirvok::window

// The account and its connection: the account panes' state (the device list's status, the own
// QR code, the name being saved, the update check) and the connection's bookkeeping (what waits
// for the connection, the line's last connectivity result). The feature applies those events
// before the reducer; a failed device list or update check ends the event's handling there.
// The sign-in, line and connection steps that reach further are the frame's account step.
#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mirvok-core/records/account.hpp"
#include "mirvok-core/records/sign_in.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

inline constexpr std::string_view kQrNotDrawnText = "无法显示二维码";

enum class DeviceListPhase : std::uint8_t { None, Loading, Revoking, Revoked, Failed };
// The update check and download: `Available` and `InstallFailed` carry the offer
// (`update_info`), `CheckFailed` and `InstallFailed` their text (`update_error`), `Downloading`
// its text and its percentage when the size is known.
enum class DesktopUpdateState : std::uint8_t {
    Idle,
    Checking,
    UpToDate,
    Available,
    CheckFailed,
    Downloading,
    InstallFailed,
};

struct ConnectivityResult {
    bool reachable = false;
    std::uint64_t latency_ms = 0;
    bool operator==(const ConnectivityResult&) const = default;
};

struct ConnectionBookkeeping {
    // A conversation sync was refused or the connection dropped: the next chance submits it.
    bool sync_needed = false;
    bool server_sync_suspended = false;
    bool conversation_sync_ok = false;
    bool connectivity_check_in_flight = false;
    // The last friend-request list request was refused; the status tick asks again.
    bool friend_requests_load_failed = false;
    // The selected line's last connectivity result while signed in.
    ConnectivityResult last_connectivity;
};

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
    DesktopUpdateState update = DesktopUpdateState::Idle;
    std::optional<core::UpdateInfo> update_info;
    std::string update_error;
    std::string download_text;
    std::optional<float> download_percentage;
};

class AccountFeature {
  public:
    explicit AccountFeature(WindowServices& services) : services_(services) {}

    AccountPanes panes;
    ConnectionBookkeeping connection;

    // The selected line's last measured API round trip; none until one was reachable.
    std::optional<std::uint64_t> api_latency_ms() const;
    // Submits the conversation sync a refusal left pending; the flag clears once it is taken.
    void sync_conversations_if_needed();

    // The own QR code, one request at a time: a refusal shows "后台任务繁忙，请重试" in its page.
    void request_own_qr_code();
    // Loading, removing or removed: the device list takes no other request meanwhile.
    bool device_list_busy() const;
    // The device list's requests (13, 14): dropped while the list is busy; accepted, the list
    // is loading (removing for 14); refused, it shows "后台任务繁忙，请重试".
    void post_account_command(core::RequestPtr request);
    // A reload the connection asked for, once the list is idle and its page is open.
    void reload_login_devices();
    // Whether the login devices page is open (the utility windows answer).
    std::function<bool()> login_devices_open;

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims =
        EventClaims<K::RealtimeUnavailable, K::OwnQrCodeLoaded, K::UpdateCheckResult,
                    K::LoginDevicesLoaded, K::LoginDeviceRevoked, K::ConversationSyncState,
                    K::ConnectionState, K::ConversationListSnapshot, K::OperationFailed>;
    void on(const E::RealtimeUnavailable& event);
    void on(const E::OwnQrCodeLoaded& event);
    Route on(const E::UpdateCheckResult& event);
    void on(const E::LoginDevicesLoaded& event);
    void on(const E::LoginDeviceRevoked& event);
    void on(const E::ConversationSyncState& event);
    void on(const E::ConnectionState& event);
    void on(const E::ConversationListSnapshot& event);
    Route on(const E::OperationFailed& event);

  private:
    WindowServices& services_;
};

}  // namespace mirvok::window

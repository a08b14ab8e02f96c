// What the sign-in, line, connection and account events leave in the window besides the session
// model: the last connectivity result of the selected line, the device list's status, the own QR
// code, the name being saved and the update check. `AccountEventStep` (frame_steps.hpp,
// account_events.cpp) applies those events before the reducer and answers whether the event's
// handling ends there; a sign-out or an expiry rebuilds the record on a fresh worker.
#pragma once

#include <QImage>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mirvok-core/records.hpp"

namespace mirvok::window {

inline constexpr std::string_view kSessionExpiredText = "登录已失效，请重新登录";
inline constexpr std::string_view kQrLoginFailedText = "登录失败，请刷新二维码";
inline constexpr std::string_view kQrNotDrawnText = "无法显示二维码";
inline constexpr float kWorkspaceWidth = 1080;
inline constexpr float kWorkspaceHeight = 700;

struct ConnectivityResult {
    bool reachable = false;
    std::uint64_t latency_ms = 0;
    bool operator==(const ConnectivityResult&) const = default;
};

enum class DeviceListPhase : std::uint8_t { None, Loading, Revoking, Revoked, Failed };
enum class UpdatePhase : std::uint8_t { Unchecked, UpToDate, Available, CheckFailed };

struct AccountPanes {
    ConnectivityResult last_connectivity;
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

}  // namespace mirvok::window

// The account pages' bodies: the nickname form, the own QR code and the login devices, each set
// from the account panes at every sync of the main window.
//
// Nickname: the main window's nickname input under "昵称", the page's text, "保存" (disabled and
// loading while a name is being saved). The page holds the input while it is open and gives it
// back to the main window when it goes, so the window's own input stays the one the profile
// fills. QR: the code at 224 px in a white box with "刷新二维码", or the loading hint, or the
// failure with "重试". Devices: the busy state's hint, "暂无登录设备" only after an empty list
// while nothing runs, the failure text, then one row per device: its name (the id when the name
// is empty), model and last sign-in; "本机" and no button for this device, else the removal
// button labelled by whether its session can be revoked, disabled while the list is busy.
// UI thread only.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "mirvok-window/borrowed_input.hpp"
#include "mirvok-window/settings/utility_frame.hpp"

class QLineEdit;

namespace mirvok::components {
class Box;
class Button;
class TextBlock;
}  // namespace mirvok::components

namespace mirvok::window {

inline constexpr std::string_view kLoadingQrText = "正在加载二维码…";
inline constexpr std::string_view kNoDevicesText = "暂无登录设备";
inline constexpr int kOwnQrPx = 224;

// The busy device list's hint text; empty when the list is not busy.
QString device_list_hint(DeviceListPhase phase);

class NicknamePage final : public UtilityBody {
  public:
    NicknamePage(UtilityWindowsFeature& feature, QWidget* parent);
    NicknamePage(const NicknamePage&) = delete;
    NicknamePage& operator=(const NicknamePage&) = delete;
    void sync() override;

  private:
    UtilityWindowsFeature& feature_;
    // The main window's input: back there, out of sight, before this page goes.
    BorrowedInput input_;
    components::TextBlock* message_;
    components::Button* save_;
};

// What the QR page shows, compared between syncs: it is built again only when it changes.
struct OwnQrFacts {
    qint64 image = 0;  // the image's cache key; 0: none
    bool loading = false;
    std::string error;
    bool operator==(const OwnQrFacts&) const = default;
};

class OwnQrPage final : public UtilityBody {
  public:
    OwnQrPage(UtilityWindowsFeature& feature, QWidget* parent);
    void sync() override;

  private:
    UtilityWindowsFeature& feature_;
    components::Box* container_;
    components::Box* content_ = nullptr;
    std::optional<OwnQrFacts> shown_;
};

struct LoginDevicesFacts {
    DeviceListPhase phase = DeviceListPhase::None;
    std::string error;
    std::optional<std::vector<core::LoginDevice>> devices;
    bool operator==(const LoginDevicesFacts&) const = default;
};

class LoginDevicesPage final : public UtilityBody {
  public:
    LoginDevicesPage(UtilityWindowsFeature& feature, QWidget* parent);
    void sync() override;

  private:
    UtilityWindowsFeature& feature_;
    components::Box* container_;
    components::Box* content_ = nullptr;
    std::optional<LoginDevicesFacts> shown_;
};

}  // namespace mirvok::window

// The system settings window's body, "system-settings-body": appearance (night mode), message
// sound, network line, media cache (the bytes held in memory, "清理" and the clear's status),
// version and update, and the button that ends the program, each drawn from
// the main window's state at every sync; the controls act through the main window's handlers.
// "检查更新" submits 8 itself: accepted, the update state is `Checking`; refused, `CheckFailed`
// with "后台任务繁忙，请稍后重试"; the status line is not touched. An offer's "打开下载地址"
// opens its address only when it is https with a host. UI thread only.
#pragma once

#include <QString>

#include <cstdint>

#include "mirvok-window/settings/utility_frame.hpp"

namespace mirvok::components {
class Box;
class Button;
class ElidedLabel;
class ProgressBar;
class Switch;
class TextBlock;
}  // namespace mirvok::components

namespace mirvok::window {

class LineSelector;

inline constexpr std::string_view kCheckingUpdateText = "正在检查更新…";
inline constexpr std::string_view kUpToDateText = "已是最新版本";
inline constexpr std::string_view kCheckFailedPrefix = "检查更新失败：";
inline constexpr std::string_view kInstallFailedPrefix = "更新失败：";

// The version line: "版本 " and the program's version.
QString version_caption();
// The update state's status line; empty for none.
QString update_status_text(const AccountPanes& panes);
// Whether an offer's address may be opened: https with a host.
bool update_page_openable(const std::string& url);

class SystemSettingsPanel final : public UtilityBody {
  public:
    SystemSettingsPanel(UtilityWindowsFeature& feature, QWidget* parent);
    void sync() override;

  private:
    void check_for_update();

    UtilityWindowsFeature& feature_;
    components::Switch* night_mode_;
    components::TextBlock* appearance_status_;
    components::Switch* sound_switch_;
    components::ElidedLabel* sound_name_;
    components::Button* choose_sound_;
    components::Button* reset_sound_;
    components::TextBlock* sound_status_;
    LineSelector* line_selector_;
    components::TextBlock* line_error_;
    components::TextBlock* cache_size_;
    components::TextBlock* cache_status_;
    components::Button* clear_cache_;
    components::Button* check_update_;
    components::TextBlock* update_status_;
    components::Box* offer_;
    components::TextBlock* offer_title_;
    components::TextBlock* offer_description_;
    components::Button* install_update_ = nullptr;
    components::Button* open_download_;
    components::ProgressBar* progress_;
    // The address "打开下载地址" opens: the offer's when the panel was last drawn.
    std::string download_url_;
};

}  // namespace mirvok::window

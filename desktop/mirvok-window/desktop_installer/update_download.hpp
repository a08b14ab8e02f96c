// The desktop update's window side: the start of the download thread, the listener that takes
// its messages on the UI thread, and their texts.
//
// The listener is detached (the window holds no handle to it): woken by a queued call after each
// message the thread sends, it drains the queue without ever blocking and hands each message to
// `ChatWindow::apply_update_download_message`. It ends after a final message (the installer or
// a failure), an answer to stop, a closed queue or a gone window; ending drops the receiving end,
// so a download still running stops with "更新已取消" at its next chunk.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mirvok-core/desktop_update/installer_download.hpp"
#include "mirvok-core/desktop_update/installer_launch.hpp"

namespace mirvok::window {

class ChatWindow;

inline constexpr std::string_view kUpdateConnectingText = "正在连接更新服务…";
inline constexpr std::string_view kUpdateVerifyingText = "正在校验安装包…";
inline constexpr std::string_view kUpdateSendingText = "消息正在发送，请稍后重试";
inline constexpr std::string_view kUpdateDraftsPrefix = "保存草稿失败：";
inline constexpr std::string_view kUpdateLaunchPrefix = "启动安装程序失败：";

// "正在下载 · 1.5 / 80.0 MB", or "正在下载 · 1.5 MB" without a total (MiB, one decimal).
std::string update_download_text(std::uint64_t received, std::optional<std::uint64_t> total);
// received × 100 / total, only for a known total that is not 0.
std::optional<float> update_download_percentage(std::uint64_t received,
                                                std::optional<std::uint64_t> total);

// How the window starts the thread and the installer; tests replace them.
struct UpdateDownloadSeams {
    std::function<expected<void, std::string>(core::UpdateInfo, core::UpdateDownloadSink)> start =
        core::spawn_update_download_thread;
    std::function<expected<void, std::string>(core::InstallerFile)> launch =
        core::launch_update_installer;
};

// Makes the listener for `window`'s download under the account `user_id` and returns the sink the
// thread sends to. `forget()` on failure to start ends the listener at once.
struct UpdateListenerStart {
    core::UpdateDownloadSink sink;
    std::function<void()> forget;
};
UpdateListenerStart listen_for_update_download(ChatWindow& window, std::string user_id,
                                               core::UpdateInfo offer);

}  // namespace mirvok::window

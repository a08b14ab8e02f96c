// The texts a pane shows when the worker refused its request (a full queue), one per kind of
// pane; the common one is also what `ChatWindow::post_command` shows.
#pragma once

#include <string_view>

#include "mirvok-core/worker/worker.hpp"

namespace mirvok::window {

// The common way, the friend-request page, the red-packet claim list and the update check.
inline constexpr std::string_view kBusyText = core::kWorkerBusyText;
// Profile name save, own QR code, account-page commands.
inline constexpr std::string_view kBusyRetryText = "后台任务繁忙，请重试";
// Group announcement save, contact-card friend request, group invite QR, media cache clear,
// member changes.
inline constexpr std::string_view kQueueBusyRetryText = "请求队列繁忙，请重试";
// Directory entry details, wallet loading of the red-packet sender.
inline constexpr std::string_view kQueueBusyText = "请求队列繁忙";
// Wallet loading when the red-packet form opens.
inline constexpr std::string_view kWalletQueueBusyText = "钱包请求队列繁忙";
// Red-packet and attachment sending.
inline constexpr std::string_view kSendQueueBusyText = "发送队列繁忙，请重试";
// Local message search.
inline constexpr std::string_view kSearchQueueBusyText = "搜索队列繁忙，请重试";
// File and media downloads.
inline constexpr std::string_view kDownloadQueueBusyText = "下载队列繁忙，请重试";
// Pressing a bot button.
inline constexpr std::string_view kBotButtonBusyText = "暂时无法提交 Bot 按钮，请重试";

}  // namespace mirvok::window

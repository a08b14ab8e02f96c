// The fixed texts of the sign-in screen and its line selector, together so tests can table them.
#pragma once

#include <string_view>

#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

inline constexpr std::string_view kLineSwitchRefusedText = "暂时无法切换线路，请重试";
inline constexpr std::string_view kQrGeneratingText = "正在生成二维码…";
inline constexpr std::string_view kQrRefreshText = "请刷新二维码";
inline constexpr std::string_view kNoLinesText = "暂时无法获取线路，请重启重试或手动输入地址";
inline constexpr std::string_view kProbingStoppedText = "线路检测已停止";
inline constexpr std::string_view kCustomCatalogCheckText = "正在检测自定义线路…";
inline constexpr std::string_view kServiceStoppedSuffix = " · 服务已停止";
inline constexpr std::string_view kSwitchingToText = "正在切换至";
inline constexpr std::string_view kSwitchLineText = "切换线路";
inline constexpr std::string_view kRefreshLinesText = "重新检测线路";
inline constexpr std::string_view kCustomLineItemText = "自定义线路…";
inline constexpr std::string_view kSingleLineItemText = "当前仅配置了一条线路";
inline constexpr std::string_view kAccountModeText = "账号登录";
inline constexpr std::string_view kQrModeText = "扫码登录";
inline constexpr std::string_view kModeSwitchName = "切换登录方式";
inline constexpr std::string_view kSignInText = "登录";
inline constexpr std::string_view kSigningInText = "登录中…";
inline constexpr std::string_view kRefreshQrText = "刷新二维码";
inline constexpr std::string_view kMinimiseText = "最小化窗口";
inline constexpr std::string_view kMaximiseText = "最大化窗口";
inline constexpr std::string_view kRestoreText = "还原窗口";
inline constexpr std::string_view kCloseMainText = "关闭主窗口";

}  // namespace mirvok::window

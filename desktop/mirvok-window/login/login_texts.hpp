// The fixed texts of the sign-in screen and its line selector, together so tests can table them.
#pragma once

#include <string_view>

#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

inline constexpr std::string_view kLineSwitchRefusedText = "暂时无法切换线路，请重试";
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

// The QR area's status texts, each shown as it stands (never composed).
inline constexpr std::string_view kQrGeneratingText = "正在生成二维码…";
inline constexpr std::string_view kQrNoLineText = "请先选择或添加线路";
inline constexpr std::string_view kQrRefreshText = "请刷新二维码";
inline constexpr std::string_view kQrScanText = "用手机 MIRVOK 扫码";
inline constexpr std::string_view kQrScannedText = "已扫码，请在手机上确认";
inline constexpr std::string_view kQrRetryingText = "连接暂时不可用，正在重试…";
inline constexpr std::string_view kQrNetworkFailedText = "网络连接失败，请刷新二维码";
inline constexpr std::string_view kQrRenderFailedText = "二维码生成失败，请刷新";
inline constexpr std::string_view kQrSigningInText = "正在登录…";
inline constexpr std::string_view kQrLoginFailedText = "登录失败，请刷新二维码";
inline constexpr std::string_view kQrExpiredText = "二维码已过期，请刷新";
inline constexpr std::string_view kQrLoadFailedText = "加载失败，请刷新";

// The custom line dialog and its errors.
inline constexpr std::string_view kCustomLineTitle = "自定义线路";
inline constexpr std::string_view kCustomLineFieldText = "线路配置 JSON 地址";
inline constexpr std::string_view kCustomLinePlaceholder =
    "https://lines.example.com/chat-lines.json";
inline constexpr std::string_view kCustomLineCancelText = "取消";
inline constexpr std::string_view kCustomLineSubmitText = "检测并使用";
inline constexpr int kCustomLineDialogWidth = 340;
inline constexpr std::string_view kCatalogCheckRefusedText = "暂时无法检测线路，请重试";
inline constexpr std::string_view kCatalogNotSavedText = "无法保存线路配置地址";

}  // namespace mirvok::window

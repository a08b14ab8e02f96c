// QR sign-in (LoginFeature members, qr_sign_in.cpp): the window asks the worker for a QR code of
// the selected line and keeps one poll of its state in flight until the flow ends; the worker
// paces the polls, the window has no wait or timer of its own.
//
// `refresh_login_qr` does nothing once the service stopped; otherwise it starts a new generation
// (`LoginState::reset_qr`), clears the status text and, with a selected line, shows
// "正在生成二维码…" and submits request 15 itself (a refusal: the busy status text and
// "请刷新二维码"); without one it shows "请先选择或添加线路".
//
// `apply_qr_login_status` counts an answer only in QR mode, for the current generation, signed out
// and with a line; anything else changes nothing and posts nothing. `Issued`, `Waiting` and
// `Scanned` reset the network-error count, the third error in a row ends the flow; `Confirmed`
// ends it with request 21 through `post_command`, whose acceptance is `login_pending`. A poll (20)
// the worker refuses ends the flow as a new generation with "请刷新二维码" and the busy status
// text. The QR image is `qr_image_fitted` at 240 px: a text no version holds ends with
// "二维码生成失败，请刷新".
#pragma once

#include <cstdint>

namespace mirvok::window {

inline constexpr int kQrImageSide = 240;
inline constexpr std::uint8_t kQrNetworkRetries = 2;

}  // namespace mirvok::window

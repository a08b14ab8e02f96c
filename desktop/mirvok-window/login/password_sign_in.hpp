// Password sign-in, in two steps with the worker (LoginFeature members, password_sign_in.cpp):
//
// "登录" (`submit_account_login`) only asks whether the selected line wants a slider captcha
// (request 31, the line URL alone; `login_pending` once queued). It does nothing while a sign-in
// is pending, the service has stopped, a custom catalogue is being checked, the screen is in QR
// mode, someone is signed in, a dialog is open over the window or no valid line is selected; an
// account that trims to nothing or an empty password gives "请输入账号和密码".
//
// The answer (`apply_login_captcha`) counts only for the selected line, byte for byte, in account
// mode while signed out; it clears `login_pending`, then sends at once, shows the failure text, or
// opens the slider captcha. `send_account_login` reads the inputs again (account trimmed,
// password unchanged), posts 30 or 32 and, once queued, marks the sign-in pending and empties
// the password; a refusal keeps both inputs.
#pragma once

#include <string_view>

namespace mirvok::window {

inline constexpr std::string_view kEnterCredentialsText = "请输入账号和密码";
inline constexpr std::string_view kCaptchaImageText = "无法读取滑块验证图片";

}  // namespace mirvok::window

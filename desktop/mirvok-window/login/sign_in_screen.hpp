// The sign-in screen: the top row (the sign-in mode button, the drag area, the round close
// control), the scrolling body with the logo and the form of the current mode (account and
// password, or the QR code with its status and refresh button), the status and line error texts,
// and the bottom row with the line selector ("线路检测已停止" alone once the service stopped).
//
// Every `sync` re-derives all texts and enabled states from the sign-in feature and the session:
// `controls_locked` (sign-in pending, service stopped, catalogue check pending or no lines)
// disables both fields, "login", "refresh-scan" and "login-mode-menu". The account and password
// inputs are the feature's, placed here; the account field has the first focus and Tab goes down
// the form.
#pragma once

#include <QImage>
#include <QLabel>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/spinner.hpp"
#include "mirvok-components/style.hpp"

namespace mirvok::window {

class LineSelector;
class LoginFeature;
class WindowServices;

// The built-in logo (a 400 × 426 PNG carried in the program).
const QImage& sign_in_logo();

class SignInScreen final : public components::Box {
  public:
    SignInScreen(LoginFeature& login, const WindowServices& services, QWidget* parent = nullptr);

    void sync();

  private:
    void open_mode_menu();

    LoginFeature& login_;
    const WindowServices& services_;
    components::Button* mode_button_;
    components::Box* account_form_;
    components::Button* login_button_;
    components::Box* qr_form_;
    QLabel* qr_image_;
    components::Spinner* qr_spinner_;
    components::TextBlock* qr_status_;
    components::Button* refresh_scan_;
    components::TextBlock* status_;
    components::TextBlock* line_error_;
    components::TextBlock* stopped_;
    LineSelector* line_selector_;
    bool menu_qr_mode_ = false;
};

}  // namespace mirvok::window

// The server-line row shared by the sign-in screen and the settings panel: the status of the
// selected line (with a spinner while a catalogue check is pending or the selected line is busy,
// never once the service stopped), the line button that opens the server-line menu at the
// caller's anchor and the refresh button. Ids and anchor are the caller's; `sync` re-derives
// every text and enabled state from the sign-in feature and the session, and keeps what the menu
// will show.
#pragma once

#include <QString>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/spinner.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-window/login/login_menus.hpp"

namespace mirvok::window {

class LoginFeature;
class WindowServices;
struct LoginState;

// The status text and whether it is drawn as a loading hint.
struct LineStatus {
    std::string text;
    bool loading = false;
    bool operator==(const LineStatus&) const = default;
};
LineStatus line_status(const LoginState& login);

class LineSelector final : public components::Box {
  public:
    LineSelector(LoginFeature& login, const WindowServices& services, const QString& line_button_id,
                 const QString& refresh_button_id, int menu_anchor, QWidget* parent = nullptr);

    void sync();

    components::Button& line_button() const { return *line_button_; }
    components::Button& refresh_button() const { return *refresh_button_; }

  private:
    void open_line_menu();

    LoginFeature& login_;
    const WindowServices& services_;
    QString line_button_id_;
    int menu_anchor_;
    components::Spinner* spinner_;
    components::TextBlock* status_;
    components::Button* line_button_;
    components::Button* refresh_button_;
    LineMenuState menu_state_;
};

}  // namespace mirvok::window

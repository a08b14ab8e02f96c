// The sign-in screen's feature: the server lines (login/line_operations.cpp), the sign-in mode,
// the password sign-in with its slider captcha (login/password_sign_in.hpp), the QR sign-in
// (login/qr_sign_in.hpp), the custom line catalogue (login/custom_line_dialog.hpp), and the
// account and
// password inputs with their Enter keys. It applies the captcha answer and the line events before
// the reducer. The frame keeps the sign-in, sign-out and restore transitions and the line switch's
// failure; it builds the inputs and hands them over with `attach_inputs`.
//
// The feature's menus and the captcha's confirmation reach it through `lifetime()`: once the
// record that owns the feature is gone, they do nothing. UI thread only.
#pragma once

#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mirvok-window/account/account_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/login/login_state.hpp"
#include "mirvok-window/window_services.hpp"

class QDialog;
class QLineEdit;

namespace mirvok::window {

// The solved slider captcha sent with the credentials.
struct CaptchaAnswer {
    std::string captcha_id;
    std::uint16_t offset = 0;
};

class LoginFeature {
  public:
    LoginFeature(WindowServices& services, AccountFeature& account)
        : services_(services), account_(account) {}

    LoginState login;
    // The slider captcha while it is open.
    QPointer<QDialog> captcha_dialog;
    // The custom line dialog while it is open.
    QPointer<QDialog> custom_line_dialog;
    // The sign-in form's inputs, children of the frame's view; set once by `attach_inputs`.
    QLineEdit* account_input = nullptr;
    QLineEdit* password_input = nullptr;

    // Takes the two inputs and their Enter keys: on the account, the password gets the focus
    // while signed out with no sign-in pending; on the password, the sign-in is submitted.
    void attach_inputs(QLineEdit& account, QLineEdit& password);
    // Expires with the feature.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }

    void submit_account_login();
    void apply_login_captcha(const core::WorkerEvent::LoginCaptcha& answer);
    void send_account_login(const std::string& line_url,
                            const std::optional<CaptchaAnswer>& captcha);
    // The captcha, or any other dialog of the main window, is showing.
    bool dialog_open_over_window() const;

    // Picking a line while signed out selects and saves it (and asks for a new QR code in QR
    // mode); signed in it asks the worker to switch. A line the worker confirmed, or the one to
    // keep after a sign-out, is added when missing (and probed) and selected; a failed switch
    // shows why.
    void select_login_line(std::size_t index);
    void add_manual_login_line(std::string_view url);
    void set_login_line_error(std::string_view text);
    // Probing every line again, when no sign-in, switch or probe is under way and the service runs.
    bool line_refresh_allowed() const;
    void refresh_login_lines();
    // Sign-in pending, service stopped, a catalogue check pending or no lines.
    bool sign_in_controls_locked() const;
    void set_login_mode(bool qr);

    // The QR flow (login/qr_sign_in.hpp): a new code for the selected line, and the worker's
    // answers for it.
    void refresh_login_qr();
    void apply_qr_login_status(std::uint64_t generation, const core::QrLoginStatus& status);

    // The custom line catalogue (login/custom_line_dialog.hpp): the dialog, the address sent to
    // the worker, and its answer.
    void open_custom_line_dialog();
    void submit_line_catalog_url(std::string_view text);
    void apply_line_catalog_url_result(const std::string& url,
                                       const expected<CatalogDownload, std::string>& result);

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::LoginCaptcha, K::LineProbed, K::LineCatalogDownloaded,
                               K::LineConfirmed, K::QrLoginStatus>;
    Route on(const E::LoginCaptcha& event);
    void on(const E::LineProbed& event);
    void on(const E::LineCatalogDownloaded& event);
    Route on(const E::LineConfirmed& event);
    void on(const E::QrLoginStatus& event);

  private:
    // The next poll of the shown code; a refusal ends the flow.
    void poll_qr_login();

    WindowServices& services_;
    AccountFeature& account_;
    std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
};

}  // namespace mirvok::window

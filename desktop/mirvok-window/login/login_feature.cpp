#include "mirvok-window/login/login_feature.hpp"

#include <QLineEdit>

#include <memory>

#include "mirvok-window/event_hook.hpp"

namespace mirvok::window {

using core::WorkerRequest;

void LoginFeature::attach_inputs(QLineEdit& account, QLineEdit& password) {
    account_input = &account;
    password_input = &password;
    // Each hook belongs to its input, which the frame's view deletes before the feature goes.
    new EventHook(account_input, account_input, [this](QEvent* event) {
        if (!plain_enter(event)) {
            return false;
        }
        const session::SessionModel& session = services_.session_model();
        if (!session.login_pending && session.own_user_id.empty()) {
            password_input->setFocus();
        }
        return true;
    });
    new EventHook(password_input, password_input, [this](QEvent* event) {
        if (!plain_enter(event)) {
            return false;
        }
        submit_account_login();
        return true;
    });
}

Route LoginFeature::on(const E::LoginCaptcha& event) {
    apply_login_captcha(event);
    return Route::Done;
}

void LoginFeature::on(const E::LineProbed& event) {
    login.set_line_probe_result(
        event.line_url,
        LineProbeState{event.reachable ? LineProbeState::kMeasured : LineProbeState::kFailed,
                       event.latency_ms});
    services_.request_render();
}

void LoginFeature::on(const E::LineCatalogDownloaded& event) {
    apply_line_catalog_url_result(event.catalog_url, event.lines);
    services_.request_render();
}

Route LoginFeature::on(const E::LineConfirmed& event) {
    add_manual_login_line(event.line_url);
    ConnectionBookkeeping& connection = account_.connection;
    connection.last_connectivity = ConnectivityResult{};
    if (!services_.session_model().own_user_id.empty() &&
        !connection.connectivity_check_in_flight) {
        connection.connectivity_check_in_flight =
            services_.submit(std::make_unique<WorkerRequest::CheckConnectivity>());
    }
    services_.request_render();
    return Route::Done;
}

void LoginFeature::on(const E::QrLoginStatus& event) {
    apply_qr_login_status(event.generation, event.status);
}

}  // namespace mirvok::window

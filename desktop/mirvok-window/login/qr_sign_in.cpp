#include "mirvok-window/login/qr_sign_in.hpp"

#include <memory>
#include <variant>

#include "mirvok-components/qr_image.hpp"
#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/login/login_feature.hpp"
#include "mirvok-window/login/login_texts.hpp"

namespace mirvok::window {

using core::WorkerRequest;
namespace qr_login = core::qr_login;

void LoginFeature::refresh_login_qr() {
    if (login.service_stopped) {
        return;
    }
    login.reset_qr();
    session::WindowBookkeeping& bookkeeping = services_.bookkeeping();
    bookkeeping.set_status_text({});
    const std::optional<std::string> line = login.selected_url();
    if (!line) {
        login.qr_status = std::string(kQrNoLineText);
        services_.request_render();
        return;
    }
    login.qr_status = std::string(kQrGeneratingText);
    if (services_.submit(
            std::make_unique<WorkerRequest::RequestLoginQrCode>(login.qr_generation, *line))) {
        bookkeeping.set_status_text({});
    } else {
        bookkeeping.set_status_text(std::string(kBusyText));
        login.qr_status = std::string(kQrRefreshText);
    }
    services_.request_render();
}

void LoginFeature::apply_qr_login_status(std::uint64_t generation,
                                         const core::QrLoginStatus& status) {
    if (!login.qr_mode || generation != login.qr_generation ||
        !services_.session_model().own_user_id.empty() || login.lines.empty()) {
        return;
    }
    const auto set = [this](std::string_view text) { login.qr_status = std::string(text); };
    const bool poll = std::visit(
        [&](const auto& answer) -> bool {
            using A = std::decay_t<decltype(answer)>;
            if constexpr (std::is_same_v<A, qr_login::Issued>) {
                login.qr_retries = 0;
                login.qr_token = answer.qr_token;
                login.qr_image = components::qr_image_fitted(answer.qr_text, kQrImageSide);
                if (!login.qr_image) {
                    login.reset_qr();
                    set(kQrRenderFailedText);
                    return false;
                }
                set(kQrScanText);
                return true;
            } else if constexpr (std::is_same_v<A, qr_login::Waiting>) {
                login.qr_retries = 0;
                set(login.qr_scanned ? kQrScannedText : kQrScanText);
                return true;
            } else if constexpr (std::is_same_v<A, qr_login::Scanned>) {
                login.qr_scanned = true;
                login.qr_retries = 0;
                set(kQrScannedText);
                return true;
            } else if constexpr (std::is_same_v<A, qr_login::NetworkError>) {
                ++login.qr_retries;
                if (login.qr_retries > kQrNetworkRetries) {
                    login.reset_qr();
                    set(kQrNetworkFailedText);
                    return false;
                }
                set(kQrRetryingText);
                return true;
            } else if constexpr (std::is_same_v<A, qr_login::Confirmed>) {
                login.reset_qr();
                set(kQrSigningInText);
                const std::optional<std::string> line = login.selected_url();
                const bool queued =
                    line && services_.post_command(std::make_unique<WorkerRequest::LoginWithQrCode>(
                                *line, answer.auth_code));
                services_.bookkeeping().set_login_pending(queued);
                if (!queued) {
                    set(kQrLoginFailedText);
                }
                return false;
            } else if constexpr (std::is_same_v<A, qr_login::Expired>) {
                login.reset_qr();
                set(kQrExpiredText);
                return false;
            } else {
                static_assert(std::is_same_v<A, qr_login::Failed>);
                login.reset_qr();
                set(kQrLoadFailedText);
                services_.bookkeeping().set_status_text(answer.message);
                return false;
            }
        },
        status);
    if (poll) {
        poll_qr_login();
    }
    services_.request_render();
}

void LoginFeature::poll_qr_login() {
    const std::optional<std::string> line = login.selected_url();
    session::WindowBookkeeping& bookkeeping = services_.bookkeeping();
    if (line && services_.submit(std::make_unique<WorkerRequest::PollQrLogin>(
                    login.qr_scanned, login.qr_generation, login.qr_token, *line))) {
        bookkeeping.set_status_text({});
        return;
    }
    bookkeeping.set_status_text(std::string(kBusyText));
    login.reset_qr();
    login.qr_status = std::string(kQrRefreshText);
}

}  // namespace mirvok::window

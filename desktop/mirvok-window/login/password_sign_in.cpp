// Password sign-in: the "登录" press, the worker's captcha answer and the credentials' request.
#include "mirvok-window/login/password_sign_in.hpp"

#include <QDialog>
#include <QLineEdit>

#include "mirvok-window/image_decoding.hpp"
#include "mirvok-window/login/login_feature.hpp"
#include "mirvok-window/login/slider_captcha.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

using core::WorkerRequest;

namespace {

std::string trimmed_account(const QLineEdit& input) {
    return std::string(utf8::trim(input.text().toStdString()));
}

// An image the worker received, validated within the captcha's budget before it is decoded.
std::optional<QImage> captcha_image(const Bytes& bytes) {
    const EncodedImageRef encoded = decode_image_limited(bytes, kStillPixelBudget, false);
    if (!encoded) {
        return std::nullopt;
    }
    QImage image = QImage::fromData(encoded->bytes());
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

}  // namespace

bool LoginFeature::dialog_open_over_window() const {
    if (captcha_dialog && captcha_dialog->isVisible()) {
        return true;
    }
    const QWidget* window = services_.dialog_parent();
    if (window == nullptr) {
        return false;
    }
    for (const QDialog* dialog : window->findChildren<QDialog*>()) {
        if (dialog->isVisible()) {
            return true;
        }
    }
    return false;
}

void LoginFeature::submit_account_login() {
    const session::SessionModel& session = services_.session_model();
    if (session.login_pending || login.service_stopped || login.pending_catalog_url ||
        login.qr_mode || !session.own_user_id.empty() || dialog_open_over_window()) {
        return;
    }
    const std::optional<std::string> line = login.selected_url();
    if (!line) {
        return;
    }
    if (trimmed_account(*account_input).empty() || password_input->text().isEmpty()) {
        services_.bookkeeping().set_status_text(std::string(kEnterCredentialsText));
        services_.request_render();
        return;
    }
    if (services_.post_command(std::make_unique<WorkerRequest::RequestLoginCaptcha>(*line))) {
        services_.bookkeeping().set_login_pending(true);
    }
    services_.request_render();
}

void LoginFeature::apply_login_captcha(const core::WorkerEvent::LoginCaptcha& answer) {
    if (login.selected_url() != answer.line_url || login.qr_mode ||
        !services_.session_model().own_user_id.empty()) {
        return;
    }
    services_.bookkeeping().set_login_pending(false);
    services_.request_render();
    if (!answer.captcha) {
        services_.bookkeeping().set_status_text(answer.captcha.error());
        return;
    }
    if (!*answer.captcha) {
        send_account_login(answer.line_url, std::nullopt);
        return;
    }
    const core::SliderCaptcha& challenge = **answer.captcha;
    std::optional<QImage> background = captcha_image(challenge.background);
    std::optional<QImage> piece = captcha_image(challenge.piece);
    QWidget* window = services_.dialog_parent();
    if (!background || !piece || window == nullptr) {
        services_.bookkeeping().set_status_text(std::string(kCaptchaImageText));
        return;
    }
    SliderCaptchaDialogState state{
        .captcha_id = challenge.id,
        .line_url = answer.line_url,
        .background = std::move(*background),
        .piece = std::move(*piece),
        .width = static_cast<float>(challenge.width),
        .height = static_cast<float>(challenge.height),
        .piece_y = static_cast<float>(challenge.piece_y),
        .piece_width = static_cast<float>(challenge.piece_width),
        .piece_height = static_cast<float>(challenge.piece_height),
    };
    if (captcha_dialog) {
        captcha_dialog->close();
    }
    auto* dialog = new SliderCaptchaDialog(
        *window, std::move(state),
        [this, alive = lifetime()](const std::string& line_url, const std::string& captcha_id,
                                   std::uint16_t offset) {
            if (!alive.expired()) {
                send_account_login(line_url, CaptchaAnswer{captcha_id, offset});
            }
        });
    captcha_dialog = dialog;
    services_.open_dialog(*dialog);
}

void LoginFeature::send_account_login(const std::string& line_url,
                                      const std::optional<CaptchaAnswer>& captcha) {
    const session::SessionModel& session = services_.session_model();
    if (session.login_pending || login.service_stopped || login.qr_mode ||
        !session.own_user_id.empty() || login.selected_url() != line_url) {
        return;
    }
    std::string account = trimmed_account(*account_input);
    std::string password = password_input->text().toStdString();
    core::RequestPtr request;
    if (captcha) {
        request = std::make_unique<WorkerRequest::LoginWithPasswordAndCaptcha>(
            line_url, std::move(account), std::move(password), captcha->captcha_id,
            captcha->offset);
    } else {
        request = std::make_unique<WorkerRequest::LoginWithPassword>(line_url, std::move(account),
                                                                     std::move(password));
    }
    if (services_.post_command(std::move(request))) {
        services_.bookkeeping().set_login_pending(true);
        password_input->clear();
    }
    services_.request_render();
}

}  // namespace mirvok::window

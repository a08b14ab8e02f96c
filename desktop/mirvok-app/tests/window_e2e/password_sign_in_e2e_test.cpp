// Password sign-in through the sign-in screen on the real worker: "登录" asks the service for a
// captcha, the answer signs in at once or through the puzzle dialog, and failures show their
// texts under the form with the controls usable again.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSlider>

#include "mirvok-components/button.hpp"
#include "mirvok-core/http/execute.hpp"
#include "mirvok-window/login/slider_captcha.hpp"
#include "mirvok-window/window_features.hpp"
#include "testing/encoded_images.hpp"
#include "window_e2e_fixture.hpp"

namespace mirvok::app {
namespace {

using namespace window_e2e;
using components::Button;

constexpr const char* kCaptchaPath = "user/captcha";

std::string png_base64(int width, int height, Qt::GlobalColor colour) {
    return mirvok::testing::encode_image(mirvok::testing::filled(width, height, colour), "PNG")
        .toBase64()
        .toStdString();
}

JsonValue challenge(std::string background) {
    return JsonValue{{"required", true},
                     {"id", "cap-7"},
                     {"width", 300},
                     {"height", 150},
                     {"piece_width", 60},
                     {"piece_height", 40},
                     {"piece_y", 50},
                     {"background", std::move(background)},
                     {"piece", png_base64(60, 40, Qt::blue)}};
}

// Installed mode: the data directory follows the test's own XDG_DATA_HOME (ctest runs each test
// in a process of its own).
class PasswordSignInEndToEnd : public WindowEndToEnd {
  protected:
    // The launched sign-in window with its line measured and the credentials typed.
    ChatWindow& start(LaunchedShell& shell) {
        shell = launch();
        window_ = &main_window(shell);
        ChatWindow& chat = *window_->chat();
        EXPECT_TRUE(run_until([&] {
            return chat.features().login.login.probes.at(0).state ==
                   window::LineProbeState::kMeasured;
        }));
        chat.features().login.account_input->setText(QStringLiteral("  ann "));
        chat.features().login.password_input->setText(QStringLiteral("secret-pw"));
        return chat;
    }
    void press_login() { window_->findChild<Button*>(QStringLiteral("login"))->click(); }
    bool signed_in(ChatWindow& chat) {
        return run_until([&] {
            return chat.session.own_user_id == "u1" && window_->size() == QSize(1080, 700);
        });
    }
    JsonValue login_body() const {
        const auto posts = service_->requests_to(RestOrigin::Api, "POST", "/v1/user/login");
        EXPECT_EQ(posts.size(), 1u);
        return posts.empty() ? JsonValue() : JsonValue::parse(posts[0].body, nullptr, false);
    }

    MainWindow* window_ = nullptr;
};

TEST_F(PasswordSignInEndToEnd, NoCaptchaSignsInAtOnce) {
    LaunchedShell shell;
    ChatWindow& chat = start(shell);
    press_login();
    ASSERT_TRUE(signed_in(chat));
    EXPECT_EQ(requests_to("GET", kCaptchaPath), 1u);
    const JsonValue body = login_body();
    EXPECT_EQ(body.value("username", ""), "ann");
    EXPECT_EQ(body.value("password", ""), "secret-pw");
    EXPECT_FALSE(body.contains("captcha"));
    EXPECT_TRUE(chat.features().login.password_input->text().isEmpty());
    EXPECT_EQ(grab(*window_, "password-signed-in"), QSize(1080, 700));
    chat.set_quit_action([] {});
    EXPECT_TRUE(chat.quit_app());
}

TEST_F(PasswordSignInEndToEnd, SolvedChallengeSendsItsIdAndOffset) {
    answer("GET", kCaptchaPath, challenge(png_base64(300, 150, Qt::red)).dump());
    LaunchedShell shell;
    ChatWindow& chat = start(shell);
    press_login();
    ASSERT_TRUE(run_until([&] {
        return chat.features().login.captcha_dialog &&
               chat.features().login.captcha_dialog->isVisible();
    }));
    EXPECT_FALSE(chat.session.login_pending);
    auto* dialog =
        dynamic_cast<window::SliderCaptchaDialog*>(chat.features().login.captcha_dialog.data());
    ASSERT_NE(dialog, nullptr);
    dialog->slider().setValue(123);
    dialog->findChild<Button*>(QStringLiteral("confirm-captcha"))->click();
    ASSERT_TRUE(signed_in(chat));
    const JsonValue body = login_body();
    EXPECT_EQ(body.value("username", ""), "ann");
    ASSERT_TRUE(body.contains("captcha"));
    EXPECT_EQ(body["captcha"], (JsonValue{{"id", "cap-7"}, {"x", 123}}));
    chat.set_quit_action([] {});
    EXPECT_TRUE(chat.quit_app());
}

enum class Failure { Password, CaptchaForm, CaptchaImage, Stopped };

std::string failure_name(const ::testing::TestParamInfo<Failure>& info) {
    static constexpr const char* kNames[] = {"RefusedPassword", "CaptchaReplyOfTheWrongForm",
                                             "BackgroundThatIsNoImage", "StoppedService"};
    return kNames[static_cast<int>(info.param)];
}

class PasswordSignInFailure : public PasswordSignInEndToEnd,
                              public ::testing::WithParamInterface<Failure> {};

TEST_P(PasswordSignInFailure, ShowsItsTextAndFreesTheForm) {
    std::string text;
    switch (GetParam()) {
        case Failure::Password:
            answer("POST", "user/login", R"({"msg":"账号或密码错误"})");
            text = "账号或密码错误";
            break;
        case Failure::CaptchaForm:
            answer("GET", kCaptchaPath, R"({"required":"yes"})");
            text = "滑块验证响应格式有误";
            break;
        case Failure::CaptchaImage:
            answer("GET", kCaptchaPath,
                   challenge(QByteArray("no picture").toBase64().toStdString()).dump());
            text = "无法读取滑块验证图片";
            break;
        case Failure::Stopped:
            text = std::string(core::kHttpConnectionText);
            break;
    }
    LaunchedShell shell;
    ChatWindow& chat = start(shell);
    if (GetParam() == Failure::Stopped) {
        service_.reset();
    }
    press_login();
    ASSERT_TRUE(run_until([&] { return chat.session.status_text == text; }))
        << chat.session.status_text;
    ASSERT_TRUE(run_until([&] {
        return !chat.session.login_pending &&
               window_->findChild<Button*>(QStringLiteral("login"))->isEnabled() &&
               chat.features().login.account_input->isEnabled() &&
               chat.features().login.password_input->isEnabled();
    }));
    EXPECT_FALSE(chat.features().login.captcha_dialog);
    EXPECT_TRUE(chat.session.own_user_id.empty());
    // The refused password stays for another try only when nothing was sent.
    EXPECT_EQ(chat.features().login.password_input->text().isEmpty(),
              GetParam() == Failure::Password);
    chat.set_quit_action([] {});
    EXPECT_TRUE(chat.quit_app());
}

INSTANTIATE_TEST_SUITE_P(Texts, PasswordSignInFailure,
                         ::testing::Values(Failure::Password, Failure::CaptchaForm,
                                           Failure::CaptchaImage, Failure::Stopped),
                         failure_name);

}  // namespace
}  // namespace mirvok::app

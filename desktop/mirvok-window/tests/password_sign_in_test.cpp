// Password sign-in on a fake worker: the guards of "登录", the captcha answer for the selected
// line only, the credentials' request, and the slider captcha dialog with its offset.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QSlider>
#include <QStyleOptionSlider>

#include <cmath>
#include <filesystem>
#include <limits>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-window/login/password_sign_in.hpp"
#include "mirvok-window/login/slider_captcha.hpp"
#include "mirvok-window/window_features.hpp"
#include "sign_in_fixture.hpp"
#include "testing/build_paths.hpp"
#include "testing/encoded_images.hpp"
#include "testing/test_images.hpp"

namespace mirvok::window::test {
namespace {

using components::Button;

Bytes png_of(int width, int height, Qt::GlobalColor colour) {
    const QByteArray png =
        mirvok::testing::encode_image(mirvok::testing::filled(width, height, colour), "PNG");
    return Bytes(png.begin(), png.end());
}

core::SliderCaptcha challenge() {
    core::SliderCaptcha c;
    c.id = "cap-1";
    c.width = 300;
    c.height = 150;
    c.piece_width = 60;
    c.piece_height = 40;
    c.piece_y = 50;
    c.background = png_of(300, 150, Qt::red);
    c.piece = png_of(60, 40, Qt::blue);
    return c;
}

core::EventPtr captcha_event(std::string line,
                             expected<std::optional<core::SliderCaptcha>, std::string> answer) {
    return std::make_unique<WorkerEvent::LoginCaptcha>(std::move(line), std::move(answer));
}

// A fresh signed-out window with nothing submitted yet and the credentials typed.
ChatWindow& typed_in(SignInFixture& fixture) {
    ChatWindow& window = fixture.open();
    fixture.worker().clear();
    window.features().login.account_input->setText(QStringLiteral("alice"));
    window.features().login.password_input->setText(QStringLiteral("pw"));
    return window;
}

class PasswordSignIn : public ::testing::Test {
  protected:
    PasswordSignIn() : chat(f.open()) {
        f.worker().clear();
        chat.features().login.account_input->setText(QStringLiteral("  alice  "));
        chat.features().login.password_input->setText(QStringLiteral("  pw  "));
    }
    ~PasswordSignIn() override {
        if (chat.features().login.captcha_dialog) {
            delete chat.features().login.captcha_dialog.data();
        }
    }

    void press_login() {
        QApplication::processEvents();
        f.window->findChild<Button*>(QStringLiteral("login"))->click();
    }
    SliderCaptchaDialog* open_challenge(core::SliderCaptcha c = challenge()) {
        chat.session.login_pending = true;
        f.apply(captcha_event(kProd1, std::optional(std::move(c))));
        return dynamic_cast<SliderCaptchaDialog*>(chat.features().login.captcha_dialog.data());
    }

    SignInFixture f;
    ChatWindow& chat;
};

TEST_F(PasswordSignIn, GuardsOfTheSignInButton) {
    struct Case {
        const char* name;
        std::function<void(ChatWindow&, std::unique_ptr<QDialog>&)> set;
        std::string status;
    };
    const std::vector<Case> cases = {
        {"pending", [](ChatWindow& c, auto&) { c.session.login_pending = true; }, ""},
        {"stopped", [](ChatWindow& c, auto&) { c.features().login.login.service_stopped = true; },
         ""},
        {"catalogue pending",
         [](ChatWindow& c, auto&) {
             c.features().login.login.pending_catalog_url = "https://c.example/list";
         },
         ""},
        {"qr mode", [](ChatWindow& c, auto&) { c.features().login.login.qr_mode = true; }, ""},
        {"signed in", [](ChatWindow& c, auto&) { c.session.own_user_id = kMe; }, ""},
        {"dialog open",
         [](ChatWindow& c, std::unique_ptr<QDialog>& d) {
             d = std::make_unique<QDialog>(c.own_window.data());
             d->open();
         },
         ""},
        {"no line",
         [](ChatWindow& c, auto&) {
             c.features().login.login.selected = c.features().login.login.lines.size();
         },
         ""},
        {"spaces-only account",
         [](ChatWindow& c, auto&) {
             c.features().login.account_input->setText(QString::fromUtf8(" \u3000\t "));
         },
         "请输入账号和密码"},
        {"empty password", [](ChatWindow& c, auto&) { c.features().login.password_input->clear(); },
         "请输入账号和密码"},
    };
    for (const Case& c : cases) {
        SignInFixture fixture;
        ChatWindow& window = typed_in(fixture);
        const bool pending_before = c.name == std::string("pending");
        std::unique_ptr<QDialog> dialog;
        c.set(window, dialog);
        window.features().login.submit_account_login();
        EXPECT_TRUE(fixture.worker().submitted.empty()) << c.name;
        EXPECT_EQ(window.session.status_text, c.status) << c.name;
        EXPECT_EQ(window.session.login_pending, pending_before) << c.name;
    }
}

TEST_F(PasswordSignIn, TwoQuickPressesAskOnceAndARefusalKeepsThePassword) {
    press_login();
    press_login();
    const auto asked = f.worker().requests<WorkerRequest::RequestLoginCaptcha>();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]->line_url, kProd1);
    EXPECT_EQ(f.worker().kinds(), std::vector<K>{K::RequestLoginCaptcha});
    EXPECT_TRUE(chat.session.login_pending);
    EXPECT_EQ(chat.features().login.password_input->text(), "  pw  ");

    chat.session.login_pending = false;
    f.worker().script.refuse_all = true;
    chat.features().login.submit_account_login();
    EXPECT_EQ(chat.session.status_text, "后台任务繁忙，请稍后重试");
    EXPECT_FALSE(chat.session.login_pending);
    EXPECT_EQ(chat.features().login.password_input->text(), "  pw  ");
    EXPECT_EQ(chat.features().login.account_input->text(), "  alice  ");
}

TEST_F(PasswordSignIn, EnterInThePasswordFieldSignsInAndInTheAccountFieldDoesNot) {
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(chat.features().login.account_input, &enter);
    EXPECT_TRUE(f.worker().submitted.empty());
    QApplication::sendEvent(chat.features().login.password_input, &enter);
    EXPECT_EQ(f.worker().kinds(), std::vector<K>{K::RequestLoginCaptcha});
}

TEST_F(PasswordSignIn, AnswersForAnotherStateAreDropped) {
    struct Case {
        const char* name;
        std::string line;
        std::function<void(ChatWindow&)> set;
    };
    const std::vector<Case> cases = {
        {"another line", kProd2, [](ChatWindow&) {}},
        {"a trailing slash", std::string(kProd1) + "/", [](ChatWindow&) {}},
        {"qr mode", kProd1, [](ChatWindow& c) { c.features().login.login.qr_mode = true; }},
        {"signed in", kProd1, [](ChatWindow& c) { c.session.own_user_id = kMe; }},
    };
    for (const Case& c : cases) {
        SignInFixture fixture;
        ChatWindow& window = typed_in(fixture);
        window.session.login_pending = true;
        c.set(window);
        fixture.apply(captcha_event(c.line, std::optional<core::SliderCaptcha>()));
        fixture.apply(captcha_event(c.line, std::optional(challenge())));
        EXPECT_TRUE(window.session.login_pending) << c.name;
        EXPECT_TRUE(fixture.worker().submitted.empty()) << c.name;
        EXPECT_FALSE(window.features().login.captcha_dialog) << c.name;
    }
}

TEST_F(PasswordSignIn, NotRequiredSendsTrimmedAccountAndUnchangedPassword) {
    chat.session.login_pending = true;
    f.apply(captcha_event(kProd1, std::optional<core::SliderCaptcha>()));
    const auto sent = f.worker().requests<WorkerRequest::LoginWithPassword>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->line_url, kProd1);
    EXPECT_EQ(sent[0]->account, "alice");
    EXPECT_EQ(sent[0]->password, "  pw  ");
    EXPECT_TRUE(chat.session.login_pending);
    EXPECT_TRUE(chat.features().login.password_input->text().isEmpty());
    EXPECT_EQ(chat.features().login.account_input->text(), "  alice  ");

    // Refused: both inputs keep their text and nothing is pending.
    chat.session.login_pending = true;
    chat.features().login.password_input->setText(QStringLiteral("again"));
    f.worker().script.refuse_all = true;
    f.apply(captcha_event(kProd1, std::optional<core::SliderCaptcha>()));
    EXPECT_FALSE(chat.session.login_pending);
    EXPECT_EQ(chat.features().login.password_input->text(), "again");
    EXPECT_EQ(chat.session.status_text, "后台任务繁忙，请稍后重试");
}

TEST_F(PasswordSignIn, FailedAndUnreadableCaptchasShowTheirText) {
    chat.session.login_pending = true;
    f.apply(captcha_event(kProd1, unexpected(std::string("<b>验证码服务不可用</b>"))));
    EXPECT_FALSE(chat.session.login_pending);
    EXPECT_EQ(chat.session.status_text, "<b>验证码服务不可用</b>");
    // Shown under the form as it came, markup and all.
    auto* status = f.window->findChild<components::TextBlock*>(QStringLiteral("login-status"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(run_until([&] { return status->text() == "<b>验证码服务不可用</b>"; }));

    core::SliderCaptcha not_image = challenge();
    not_image.background = Bytes{'<', 's', 'v', 'g', '>'};
    core::SliderCaptcha too_large = challenge();
    too_large.piece = mirvok::testing::png_header_only(6001, 4000);
    for (core::SliderCaptcha& bad : {std::ref(not_image), std::ref(too_large)}) {
        EXPECT_EQ(open_challenge(std::move(bad)), nullptr);
        EXPECT_EQ(chat.session.status_text, "无法读取滑块验证图片");
        EXPECT_FALSE(chat.session.login_pending);
    }
    EXPECT_TRUE(f.worker().submitted.empty());
}

TEST_F(PasswordSignIn, TheCaptchaDialog) {
    SliderCaptchaDialog* dialog = open_challenge();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(chat.session.login_pending);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->parentWidget(), f.window.get());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->windowTitle(), "滑块验证");
    EXPECT_EQ(dialog->width(), 340);
    QSlider& slider = dialog->slider();
    EXPECT_EQ(slider.minimum(), 0);
    EXPECT_EQ(slider.maximum(), 240);
    EXPECT_EQ(slider.singleStep(), 1);
    EXPECT_EQ(slider.accessibleName(), "拼图位置");
    EXPECT_EQ(dialog->puzzle().size(), QSize(300, 150));
    auto* confirm = dialog->findChild<Button*>(QStringLiteral("confirm-captcha"));
    auto* cancel = dialog->findChild<Button*>(QStringLiteral("cancel-captcha"));
    ASSERT_TRUE(confirm && cancel);
    EXPECT_EQ(confirm->look(), components::ButtonLook::Emphasised);
    EXPECT_EQ(confirm->label(), "验证");
    EXPECT_EQ(cancel->label(), "取消");
    EXPECT_FALSE(confirm->isEnabled());

    // A second "登录" while the dialog is up does nothing.
    chat.features().login.submit_account_login();
    EXPECT_TRUE(f.worker().submitted.empty());

    // Arrow keys move the piece one pixel each; the piece's left edge is the value.
    for (int i = 0; i < 3; ++i) {
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(&slider, &right);
    }
    EXPECT_EQ(slider.value(), 3);
    EXPECT_EQ(dialog->puzzle().piece_rect(), QRectF(3, 50, 60, 40));
    EXPECT_TRUE(confirm->isEnabled());

    // A drag of the handle to the right.
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.value();
    option.sliderValue = slider.value();
    option.subControls = QStyle::SC_SliderHandle;
    const QPoint handle =
        slider.style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider)
            .center();
    const QPoint target(slider.width() * 3 / 4, handle.y());
    auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, slider.mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(&slider, &event);
    };
    mouse(QEvent::MouseButtonPress, handle, Qt::LeftButton);
    mouse(QEvent::MouseMove, (handle + target) / 2, Qt::LeftButton);
    mouse(QEvent::MouseMove, target, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, target, Qt::NoButton);
    const int dragged = slider.value();
    EXPECT_GT(dragged, 100);
    EXPECT_LT(dragged, 240);
    EXPECT_EQ(dialog->puzzle().piece_rect().left(), dragged);

    // What is drawn: the piece over the background at the value, nothing of it left of it.
    const QImage drawn = dialog->puzzle().grab().toImage();
    EXPECT_EQ(drawn.pixelColor(dragged + 30, 70), QColor(Qt::blue));
    EXPECT_EQ(drawn.pixelColor(dragged - 2, 70), QColor(Qt::red));
    EXPECT_EQ(drawn.pixelColor(dragged + 30, 48), QColor(Qt::red));

    const std::filesystem::path artifacts = mirvok::testing::artifacts_dir();
    std::filesystem::create_directories(artifacts);
    dialog->grab().save(
        QString::fromStdString((artifacts / "slider-captcha-offscreen.png").string()));

    chat.features().login.password_input->setText(QStringLiteral("  pw  "));
    confirm->click();
    EXPECT_FALSE(dialog->isVisible());
    const auto sent = f.worker().requests<WorkerRequest::LoginWithPasswordAndCaptcha>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->line_url, kProd1);
    EXPECT_EQ(sent[0]->account, "alice");
    EXPECT_EQ(sent[0]->password, "  pw  ");
    EXPECT_EQ(sent[0]->captcha_id, "cap-1");
    EXPECT_EQ(sent[0]->slider_offset, dragged);
    EXPECT_TRUE(chat.session.login_pending);
    EXPECT_TRUE(chat.features().login.password_input->text().isEmpty());
}

TEST_F(PasswordSignIn, CancelEscapeAndClosingSendNothing) {
    const std::vector<std::function<void(SliderCaptchaDialog&)>> ways = {
        [](SliderCaptchaDialog& d) {
            d.findChild<Button*>(QStringLiteral("cancel-captcha"))->click();
        },
        [](SliderCaptchaDialog& d) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&d, &escape);
        },
        [](SliderCaptchaDialog& d) { d.close(); },
    };
    for (const auto& way : ways) {
        SliderCaptchaDialog* dialog = open_challenge();
        ASSERT_NE(dialog, nullptr);
        dialog->slider().setValue(120);
        way(*dialog);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(chat.features().login.dialog_open_over_window());
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(chat.features().login.captcha_dialog);  // deleted once closed
    }
    EXPECT_TRUE(f.worker().submitted.empty());
    EXPECT_FALSE(chat.session.login_pending);
    // Back to idle: the next "登录" asks again.
    chat.features().login.submit_account_login();
    EXPECT_EQ(f.worker().kinds(), std::vector<K>{K::RequestLoginCaptcha});
}

// The dialog belongs to the main window and outlives a record that is replaced; confirming it
// then sends nothing and reaches nothing of the record that is gone.
TEST(PasswordSignInLifetime, ACaptchaConfirmedAfterTheRecordWentSendsNothing) {
    SignInFixture f;
    ChatWindow& chat = typed_in(f);
    chat.session.login_pending = true;
    f.apply(captcha_event(kProd1, std::optional(challenge())));
    QPointer<SliderCaptchaDialog> dialog =
        dynamic_cast<SliderCaptchaDialog*>(chat.features().login.captcha_dialog.data());
    ASSERT_NE(dialog, nullptr);
    dialog->slider().setValue(120);
    auto* confirm = dialog->findChild<Button*>(QStringLiteral("confirm-captcha"));
    ASSERT_NE(confirm, nullptr);
    ASSERT_TRUE(confirm->isEnabled());

    f.window->install_chat(nullptr);
    ASSERT_TRUE(dialog);
    confirm->click();
    EXPECT_FALSE(dialog && dialog->isVisible());
    EXPECT_TRUE(f.worker().submitted.empty());
}

TEST(SliderCaptchaValues, OffsetsAndRanges) {
    const std::vector<std::pair<double, std::uint16_t>> offsets = {
        {37.9, 37},
        {-1, 0},
        {70000, 65535},
        {0, 0},
        {65535.5, 65535},
        {240, 240},
        {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& [value, sent] : offsets) {
        EXPECT_EQ(slider_captcha_offset(value), sent) << value;
    }
    EXPECT_EQ(slider_captcha_maximum(300, 60), 240);
    EXPECT_EQ(slider_captcha_maximum(60, 60), 0);
    EXPECT_EQ(slider_captcha_maximum(50, 60), 0);  // no wrap to a huge range
}

}  // namespace
}  // namespace mirvok::window::test

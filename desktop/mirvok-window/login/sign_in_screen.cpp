#include "mirvok-window/login/sign_in_screen.hpp"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include "mirvok-components/form/field.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/layout/title_bar.hpp"
#include "mirvok-window/login/line_selector.hpp"
#include "mirvok-window/login/login_feature.hpp"
#include "mirvok-window/login/login_menus.hpp"
#include "mirvok-window/login/login_texts.hpp"
#include "mirvok-window/secondary_windows.hpp"

namespace mirvok::window {

namespace {

using components::Box;
using components::BoxStyle;
using components::rem;
using components::Role;

using components::kCloseIcon;

// "close-login": a plain round control, not a kit button.
class CloseControl final : public Box {
  public:
    CloseControl(std::function<void()> on_click, QWidget* parent)
        : Box(BoxStyle{.centre_cross = true,
                       .radius = components::kRound,
                       .hover_fill = Role::ListHoverBackground},
              parent),
          on_click_(std::move(on_click)) {
        setObjectName(QStringLiteral("close-login"));
        setFixedSize(rem(2.25), rem(2.25));
        setCursor(Qt::PointingHandCursor);
        add_stretch();
        add(components::app_icon_sized(kCloseIcon, 1.25));
        add_stretch();
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            on_click_();
            return;
        }
        Box::mouseReleaseEvent(event);
    }

  private:
    std::function<void()> on_click_;
};

QPixmap round_logo(int px, qreal ratio) {
    QPixmap out(QSize(px, px) * ratio);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, px, px));
    painter.setClipPath(circle);
    const QImage& logo = sign_in_logo();
    // Cover the square: the shorter side fills it, the longer one is cut evenly.
    const int side = std::min(logo.width(), logo.height());
    const QRect source((logo.width() - side) / 2, (logo.height() - side) / 2, side, side);
    painter.drawImage(QRectF(0, 0, px, px), logo, source);
    return out;
}

}  // namespace

const QImage& sign_in_logo() {
    static const QImage logo(QStringLiteral(":/mirvok/logo.png"));
    return logo;
}

SignInScreen::SignInScreen(LoginFeature& login, const WindowServices& services, QWidget* parent)
    : Box(BoxStyle{.fill = Role::Background,
                   .grow = true,
                   .text = components::TextStyle{.color = Role::Foreground}},
          parent),
      login_(login),
      services_(services) {
    setObjectName(QStringLiteral("sign-in-screen"));

    auto* top = new Box(BoxStyle{.direction = Qt::Horizontal,
                                 .centre_cross = true,
                                 .padding = QMargins(rem(1), rem(1), rem(1), 0),
                                 .no_shrink = true});
    mode_button_ = new components::Button(components::ButtonLook::Ghost);
    mode_button_->setObjectName(QStringLiteral("login-mode-menu"));
    mode_button_->setFixedHeight(rem(2.25));
    mode_button_->set_caret(true);
    mode_button_->setAccessibleName(qtext(kModeSwitchName));
    QObject::connect(mode_button_, &QAbstractButton::clicked, this, [this] { open_mode_menu(); });
    top->add(mode_button_);
    auto* drag = new components::DragArea;
    drag->setObjectName(QStringLiteral("login-drag-area"));
    drag->setFixedHeight(rem(2.25));
    top->add(drag, true);
    top->add(new CloseControl(
        // The main window, whose close decides between hiding and quitting.
        [this] { close_current_window(*this); }, nullptr));
    add(top);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("login-body"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(0);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body =
        new Box(BoxStyle{.centre_cross = true, .padding = QMargins(rem(1), 0, rem(1), rem(1))});
    body->setAutoFillBackground(false);
    auto* column = new Box(BoxStyle{.gap = rem(0.5)});
    column->setObjectName(QStringLiteral("sign-in-column"));
    column->setFixedWidth(rem(17.5));
    column->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);

    auto* logo_row = new Box(BoxStyle{.centre_cross = true});
    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("logo"));
    logo->setFixedSize(rem(6.5), rem(6.5));
    logo->setPixmap(round_logo(rem(6.5), devicePixelRatioF()));
    logo_row->add(logo);
    column->add(logo_row);

    account_form_ = new Box(BoxStyle{.gap = rem(0.5)});
    account_form_->setObjectName(QStringLiteral("account-form"));
    login.account_input->show();
    login.password_input->show();
    account_form_->add(components::form_field(QStringLiteral("账号"), login.account_input));
    account_form_->add(components::form_field(QStringLiteral("密码"), login.password_input));
    login_button_ = new components::Button(components::ButtonLook::Emphasised);
    login_button_->setObjectName(QStringLiteral("login"));
    login_button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QObject::connect(login_button_, &QAbstractButton::clicked, this,
                     [this] { login_.submit_account_login(); });
    account_form_->add(login_button_);
    column->add(account_form_);

    qr_form_ = new Box(BoxStyle{.centre_cross = true, .gap = rem(0.5), .min_height = rem(11)});
    qr_form_->setObjectName(QStringLiteral("qr-form"));
    qr_image_ = new QLabel;
    qr_image_->setObjectName(QStringLiteral("qr-image"));
    qr_image_->setFixedSize(rem(9), rem(9));
    qr_image_->setScaledContents(true);
    qr_form_->add(qr_image_);
    auto* qr_status_row =
        new Box(BoxStyle{.direction = Qt::Horizontal, .centre_cross = true, .gap = rem(0.5)});
    qr_spinner_ = new components::Spinner(rem(1), Role::PrimaryBackground);
    qr_spinner_->setObjectName(QStringLiteral("qr-status-spinner"));
    qr_status_ = new components::TextBlock(QString(), components::kMutedText);
    qr_status_->setObjectName(QStringLiteral("qr-status"));
    qr_status_row->add(qr_spinner_);
    qr_status_row->add(qr_status_);
    qr_form_->add(qr_status_row);
    refresh_scan_ = new components::Button(components::ButtonLook::Ghost);
    refresh_scan_->setObjectName(QStringLiteral("refresh-scan"));
    refresh_scan_->set_label(qtext(kRefreshQrText));
    QObject::connect(refresh_scan_, &QAbstractButton::clicked, this,
                     [this] { login_.refresh_login_qr(); });
    qr_form_->add(refresh_scan_);
    column->add(qr_form_);

    status_ = components::body_text(QString());
    status_->setObjectName(QStringLiteral("login-status"));
    column->add(status_);
    line_error_ = components::body_text(QString());
    line_error_->setObjectName(QStringLiteral("login-line-error"));
    column->add(line_error_);

    body->add_stretch();
    body->add(column);
    body->add_stretch();
    scroll->setWidget(body);
    add(scroll, true);

    auto* bottom = new Box(BoxStyle{.direction = Qt::Horizontal,
                                    .centre_cross = true,
                                    .gap = rem(0.25),
                                    .padding = QMargins(rem(1), 0, rem(1), 0),
                                    .no_shrink = true,
                                    .fixed_height = rem(2.25),
                                    .text = components::kMutedText});
    bottom->setObjectName(QStringLiteral("login-line-status"));
    bottom->add_stretch();
    stopped_ = new components::TextBlock(qtext(kProbingStoppedText), components::kMutedText);
    stopped_->setObjectName(QStringLiteral("line-probing-stopped"));
    bottom->add(stopped_);
    line_selector_ = new LineSelector(login, services, QStringLiteral("login-endpoint"),
                                      QStringLiteral("refresh-login-lines"), 2);
    bottom->add(line_selector_);
    bottom->add_stretch();
    add(bottom);

    // Top to bottom through the form, the account field first.
    const std::vector<QWidget*> order{
        login.account_input, login.password_input,           login_button_,
        refresh_scan_,       &line_selector_->line_button(), &line_selector_->refresh_button(),
        mode_button_};
    for (std::size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
    login.account_input->setFocus();
    sync();
}

void SignInScreen::sync() {
    const LoginState& login = login_.login;
    const session::SessionModel& session = services_.session_model();
    const bool pending = session.login_pending;
    const bool locked = login_.sign_in_controls_locked();

    mode_button_->set_label(qtext(login.qr_mode ? kQrModeText : kAccountModeText));
    mode_button_->setEnabled(!locked);
    menu_qr_mode_ = login.qr_mode;

    account_form_->setVisible(!login.qr_mode);
    login_.account_input->setEnabled(!locked);
    login_.password_input->setEnabled(!locked);
    login_button_->set_label(qtext(pending ? kSigningInText : kSignInText));
    login_button_->set_loading(pending);
    login_button_->setEnabled(!locked);

    qr_form_->setVisible(login.qr_mode);
    if (login.qr_image) {
        qr_image_->setPixmap(QPixmap::fromImage(*login.qr_image));
    } else {
        qr_image_->clear();
    }
    qr_image_->setVisible(login.qr_image.has_value());
    const bool qr_busy = !login.service_stopped &&
                         (login.qr_status == kQrGeneratingText || login.qr_retries != 0 || pending);
    qr_spinner_->setVisible(qr_busy);
    qr_status_->set_text(QString::fromStdString(login.qr_status));
    refresh_scan_->setEnabled(!locked);

    status_->set_text(QString::fromStdString(session.status_text));
    status_->setVisible(!session.status_text.empty());
    line_error_->set_text(QString::fromStdString(login.line_error.value_or(std::string())));
    line_error_->setVisible(login.line_error.has_value());

    stopped_->setVisible(login.service_stopped);
    line_selector_->setVisible(!login.service_stopped);
    line_selector_->sync();
}

void SignInScreen::open_mode_menu() {
    QMenu* menu = build_login_mode_menu(login_, menu_qr_mode_, mode_button_);
    open_menu_at(*menu, *mode_button_, 0);
}

}  // namespace mirvok::window

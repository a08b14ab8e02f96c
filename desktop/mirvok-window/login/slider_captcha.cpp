#include "mirvok-window/login/slider_captcha.hpp"

#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-window/login/dialog_footer.hpp"
#include "mirvok-window/login/login_texts.hpp"

namespace mirvok::window {

using components::rem;

int slider_captcha_maximum(std::uint32_t width, std::uint32_t piece_width) {
    // Unsigned subtraction would wrap when the piece is the wider.
    if (piece_width >= width) {
        return 0;
    }
    return static_cast<int>(
        std::min<std::uint32_t>(width - piece_width, std::numeric_limits<int>::max()));
}

std::uint16_t slider_captcha_offset(double value) {
    if (!(value > 0)) {
        return 0;
    }
    return static_cast<std::uint16_t>(std::trunc(std::min(value, 65535.0)));
}

PuzzleBox::PuzzleBox(const SliderCaptchaDialogState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("captcha-puzzle"));
    setFixedSize(static_cast<int>(state.width), static_cast<int>(state.height));
}

void PuzzleBox::set_offset(int offset) {
    offset_ = offset;
    update();
}

QRectF PuzzleBox::piece_rect() const {
    return QRectF(offset_, state_.piece_y, state_.piece_width, state_.piece_height);
}

void PuzzleBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    painter.drawImage(QRectF(rect()), state_.background);
    painter.drawImage(piece_rect(), state_.piece);
}

SliderCaptchaDialog::SliderCaptchaDialog(QWidget& parent, SliderCaptchaDialogState state,
                                         Confirm on_confirm)
    : QDialog(&parent), state_(std::move(state)), on_confirm_(std::move(on_confirm)) {
    setObjectName(QStringLiteral("slider-captcha"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(qtext(kCaptchaTitle));
    setFixedWidth(kCaptchaDialogWidth);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(rem(0.5));
    auto* hint = components::body_text(qtext(kCaptchaHint), this);
    hint->setObjectName(QStringLiteral("captcha-hint"));
    column->addWidget(hint, 0, Qt::AlignHCenter);

    puzzle_ = new PuzzleBox(state_, this);
    column->addWidget(puzzle_, 0, Qt::AlignHCenter);

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("captcha-slider"));
    slider_->setAccessibleName(qtext(kCaptchaSliderName));
    slider_->setRange(0, slider_captcha_maximum(static_cast<std::uint32_t>(state_.width),
                                                static_cast<std::uint32_t>(state_.piece_width)));
    slider_->setSingleStep(1);
    slider_->setValue(0);
    column->addWidget(slider_);

    const DialogFooter footer =
        dialog_footer(*this, QStringLiteral("cancel-captcha"), kCaptchaCancelText,
                      QStringLiteral("confirm-captcha"), kCaptchaConfirmText);
    components::Button* cancel = footer.cancel;
    components::Button* confirm = footer.confirm;
    confirm->setEnabled(false);
    column->addLayout(footer.row);

    QObject::connect(slider_, &QSlider::valueChanged, this, [this, confirm](int value) {
        puzzle_->set_offset(value);
        confirm->setEnabled(value != 0);
    });
    QObject::connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    QObject::connect(confirm, &QAbstractButton::clicked, this, [this] {
        const std::uint16_t offset = slider_captcha_offset(slider_->value());
        // Closed first, so that the sign-in it starts sees no dialog over the window.
        Confirm confirm_once = std::move(on_confirm_);
        const std::string line_url = state_.line_url;
        const std::string captcha_id = state_.captcha_id;
        accept();
        if (confirm_once) {
            confirm_once(line_url, captcha_id, offset);
        }
    });
    slider_->setFocus();
}

}  // namespace mirvok::window

#include "mirvok-components/button.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

#include "mirvok-components/icons.hpp"
#include "mirvok-components/spinner.hpp"

namespace mirvok::components {
namespace {

constexpr int kHeight = 32;
constexpr int kPaddingX = 12;
constexpr int kIconGap = 6;
constexpr int kCaretPx = 12;
constexpr int kCaretGap = 4;
constexpr int kChevronDown = 29;

int caret_room(bool caret) {
    return caret ? kCaretGap + kCaretPx : 0;
}

}  // namespace

ButtonColors button_colors(ButtonLook look) {
    switch (look) {
        case ButtonLook::Default:
            return {Role::SecondaryBackground, Role::SecondaryHoverBackground,
                    Role::SecondaryActiveBackground, Role::SecondaryForeground, Role::InputBorder};
        case ButtonLook::Ghost:
            return {std::nullopt, Role::ListHoverBackground, Role::MutedBackground,
                    Role::Foreground, std::nullopt};
        case ButtonLook::Emphasised:
            return {Role::ButtonPrimaryBackground, Role::ButtonPrimaryHoverBackground,
                    Role::ButtonPrimaryActiveBackground, Role::ButtonPrimaryForeground,
                    std::nullopt};
        case ButtonLook::Selected:
            return {Role::AccentBackground, Role::ListActiveBackground, Role::ListActiveBackground,
                    Role::AccentForeground, std::nullopt};
    }
    return {};
}

Button::Button(ButtonLook look, QWidget* parent) : QAbstractButton(parent), look_(look) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setFont(text_font(kBodyText));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    spin_frames_.setInterval(16);
    QObject::connect(&spin_frames_, &QTimer::timeout, this, [this] { update(); });
}

void Button::set_look(ButtonLook look) {
    if (look != look_) {
        look_ = look;
        update();
    }
}

void Button::set_icon(const char* svg, int px) {
    icon_ = svg;
    icon_px_ = px;
    updateGeometry();
    update();
}

void Button::set_label(const QString& label) {
    if (label != text()) {
        setText(label);
        updateGeometry();
    }
}

void Button::set_radius(int radius) {
    radius_ = radius;
    update();
}

void Button::set_caret(bool caret) {
    if (caret != caret_) {
        caret_ = caret;
        updateGeometry();
        update();
    }
}

void Button::set_loading(bool loading) {
    if (loading == loading_) {
        return;
    }
    loading_ = loading;
    if (loading) {
        spin_clock_.start();
        spin_frames_.start();
    } else {
        spin_frames_.stop();
    }
    updateGeometry();
    update();
}

int Button::label_room() const {
    const int slot = icon_ != nullptr || loading_ ? std::max(icon_px_, 16) + kIconGap : 0;
    return std::max(0, width() - 2 * kPaddingX - slot - caret_room(caret_));
}

QString Button::shown_label() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, label_room());
}

QSize Button::sizeHint() const {
    const int slot = icon_ != nullptr || loading_ ? std::max(icon_px_, 16) : 0;
    int width = 2 * kPaddingX + slot + caret_room(caret_);
    if (!text().isEmpty()) {
        width += fontMetrics().horizontalAdvance(text()) + 1 + (slot > 0 ? kIconGap : 0);
    }
    return {width, kHeight};
}

QSize Button::minimumSizeHint() const {
    // A label may shrink to its ellipsis; an icon keeps its room.
    return {2 * kPaddingX + (icon_ != nullptr ? icon_px_ : 0) + caret_room(caret_), kHeight};
}

bool Button::event(QEvent* event) {
    if (event->type() == theme_change_event()) {
        update();
        return true;
    }
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
        hovered_ = event->type() == QEvent::HoverEnter;
        update();
    }
    return QAbstractButton::event(event);
}

bool Button::hitButton(const QPoint& pos) const {
    return !loading_ && QAbstractButton::hitButton(pos);
}

void Button::keyPressEvent(QKeyEvent* event) {
    if (loading_) {
        event->ignore();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void Button::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!isEnabled()) {
        painter.setOpacity(0.5);
    }
    const ButtonColors colors = button_colors(look_);
    const Theme& theme = current_theme();
    std::optional<Role> fill = colors.fill;
    if (isEnabled() && !loading_) {
        if (isDown() && colors.pressed) {
            fill = colors.pressed;
        } else if (hovered_ && colors.hover) {
            fill = colors.hover;
        }
    }
    BoxStyle frame;
    frame.radius = radius_;
    frame.fill = fill;
    if (colors.border) {
        frame.border = colors.border;
        frame.border_width = 1;
    }
    paint_frame(painter, QRectF(rect()), frame, false, false);

    const QColor text_color = theme.color(colors.text);
    const QString shown = shown_label();
    const int slot = icon_ != nullptr || loading_ ? std::max(icon_px_, 16) : 0;
    const int label_width = shown.isEmpty() ? 0 : fontMetrics().horizontalAdvance(shown);
    const int content =
        slot + (slot > 0 && label_width > 0 ? kIconGap : 0) + label_width + caret_room(caret_);
    int x = (width() - content) / 2;
    if (slot > 0) {
        const QRect icon_rect(x, (height() - slot) / 2, slot, slot);
        if (loading_) {
            paint_spinner(painter, QRectF(icon_rect), text_color, spin_clock_.elapsed());
        } else {
            paint_icon(painter, icon_rect, icon_, text_color);
        }
        x += slot + (label_width > 0 ? kIconGap : 0);
    }
    if (label_width > 0) {
        const QFontMetrics metrics = fontMetrics();
        const int line = kBodyText.line_px;
        const int baseline =
            (height() - line) / 2 + (line - metrics.height()) / 2 + metrics.ascent();
        painter.setPen(text_color);
        painter.drawText(QPoint(x, baseline), shown);
        x += label_width;
    }
    if (caret_) {
        const QRect caret_rect(x + kCaretGap, (height() - kCaretPx) / 2, kCaretPx, kCaretPx);
        paint_icon(painter, caret_rect, app_icon_svg(kChevronDown), text_color);
    }
}

}  // namespace mirvok::components

/*
 * Draws a pill-shaped track with a round knob and turns a click into a request; the owner answers
 * through `set_on`, which repaints when the value has changed.
 */
#include "mirvok-components/switch.hpp"

#include <QPainter>

#include "mirvok-components/style.hpp"
#include "mirvok-components/theme.hpp"

namespace mirvok::components {

Switch::Switch(const QString& id, const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(id);
    setToolTip(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (on_toggle) {
            on_toggle(!on_);
        }
    });
}

void Switch::set_on(bool on) {
    if (on_ != on) {
        on_ = on;
        update();
    }
}

QSize Switch::sizeHint() const {
    return {rem(2.25), rem(1.25)};
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = current_theme();
    // Half a pixel in on each side, so the 1 px focus ring on the same outline is not cut off at
    // the widget's edge.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(on_ ? theme.color(Role::PrimaryBackground) : theme.color(Role::InputBorder));
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    // At the 36 × 20 size hint the track is 35 × 19 and the knob 15, so the knob starts at x = 2.5
    // when off and 18.5 when on.
    const qreal x = on_ ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(theme.color(Role::Background));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(theme.color(Role::Ring), 1));
        painter.drawRoundedRect(track, radius, radius);
    }
}

}  // namespace mirvok::components

/*
 * Paints a rounded track and over it either a filled share or a running band. The band's place
 * comes from elapsed time, not from counted frames, so late frames don't slow it. The timer merely
 * asks for repaints; `set_percentage` and the show and hide events decide when it runs.
 */
#include "mirvok-components/progress_bar.hpp"

#include <QEvent>
#include <QPainter>

#include <algorithm>

#include "mirvok-components/style.hpp"
#include "mirvok-components/theme.hpp"

namespace mirvok::components {

namespace {

constexpr int kBandCycleMs = 1200;
constexpr int kBarFrameMs = 33;

}  // namespace

ProgressBar::ProgressBar(const QString& id, const QString& text, QWidget* parent)
    : QWidget(parent) {
    setObjectName(id);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    frames_.setInterval(kBarFrameMs);
    connect(&frames_, &QTimer::timeout, this, [this] { update(); });
}

void ProgressBar::set_percentage(std::optional<float> percentage) {
    indeterminate_ = !percentage.has_value();
    value_ = percentage ? std::clamp(*percentage, 0.0F, 100.0F) : 0.0F;
    // The `isActive` test keeps repeated calls without a percentage from restarting the clock,
    // which would throw the band back to its start. While the bar is hidden, starting is left to
    // the show event.
    if (indeterminate_ && isVisible() && !frames_.isActive()) {
        clock_.start();
        frames_.start();
    } else if (!indeterminate_) {
        frames_.stop();
    }
    update();
}

QSize ProgressBar::sizeHint() const {
    return {rem(10), rem(0.5)};
}

bool ProgressBar::event(QEvent* event) {
    if (event->type() == QEvent::Show && indeterminate_) {
        clock_.start();
        frames_.start();
    } else if (event->type() == QEvent::Hide) {
        frames_.stop();
    }
    return QWidget::event(event);
}

void ProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = current_theme();
    const QRectF track(rect());
    const qreal radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.color(Role::MutedBackground));
    painter.drawRoundedRect(track, radius, radius);
    painter.setBrush(theme.color(Role::PrimaryBackground));
    if (indeterminate_) {
        const qreal band = track.width() / 4;
        const qreal phase =
            static_cast<qreal>(clock_.isValid() ? clock_.elapsed() % kBandCycleMs : 0) /
            kBandCycleMs;
        // The band enters from outside the left end and leaves past the right one. On a track 200
        // wide it is 50 wide, and at 600 ms x = -50 + 0.5 * 250 = 75, the middle.
        const qreal x = track.left() - band + phase * (track.width() + band);
        painter.setClipRect(track);
        painter.drawRoundedRect(QRectF(x, track.top(), band, track.height()), radius, radius);
        return;
    }
    const qreal filled = track.width() * value_ / 100;
    if (filled > 0) {
        painter.drawRoundedRect(QRectF(track.left(), track.top(), filled, track.height()), radius,
                                radius);
    }
}

}  // namespace mirvok::components

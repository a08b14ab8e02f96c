#include "mirvok-components/burst_spinner.hpp"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirvok::components {

namespace {

constexpr double kRiseEnd = 0.2;
constexpr double kRaysEnd = 0.78;
constexpr double kRiseFrom = 23;  // below the centre
constexpr double kRiseLength = 8;
constexpr int kRiseAlpha = 0xAD;
constexpr double kRayInner = 13;
constexpr double kRayLong = 23;
constexpr double kRayShort = 19;
constexpr int kRays = 12;
constexpr int kFrameMs = 16;

QColor white(int alpha) {
    return QColor(255, 255, 255, alpha);
}

}  // namespace

SpinnerClock::time_point spinner_process_start() {
    static const SpinnerClock::time_point start = SpinnerClock::now();
    return start;
}

bool spinners_still() {
    return QGuiApplication::styleHints() != nullptr &&
           QGuiApplication::styleHints()->cursorFlashTime() == 0;
}

SpinnerFrame spinner_frame(double elapsed_seconds, bool still) {
    if (still) {
        return {SpinnerFrame::Kind::Rays, 0, 1.0, kBurstSpinnerStillAlpha};
    }
    const double loops = std::max(elapsed_seconds, 0.0) / kBurstSpinnerLoopSeconds;
    const double t = loops - std::floor(loops);
    if (t < kRiseEnd) {
        return {SpinnerFrame::Kind::Rise, t, 0, kRiseAlpha};
    }
    if (t < kRaysEnd) {
        const double s = (t - kRiseEnd) / (kRaysEnd - kRiseEnd);
        const double scale = 0.12 + 0.88 * (1 - std::pow(1 - s, 3));
        const int alpha =
            static_cast<int>(std::lround(255 * 0.72 * (1 - s) * std::min(12 * s, 1.0)));
        return {SpinnerFrame::Kind::Rays, t, scale, alpha};
    }
    return {SpinnerFrame::Kind::Pause, t, 0, 0};
}

void paint_spinner_frame(QPainter& painter, const QRectF& bounds, const SpinnerFrame& frame) {
    const QPointF centre = bounds.center();
    QPainterPath path;
    int alpha = frame.alpha;
    if (frame.kind == SpinnerFrame::Kind::Rise) {
        const double y1 = centre.y() + kRiseFrom * (1 - frame.phase / kRiseEnd);
        const double y2 = std::min(y1 + kRiseLength, bounds.y() + bounds.height() - 1);
        path.moveTo(centre.x(), y1);
        path.lineTo(centre.x(), y2);
    } else if (frame.kind == SpinnerFrame::Kind::Rays) {
        for (int i = 0; i < kRays; ++i) {
            const double a = i * std::numbers::pi / 6;
            const QPointF unit(std::cos(a), std::sin(a));
            const double outer = i % 2 == 0 ? kRayLong : kRayShort;
            path.moveTo(centre + unit * (kRayInner * frame.scale));
            path.lineTo(centre + unit * (outer * frame.scale));
        }
    }
    if (path.isEmpty() || alpha == 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(white(alpha), kBurstSpinnerStrokePx, Qt::SolidLine, Qt::FlatCap));
    painter.drawPath(path);
    painter.restore();
}

bool SpinnerPart::paint(QPainter& painter, const QRectF& bounds, const QRectF& visible,
                        SpinnerClock::time_point now) const {
    if (!bounds.intersects(visible)) {
        return false;
    }
    const bool still = spinners_still();
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    paint_spinner_frame(painter, bounds, spinner_frame(elapsed, still));
    return !still;
}

BurstSpinner::BurstSpinner(QWidget* parent) : BurstSpinner(spinner_process_start(), parent) {}

BurstSpinner::BurstSpinner(SpinnerClock::time_point start, QWidget* parent)
    : QWidget(parent), part_(start) {
    setFixedSize(kBurstSpinnerSide, kBurstSpinnerSide);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    frames_.setSingleShot(true);
    frames_.setInterval(kFrameMs);
    connect(&frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void BurstSpinner::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (part_.paint(painter, QRectF(rect()), QRectF(event->rect()))) {
        frames_.start();
    } else {
        frames_.stop();
    }
}

void BurstSpinner::hideEvent(QHideEvent* event) {
    frames_.stop();
    QWidget::hideEvent(event);
}

}  // namespace mirvok::components

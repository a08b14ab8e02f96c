/*
 * Lets the user drag a rectangle over a still picture of the monitor and hands it to the crop
 * task. Mouse events drive one optional drag, `drag_`: a press creates it, moves change its end,
 * and a release takes it away again. Painting reads the same drag through `selection_rect`, so the
 * frame on screen and the region that is cropped follow the same clamping. Closing the window
 * without a crop started sends nothing from here; the view's sender just goes away with the view.
 */
#include "mirvok-window/screenshot/selection_overlay.hpp"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "mirvok-window/screenshot/crop_encode.hpp"

namespace mirvok::window {

namespace {

// A narrower or lower selection is taken for a click.
constexpr double kMinimumSelection = 2.0;
constexpr double kHintTop = 24;
constexpr double kHintPaddingX = 16;
constexpr double kHintPaddingY = 8;
constexpr int kHintTextPixels = 14;

// Raising to 0 comes first and limiting to the extent second; a NaN becomes 0, because `std::max`
// keeps its first argument when the comparison fails.
double clamp_edge(double value, double extent) {
    return std::min(extent, std::max(0.0, value));
}

}  // namespace

// The points may come in any order. With a = (300, 50), b = (-20, 400) and a 200 × 300 viewport
// the edges become 0, 200, 50 and 300, so the result starts at (0, 50) and measures 200 × 250.
QRectF selection_rect(QPointF a, QPointF b, QSizeF viewport) {
    const double left = clamp_edge(std::min(a.x(), b.x()), viewport.width());
    const double right = clamp_edge(std::max(a.x(), b.x()), viewport.width());
    const double top = clamp_edge(std::min(a.y(), b.y()), viewport.height());
    const double bottom = clamp_edge(std::max(a.y(), b.y()), viewport.height());
    return QRectF(left, top, right - left, bottom - top);
}

Selection::Selection(QImage capture, core::Sender<ScreenshotResult> sender, QWidget* parent)
    : QWidget(parent), capture_(std::move(capture)), sender_(std::move(sender)) {
    setObjectName(QStringLiteral("screenshot-region"));
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background before painting, so `paintEvent` has to cover every
    // pixel; drawing the capture over the whole view does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// `QRectF` counts its edges as inside, so in a view 1920 wide x = 1920.0 is still over it, and x =
// 1920.5 is not.
bool Selection::over_view(QPointF point) const {
    return QRectF(rect()).contains(point);
}

void Selection::begin(QPointF point) {
    drag_ = std::pair(point, point);
    update();
}

void Selection::extend(QPointF point) {
    if (!drag_) {
        return;
    }
    drag_->second = point;
    update();
}

// The drag is taken out before anything else, so no path leaves one behind. A release without a
// drag, for example after a press outside the view, does nothing.
void Selection::finish(QPointF release) {
    const std::optional<std::pair<QPointF, QPointF>> drag = std::exchange(drag_, std::nullopt);
    if (!drag) {
        return;
    }
    const QSizeF viewport = size();
    const QRectF chosen = selection_rect(drag->first, release, viewport);
    if (chosen.width() < kMinimumSelection || chosen.height() < kMinimumSelection) {
        update();
        return;
    }
    // The task gets its own sender and a share of the capture, so both outlive the window closed
    // in the next step, and the result channel stays open until the task is done.
    start_crop_task(capture_, sender_, chosen, viewport);
    window()->close();
}

void Selection::cancel() {
    drag_.reset();
    update();
}

void Selection::mousePressEvent(QMouseEvent* event) {
    const QPointF point = event->position();
    if (!over_view(point)) {
        return;
    }
    if (event->button() == Qt::LeftButton) {
        begin(point);
    } else if (event->button() == Qt::RightButton) {
        window()->close();
    }
}

// While a button is held Qt keeps sending moves to this widget even outside its area. Those are
// skipped, so the drag's end stays at the last point over the view.
void Selection::mouseMoveEvent(QMouseEvent* event) {
    if (over_view(event->position())) {
        extend(event->position());
    }
}

void Selection::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (over_view(event->position())) {
        finish(event->position());
    } else {
        cancel();
    }
}

void Selection::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        window()->close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Selection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF whole(rect());
    painter.drawImage(whole, capture_);
    if (drag_) {
        const QRectF s = selection_rect(drag_->first, drag_->second, whole.size());
        const double vw = whole.width();
        const double vh = whole.height();
        const double below = s.top() + s.height();
        const double beside = s.left() + s.width();
        // The four bands meet without overlapping, since a translucent colour painted twice would
        // be darker. For a selection at (100, 50) of 200 × 150 in an 800 × 600 view, `below` is
        // 200 and `beside` is 300: bands of 800 × 50, 800 × 400, 100 × 150 and 500 × 150.
        painter.fillRect(QRectF(0, 0, vw, s.top()), kScreenshotDim);
        painter.fillRect(QRectF(0, below, vw, vh - below), kScreenshotDim);
        painter.fillRect(QRectF(0, s.top(), s.left(), s.height()), kScreenshotDim);
        painter.fillRect(QRectF(beside, s.top(), vw - beside, s.height()), kScreenshotDim);
        // The frame's 1 px border lies inside the selection's box.
        painter.fillRect(QRectF(s.left(), s.top(), s.width(), 1), kScreenshotFrame);
        painter.fillRect(QRectF(s.left(), below - 1, s.width(), 1), kScreenshotFrame);
        painter.fillRect(QRectF(s.left(), s.top(), 1, s.height()), kScreenshotFrame);
        painter.fillRect(QRectF(beside - 1, s.top(), 1, s.height()), kScreenshotFrame);
        return;
    }
    painter.fillRect(whole, kScreenshotDim);
    QFont font = this->font();
    font.setPixelSize(kHintTextPixels);
    const QString hint = QString::fromUtf8(kScreenshotHint);
    const QFontMetricsF metrics(font);
    const QSizeF text(metrics.horizontalAdvance(hint), metrics.height());
    QRectF pill(0, kHintTop, text.width() + 2 * kHintPaddingX, text.height() + 2 * kHintPaddingY);
    pill.moveLeft((whole.width() - pill.width()) / 2);
    const double radius = std::min(9999.0, pill.height() / 2);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kScreenshotHintBackground);
    painter.drawRoundedRect(pill, radius, radius);
    painter.setFont(font);
    painter.setPen(QColor(0xFF, 0xFF, 0xFF));
    painter.drawText(pill.adjusted(kHintPaddingX, kHintPaddingY, -kHintPaddingX, -kHintPaddingY),
                     Qt::AlignCenter, hint);
}

expected<OpenedWindow, QString> open_screenshot_window(const WindowSetup& setup, QImage capture,
                                                       core::Sender<ScreenshotResult> sender,
                                                       const WindowCreation& creation) {
    // The builder moves the capture and the sender out of this function's parameters by reference,
    // so it can build one view only and must run before this function returns. The window becomes
    // the view's parent and deletes it.
    return open_secondary_window(setup, creation, [&](QWidget& window) -> QWidget* {
        window.setWindowTitle(QString::fromUtf8(kScreenshotWindowTitle));
        return new Selection(std::move(capture), std::move(sender), &window);
    });
}

}  // namespace mirvok::window

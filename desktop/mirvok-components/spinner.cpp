/*
 * Draws a faint full ring with a quarter arc in the full colour over it, turned by the elapsed
 * time. The widget's clock runs from construction, while its repaint timer runs only between show
 * and hide.
 */
#include "mirvok-components/spinner.hpp"

#include <QEvent>
#include <QPainter>

namespace mirvok::components {

void paint_spinner(QPainter& painter, const QRectF& rect, const QColor& color, qint64 elapsed_ms) {
    const qreal side = std::min(rect.width(), rect.height());
    const qreal pen = std::max<qreal>(1.5, side / 8);
    // The stroke is centred on its path, so the path is inset by half the pen to keep the ring
    // inside the square.
    const QRectF arc(rect.center().x() - side / 2 + pen / 2, rect.center().y() - side / 2 + pen / 2,
                     side - pen, side - pen);
    // Qt counts sixteenths of a degree counter-clockwise, so the minus sign turns the arc
    // clockwise. At 200 ms this is -1440, a quarter turn.
    const int start = -static_cast<int>((elapsed_ms % kSpinnerTurnMs) * 360 * 16 / kSpinnerTurnMs);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor track = color;
    track.setAlphaF(0.25);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(arc);
    painter.setPen(QPen(color, pen, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(arc, start + 90 * 16, 90 * 16);
    painter.restore();
}

Spinner::Spinner(int logical_px, Role color, QWidget* parent)
    : QWidget(parent), px_(logical_px), color_(color) {
    setFixedSize(logical_px, logical_px);
    clock_.start();
    frames_.setInterval(16);
    QObject::connect(&frames_, &QTimer::timeout, this, [this] { update(); });
}

bool Spinner::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
            frames_.start();
            break;
        case QEvent::Hide:
            frames_.stop();
            break;
        default:
            if (event->type() == theme_change_event()) {
                update();
                return true;
            }
            break;
    }
    return QWidget::event(event);
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_spinner(painter, QRectF(rect()), current_theme().color(color_), clock_.elapsed());
}

}  // namespace mirvok::components

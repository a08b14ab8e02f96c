// Small helpers of the widget tests: synthetic mouse input, pictures of widgets, colour checks.
#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <cstdlib>

namespace mirvok::components::test {

inline void send_mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
                       Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void press(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton) {
    send_mouse(w, QEvent::MouseButtonPress, at, b, b);
}
inline void drag_to(QWidget* w, QPoint at) {
    send_mouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
}
inline void release(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton) {
    send_mouse(w, QEvent::MouseButtonRelease, at, b, Qt::NoButton);
}

// The widget as it draws itself, at pixel ratio 1.
inline QImage picture(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

inline bool near(QColor c, QRgb expected, int tolerance = 2) {
    return std::abs(c.red() - qRed(expected)) <= tolerance &&
           std::abs(c.green() - qGreen(expected)) <= tolerance &&
           std::abs(c.blue() - qBlue(expected)) <= tolerance;
}

// Our widgets carry no Q_OBJECT (no moc), so findChild<T> cannot check their type: find by name,
// then check the type.
template <typename T>
T* find(const QWidget* parent, const char* name) {
    return dynamic_cast<T*>(parent->findChild<QWidget*>(QString::fromLatin1(name)));
}

inline QRgb rgb(QColor c) {
    return c.rgb() & 0xFFFFFF;
}

}  // namespace mirvok::components::test

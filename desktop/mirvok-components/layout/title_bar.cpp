/*
 * Creates the icon buttons of a window's own title strip and lets the strip start a system move. A
 * new button goes through the same setter that refreshes it later.
 */
#include "mirvok-components/layout/title_bar.hpp"

#include <QMouseEvent>
#include <QWindow>

#include "mirvok-components/icons.hpp"

namespace mirvok::components {

Button* title_bar_button(const QString& id, const QString& tooltip, int icon, QWidget* parent) {
    auto* button = new Button(ButtonLook::Ghost, parent);
    button->setObjectName(id);
    button->setFixedSize(rem(2.875), rem(2.25));
    button->set_radius(0);
    set_title_bar_button(*button, tooltip, icon);
    return button;
}

void set_title_bar_button(Button& button, const QString& tooltip, int icon) {
    button.setToolTip(tooltip);
    button.setAccessibleName(tooltip);
    // A refresh that brings the same icon leaves the button's icon untouched.
    if (button.icon_svg() != app_icon_svg(icon)) {
        button.set_icon(app_icon_svg(icon), rem(1));
    }
}

DragArea::DragArea(QWidget* parent) : QWidget(parent) {}

void DragArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The handle is null until the window has a native counterpart; the press then gets the
        // default handling, as other mouse buttons do.
        if (QWindow* handle = window()->windowHandle()) {
            handle->startSystemMove();
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

}  // namespace mirvok::components

// Parts of a frameless window's own title strip: the icon buttons at its end and the strip's
// drag area, over which a left press hands the move of the top-level window to the system.
#pragma once

#include <QString>
#include <QWidget>

#include "mirvok-components/button.hpp"

namespace mirvok::components {

// A ghost icon button 2.875 rem wide and 2.25 rem high showing `AppIcon` `icon` at 1 rem; the
// text is both its tooltip and its accessible name.
Button* title_bar_button(const QString& id, const QString& tooltip, int icon,
                         QWidget* parent = nullptr);

// Re-sets a title bar button's tooltip, accessible name and icon (the maximise button follows
// the window state).
void set_title_bar_button(Button& button, const QString& tooltip, int icon);

// The part of a title strip that moves the window: a left press starts the system move of the
// top-level window it is in. Children are laid out by the caller.
class DragArea : public QWidget {
  public:
    explicit DragArea(QWidget* parent = nullptr);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace mirvok::components

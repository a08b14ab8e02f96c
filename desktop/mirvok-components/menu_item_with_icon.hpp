// The message context menu's entry with an icon: an enabled custom entry of a popup menu with no
// action of its own (the menu connects its `triggered`). Its row centres its items vertically, is
// at least 36 px high, 0.5 rem padded left and right, 0.75 rem between the `MenuIcon` (1.125 rem)
// and the label (13 px, 18 px lines, weight 400).
#pragma once

#include <QString>

class QObject;
class QWidget;
class QWidgetAction;

namespace mirvok::components {

inline constexpr double kMenuItemIconRem = 1.125;
inline constexpr int kMenuItemMinHeight = 36;

// The entry's row, drawn anew for each showing of the menu.
QWidget* render_menu_item_with_icon(const QString& label, int icon, QWidget* parent);
QWidgetAction* menu_item_with_icon(const QString& label, int icon, QObject* parent);

}  // namespace mirvok::components

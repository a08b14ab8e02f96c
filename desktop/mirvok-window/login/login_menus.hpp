// The sign-in screen's two popups, built anew at each open from the state the last sync showed:
// the sign-in mode menu and the server-line menu (one checkable item per line, the selected one
// checked; "自定义线路…" at the end of the sign-in screen's menu while signed out, else the inert
// "当前仅配置了一条线路" when there is one line). Items act on the sign-in feature while it lives,
// so an item chosen after the window's record was rebuilt does nothing.
//
// `open_menu_at` shows a menu with `popup()` with the given corner attached to the button:
// 0 top-left (below the button, left edges aligned), 1 top-right (below, right edges aligned),
// 2 bottom-left (above, left edges aligned), 3 bottom-right (above, right edges aligned).
#pragma once

#include <QMenu>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstddef>
#include <string>
#include <vector>

#include "mirvok-window/login/login_state.hpp"

namespace mirvok::window {

class LoginFeature;

// What the server-line menu shows.
struct LineMenuState {
    std::vector<std::string> labels;
    std::vector<LineProbeState> probes;
    std::size_t selected = 0;
    bool signed_out = true;
};

QMenu* build_login_mode_menu(LoginFeature& login, bool qr_mode, QWidget* parent);
QMenu* build_server_line_menu(LoginFeature& login, const LineMenuState& state,
                              const QString& line_button_id, QWidget* parent);

// The menu's top-left point for a button's global rectangle.
QPoint menu_position(const QRect& button, QSize menu, int anchor);
// Pops the menu up at the anchor; it deletes itself once closed.
void open_menu_at(QMenu& menu, QWidget& button, int anchor);

}  // namespace mirvok::window

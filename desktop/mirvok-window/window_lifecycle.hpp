// Bringing a top-level window back in front of the user: a minimised window is shown normal, a
// hidden one is shown; then it is raised and activated. (Quitting, hiding to the tray and the
// close decision are `ChatWindow` operations, window_lifecycle.cpp.)
#pragma once

#include <string_view>

class QWidget;

namespace mirvok::window {

inline constexpr std::string_view kDraftsNotSavedPrefix = "未能保存草稿，应用仍在运行：";

void bring_window_to_front(QWidget& window);

}  // namespace mirvok::window

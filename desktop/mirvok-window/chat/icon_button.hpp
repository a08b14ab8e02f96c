// The square icon buttons of the chat panes' headers and the composer: one app icon on a
// `size_rem` square, named `id`, with `tip` as tooltip and accessible name (none when empty).
#pragma once

#include <string_view>

#include "mirvok-components/button.hpp"

namespace mirvok::window {

components::Button* icon_button(const char* id, int icon, double icon_rem, double size_rem,
                                components::ButtonLook look, std::string_view tip, QWidget* parent);

// A pane header's button: a ghost 2.25 rem square with a 1.125 rem icon.
inline components::Button* header_icon_button(const char* id, int icon, std::string_view tip,
                                              QWidget* parent) {
    return icon_button(id, icon, 1.125, 2.25, components::ButtonLook::Ghost, tip, parent);
}

// The button's tooltip and accessible name.
void set_button_tip(QWidget& button, std::string_view tip);

}  // namespace mirvok::window

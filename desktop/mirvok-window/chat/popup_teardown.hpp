// The closing of a popup over the window: its panel is hidden first, so that the keyboard focus
// (a chosen row's name, a pressed button) leaves the panel while it is whole; a focus change
// during the panel's teardown would reach the backdrop's filter on the window with the panel
// half destroyed. UI thread.
#pragma once

#include "mirvok-components/layout/popup.hpp"

namespace mirvok::window {

inline void delete_popup(components::PopupBackdrop* backdrop) {
    if (backdrop == nullptr) {
        return;
    }
    if (components::FloatingPanel* panel = backdrop->panel()) {
        panel->hide();
    }
    delete backdrop;
}

}  // namespace mirvok::window

/*
 * Compares the unread total with what the icon last showed and calls only the setters whose value
 * changed. Going from 3 to 5 sets the tooltip alone; going from 0 to 2 sets item, picture and
 * tooltip.
 */
#include "mirvok-app/tray/tray_state.hpp"

#include "mirvok-app/tray/tray_images.hpp"

namespace mirvok::app {

TrayState initial_tray_state(std::shared_ptr<TrayIconPort> port, std::uint64_t unread_total) {
    const bool has_unread = unread_total != 0;
    port->set_unread_item_enabled(has_unread);
    port->set_unread_icon(has_unread);
    port->set_tooltip(tray_tooltip_for(unread_total));
    return TrayState{std::move(port), unread_total, has_unread, has_unread};
}

void refresh_tray(TrayState& state, std::uint64_t unread_total) {
    const bool has_unread = unread_total != 0;
    // The item's setter reports no result, so its new value is recorded at once.
    if (has_unread != state.unread_item_enabled) {
        state.unread_item_enabled = has_unread;
        state.port->set_unread_item_enabled(has_unread);
    }
    if (has_unread != state.unread_icon_shown && state.port->set_unread_icon(has_unread)) {
        state.unread_icon_shown = has_unread;
    }
    if (unread_total != state.last_tooltip_count &&
        state.port->set_tooltip(tray_tooltip_for(unread_total))) {
        state.last_tooltip_count = unread_total;
    }
}

// Leaves `TrayState` untouched, so a later refresh still compares against the count it recorded
// itself.
bool tray_tooltip_text(TrayIconPort& port, std::uint64_t unread_total) {
    return port.set_tooltip(tray_tooltip_for(unread_total));
}

}  // namespace mirvok::app

/*
 * Applies the light or dark mode to the kit and the palette, and picks a message bubble's colour
 * pair by mode and sender.
 */
#include "mirvok-components/appearance.hpp"

#include "mirvok-components/theme.hpp"

namespace mirvok::components {

void apply_appearance(bool dark) {
    set_kit_theme_mode(dark);
    apply_theme_palette(dark);
}

BubbleColors message_bubble_color(bool dark, bool own) {
    // `fromRgb` ignores the alpha byte, so these six-digit values come out opaque.
    const auto rgb = [](QRgb value) { return QColor::fromRgb(value); };
    if (dark) {
        return own ? BubbleColors{rgb(0x2B493D), rgb(0xE6F5EF)}
                   : BubbleColors{rgb(0x233242), rgb(0xE8EEF4)};
    }
    return own ? BubbleColors{rgb(0xDFF1CC), rgb(0x17251C)}
               : BubbleColors{rgb(0xFFFFFF), rgb(0x172235)};
}

}  // namespace mirvok::components

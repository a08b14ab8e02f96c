// The switch between the light and the dark appearance, and the message bubble colours.
#pragma once

#include <QColor>

namespace mirvok::components {

// Sets the theme mode first, then writes the program palette over it.
void apply_appearance(bool dark);

struct BubbleColors {
    QColor background;
    QColor text;
};

// The bubble background and text colour of an own or another user's message in a mode.
BubbleColors message_bubble_color(bool dark, bool own);

}  // namespace mirvok::components

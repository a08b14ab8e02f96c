// A section of the contacts directory under a divider: a column that may shrink to 0 wide, 0.5
// rem between its children, 0.75 rem above them and a 1 px top border in the theme's border
// colour (no other border).
#pragma once

#include "mirvok-components/style.hpp"

namespace mirvok::components {

inline constexpr BoxStyle kDividedSection{
    .gap = rem(0.5),
    .padding = QMargins(0, rem(0.75), 0, 0),
    .border_width = 1,
    .border_edges = kTop,
    .border = Role::Border,
    .min_width = 0,
};

Box* divided_section(QWidget* parent = nullptr);

}  // namespace mirvok::components

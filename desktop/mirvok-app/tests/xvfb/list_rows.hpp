// Where the conversation list's rows lie in the main window as the screen tests size it: rows
// 62 px high, the third one's middle 281 px down the window.
#pragma once

#include <cstddef>

namespace mirvok::app::test {

inline constexpr int kListRowHeight = 62;

// The vertical middle of list row `index` (from 0), in window pixels.
constexpr int list_row_middle(std::size_t index) {
    return 281 + kListRowHeight * (static_cast<int>(index) - 2);
}

}  // namespace mirvok::app::test

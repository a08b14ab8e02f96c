// The column widths of a bot table at zoom 1: one per column of the widest row (one when there
// are no rows, none when every row is empty), each at least 88 px and widened to every non-empty
// cell's one-line width in the program font (weight 600 for headers) rounded up plus 20 px, its
// line breaks read as spaces. Each cell is shaped once per call: call it when a table opens or
// changes, not per frame.
#pragma once

#include <span>
#include <vector>

#include "mirvok/message_detail.hpp"

namespace mirvok::components {

inline constexpr float kTableColumnMinPx = 88;
inline constexpr float kTableCellPaddingPx = 20;

std::vector<float> measure_table_text(std::span<const TableRow> rows, float font_size_px);

}  // namespace mirvok::components

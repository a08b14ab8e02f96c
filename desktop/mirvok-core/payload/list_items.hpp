// Single elements of the lists that payloads carry: a forwarded message, a keyboard row, a table
// row and its cells.
//
// Forwarded messages are read leniently (every element yields an item; missing parts take
// defaults). Keyboard and table rows are read strictly: none means the element rejects the whole
// keyboard or table.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "mirvok/json_text.hpp"
#include "mirvok/message_detail.hpp"

namespace mirvok::core::payload {

// Display names of a merged forward's senders, by user id.
using ForwardSenderMap = std::unordered_map<std::string, std::string>;
// Button ids met so far in one keyboard.
using SeenButtonIds = std::unordered_set<std::string>;

ForwardItem read_forward_item(const JsonValue& element, const ForwardSenderMap& senders);

// The kept buttons of one row (possibly none), or none when the row rejects the keyboard.
std::optional<ButtonRow> read_keyboard_row(const JsonValue& row, SeenButtonIds& seen);

std::optional<TableRow> read_table_row(const JsonValue& row);
std::optional<BotTableCell> read_table_cell(const JsonValue& cell);

}  // namespace mirvok::core::payload

// The entry points through which the desktop program reads JSON texts into value trees.
//
// A text is read whole: one value, white space (space, tab, line feed, carriage return) around
// it and nothing else; at most 127 levels of arrays and objects nest; object members keep the
// order in which they were read (a repeated key keeps its first place and its last value).
// Numbers stay apart as unsigned, signed and floating point. Nothing here throws: failures come
// back as a `JsonError` whose text ends with the line and column where the reading stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include "std_compat/expected.hpp"

#include <nlohmann/json.hpp>

namespace mirvok {

using JsonValue = nlohmann::ordered_json;

struct JsonError {
    std::string message;
    bool operator==(const JsonError&) const = default;
};

// The budget of nesting levels; entering a level when one unit is left fails.
inline constexpr int kJsonNestingBudget = 128;

expected<JsonValue, JsonError> parse_json_bytes(std::span<const std::uint8_t> bytes);
expected<JsonValue, JsonError> parse_json_str(std::string_view text);

// " at line L column C" for the character at `offset` (lines and columns counted from 1).
std::string json_position_suffix(std::string_view text, std::size_t offset);

}  // namespace mirvok

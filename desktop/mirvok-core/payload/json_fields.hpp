// Lenient readers of payload members: a member that is absent, or of another JSON kind than the
// one asked for, reads as the empty value. Member lookups on a value that is not an object find
// nothing. None of them fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mirvok/json_text.hpp"
#include "mirvok/message_detail.hpp"

namespace mirvok::core::payload {

// The member at `key`, or null when `value` is no object or has no such member.
const JsonValue* json_member(const JsonValue& value, std::string_view key);
// The member at `key`, or a null value.
const JsonValue& json_member_or_null(const JsonValue& value, std::string_view key);

// A non-negative integer (not a fraction); none otherwise.
std::optional<std::uint64_t> json_as_u64(const JsonValue& value);
// An integer (not a fraction) that fits a signed 64-bit value; none otherwise.
std::optional<std::int64_t> json_as_i64(const JsonValue& value);
// The text of a string value; none otherwise.
std::optional<std::string_view> json_as_string(const JsonValue& value);

std::string json_string_field(const JsonValue& value, std::string_view key);
std::string json_string_truncated(const JsonValue& value, std::string_view key,
                                  std::size_t max_chars);
std::uint64_t json_u64_field(const JsonValue& value, std::string_view key);
std::span<const JsonValue> json_array_field(const JsonValue& value, std::string_view key);

// Bot table rows from the array at `key`: 1 to `max_rows` rows, each accepted by
// `read_table_row`; none otherwise.
std::optional<TableRows> json_array_bounded(const JsonValue& value, std::string_view key,
                                            std::size_t max_rows);

}  // namespace mirvok::core::payload

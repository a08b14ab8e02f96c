// UTF-8 text helpers that count, cut and trim by Unicode scalar values.
//
// Lengths here are in characters (scalar values), never bytes; a cut never splits a character.
// Inputs are expected to be valid UTF-8 (everything the JSON reader hands out is); on other input
// the helpers stay memory-safe and treat each stray byte as a character of its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mirvok::utf8 {

// Decodes the scalar value that starts at `pos` and advances `pos` past it; none (and `pos`
// unchanged) when the bytes there are not a well-formed UTF-8 sequence.
std::optional<char32_t> decode(std::string_view text, std::size_t& pos);

// The length in bytes of the longest well-formed start of the text: its size when all of it is
// UTF-8. The same rules as `decode`, read a whole string at a time.
std::size_t valid_prefix(std::string_view text);

// Appends the UTF-8 form of a scalar value.
void append(std::string& out, char32_t scalar);

// Number of characters.
std::size_t count(std::string_view text);

// The first `max_chars` characters.
std::string_view cut(std::string_view text, std::size_t max_chars);

// Whether the scalar value has the Unicode White_Space property.
bool is_white_space(char32_t scalar);

// The text without Unicode white space at either end.
std::string_view trim(std::string_view text);

// Whether the text holds nothing but Unicode white space.
inline bool is_blank(std::string_view text) {
    return trim(text).empty();
}

// The text with every ill-formed sequence replaced by U+FFFD.
std::string sanitize(std::string_view text);

}  // namespace mirvok::utf8

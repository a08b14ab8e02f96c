// The check that turns stored bytes into text: nothing for valid UTF-8, else the text of the
// error naming where the valid prefix ends. Inline, since readers check every text column of
// every row and nearly all of them are valid.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "mirvok/utf8.hpp"

namespace mirvok::core::cache {

// The error text for bytes that are valid UTF-8 up to `valid` only.
std::string utf8_error_at(std::size_t valid);

inline std::optional<std::string> utf8_error_text(std::string_view bytes) {
    const std::size_t valid = utf8::valid_prefix(bytes);
    if (valid == bytes.size()) {
        return std::nullopt;
    }
    return utf8_error_at(valid);
}

}  // namespace mirvok::core::cache

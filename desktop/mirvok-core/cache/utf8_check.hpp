// The check that turns stored bytes into text: nothing for valid UTF-8, else the text of the
// error naming where the valid prefix ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirvok::core::cache {

std::optional<std::string> utf8_error_text(std::string_view bytes);

}  // namespace mirvok::core::cache

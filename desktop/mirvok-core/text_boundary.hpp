// The texts that cross into and out of the two libraries. In: an owned NUL-terminated copy
// (`c_str()` of the result), refused with "输入包含无效字符" when the text holds a NUL. Out: an
// owned copy of the bytes up to the NUL, invalid UTF-8 replaced by U+FFFD, null read as empty.
#pragma once

#include <string>
#include <string_view>

#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kInvalidInputText = "输入包含无效字符";

expected<std::string, std::string> to_c_string(std::string_view text);

std::string string_from_c_string(const char* text);

}  // namespace mirvok::core

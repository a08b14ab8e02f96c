// SHA-256 digests written as 64 lowercase hexadecimal digits.
#pragma once

#include <string>
#include <string_view>

namespace mirvok::core {

std::string sha256_hex(std::string_view bytes);

}  // namespace mirvok::core

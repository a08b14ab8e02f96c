// Standard Base64 (with padding, no line breaks), lowercase hexadecimal and MD5, over mbed TLS.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "proto/byte_io.hpp"

namespace qv::proto {

std::string base64_encode(ByteView bytes);
std::string base64_encode(std::string_view bytes);
// Empty when the text is not Base64.
std::optional<std::string> base64_decode(std::string_view text);

std::string to_hex(ByteView bytes);
std::string md5_hex(std::string_view bytes);

inline ByteView as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace qv::proto

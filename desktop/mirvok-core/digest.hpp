// SHA-256 digests, as 32 raw bytes or written as 64 lowercase hexadecimal digits; SHA-512 written
// as 128; and any bytes written as lowercase hexadecimal digits, two a byte.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mirvok::core {

std::array<std::uint8_t, 32> sha256(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);
std::string sha512_hex(std::string_view bytes);

std::string lower_hex(std::span<const std::uint8_t> bytes);

}  // namespace mirvok::core

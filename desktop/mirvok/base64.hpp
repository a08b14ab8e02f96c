// Strict standard Base64 (RFC 4648 alphabet) decoding: the length must be a multiple of four,
// padding only at the end and canonical (the unused bits of the last group are zero).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace mirvok {

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// The same alphabet without padding: no "=" anywhere, a length that leaves no lone digit, and
// canonical unused bits in the last group.
std::optional<std::vector<std::uint8_t>> base64_decode_unpadded(std::string_view text);

}  // namespace mirvok

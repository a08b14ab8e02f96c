#include "mirvok-core/digest.hpp"

#include <openssl/sha.h>

namespace mirvok::core {

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
    static_assert(SHA256_DIGEST_LENGTH == 32);
    std::array<std::uint8_t, 32> digest;
    ::SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return digest;
}

std::string sha256_hex(std::string_view bytes) {
    return lower_hex(sha256(bytes));
}

std::string sha512_hex(std::string_view bytes) {
    std::array<std::uint8_t, SHA512_DIGEST_LENGTH> digest;
    ::SHA512(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return lower_hex(digest);
}

std::string lower_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0f];
    }
    return text;
}

}  // namespace mirvok::core

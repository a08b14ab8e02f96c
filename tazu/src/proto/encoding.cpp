#include "proto/encoding.hpp"

#include <mbedtls/base64.h>
#include <mbedtls/md5.h>

#include <array>

namespace qv::proto {

std::string base64_encode(ByteView bytes) {
    // mbed TLS writes a terminating NUL after the text.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    std::size_t written = 0;
    mbedtls_base64_encode(reinterpret_cast<unsigned char*>(text.data()), text.size(), &written,
                          bytes.data(), bytes.size());
    text.resize(written);
    return text;
}

std::string base64_encode(std::string_view bytes) {
    return base64_encode(as_bytes(bytes));
}

std::optional<std::string> base64_decode(std::string_view text) {
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    std::size_t written = 0;
    const int rc = mbedtls_base64_decode(
        reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), &written,
        reinterpret_cast<const unsigned char*>(text.data()), text.size());
    if (rc != 0) {
        return std::nullopt;
    }
    bytes.resize(written);
    return bytes;
}

std::string to_hex(ByteView bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0x0F]);
    }
    return text;
}

std::string md5_hex(std::string_view bytes) {
    std::array<std::uint8_t, 16> digest{};
    mbedtls_md5_ret(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    digest.data());
    return to_hex(digest);
}

}  // namespace qv::proto

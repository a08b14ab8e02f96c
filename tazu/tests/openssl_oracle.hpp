// Independent computations through OpenSSL, against which the codec's cryptography is checked.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::oracle {

using Key32 = std::array<std::uint8_t, 32>;

// AES-128-CBC over `data` with a 16-byte key and IV; PKCS#7 padding when `pad` is set, else
// `data` must be whole blocks.
std::string aes128_cbc_encrypt(std::string_view data, std::string_view key16, std::string_view iv16,
                               bool pad);
std::string base64(std::string_view bytes);
std::string md5_hex(std::string_view bytes);
Key32 x25519(const Key32& scalar, const Key32& u);

std::string from_hex(std::string_view hex);
Key32 key_from_hex(std::string_view hex);

}  // namespace qv::oracle

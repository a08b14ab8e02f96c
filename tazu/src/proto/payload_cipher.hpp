// AES-128-CBC payload encryption of one connection, carried as standard Base64 text.
//
// The key is the first 16 bytes of the session key text, the IV the first 16 bytes of the
// service's IV text, each padded with zero bytes when shorter. Every call starts from that IV.
// Padding is PKCS#7 on the way out; on the way in only the last byte is checked (1 to 16).
#pragma once

#include <string>
#include <string_view>

namespace qv::proto {

struct DecryptResult {
    std::string plain;
    bool ok = false;
};

std::string encrypt_payload(std::string_view plain, std::string_view session_key,
                            std::string_view session_iv);
DecryptResult decrypt_payload(std::string_view base64_text, std::string_view session_key,
                              std::string_view session_iv);

}  // namespace qv::proto

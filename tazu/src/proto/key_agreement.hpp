// Per-attempt X25519 key pair and the session key agreed with the service's public key.
//
// The session key is the first 16 hex characters of MD5(Base64(shared secret)); its 16 ASCII
// bytes are the AES-128 key. A server key that is not Base64 of at least 32 bytes, or one that
// gives the all-zero shared secret (a low-order point, which would make the key public), fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "proto/x25519.hpp"

namespace qv::proto {

struct KeyPair {
    X25519Key private_key{};  // as drawn; clamped only inside x25519
    X25519Key public_key{};
};

// Throws std::runtime_error("drbg seed failed") when the generator cannot be seeded.
KeyPair generate_x25519_keypair();

std::string encode_public_key(const X25519Key& key);  // 44 Base64 characters
// The first 32 bytes of the decoded text; nothing when it is not Base64 or shorter than 32 bytes.
std::optional<X25519Key> decode_public_key(std::string_view text);

std::string derive_session_key(const X25519Key& shared_secret);

// decode_public_key, x25519 and derive_session_key in one step, refusing an all-zero secret.
std::optional<std::string> agree_session_key(const X25519Key& private_key,
                                             std::string_view server_key);

}  // namespace qv::proto

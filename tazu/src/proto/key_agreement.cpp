#include "proto/key_agreement.hpp"

#include <algorithm>

#include "proto/encoding.hpp"
#include "proto/random.hpp"

namespace qv::proto {

namespace {

constexpr std::string_view kKeyPersonalization = "tazu-keys";  // 9 bytes

bool is_all_zero(const X25519Key& key) {
    std::uint8_t any = 0;
    for (const std::uint8_t b : key) {
        any |= b;
    }
    return any == 0;
}

}  // namespace

KeyPair generate_x25519_keypair() {
    KeyPair pair;
    random_fill(pair.private_key, kKeyPersonalization);
    pair.public_key = x25519_base(pair.private_key);
    return pair;
}

std::string encode_public_key(const X25519Key& key) {
    return base64_encode(ByteView(key));
}

std::optional<X25519Key> decode_public_key(std::string_view text) {
    const std::optional<std::string> bytes = base64_decode(text);
    if (!bytes || bytes->size() < 32) {
        return std::nullopt;
    }
    X25519Key key{};
    std::copy_n(bytes->begin(), key.size(), key.begin());
    return key;
}

std::string derive_session_key(const X25519Key& shared_secret) {
    return md5_hex(base64_encode(ByteView(shared_secret))).substr(0, 16);
}

std::optional<std::string> agree_session_key(const X25519Key& private_key,
                                             std::string_view server_key) {
    const std::optional<X25519Key> server_public = decode_public_key(server_key);
    if (!server_public) {
        return std::nullopt;
    }
    const X25519Key shared = x25519(private_key, *server_public);
    if (is_all_zero(shared)) {
        return std::nullopt;
    }
    return derive_session_key(shared);
}

}  // namespace qv::proto

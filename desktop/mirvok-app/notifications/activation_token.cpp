/*
 * Derives a notice's activation token by hashing its user id, conversation id and kind with
 * SipHash-1-3 under the notice's keys. The same fields and keys give the same token each time, so
 * it can be computed again instead of stored.
 */
#include "mirvok-app/notifications/activation_token.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <vector>

namespace mirvok::app {
namespace {

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
    void compress(std::uint64_t word) {
        v3 ^= word;
        round();  // one compression round
        v0 ^= word;
    }
};

// The first byte is the lowest: 01 02 gives 0x0201. The count must not exceed 8, and 0 gives 0.
std::uint64_t little_endian_word(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i) {
        word |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    }
    return word;
}

}  // namespace

std::uint64_t siphash_1_3(std::uint64_t key0, std::uint64_t key1,
                          std::span<const std::uint8_t> bytes) {
    SipState s{key0 ^ 0x736f6d6570736575ULL, key1 ^ 0x646f72616e646f6dULL,
               key0 ^ 0x6c7967656e657261ULL, key1 ^ 0x7465646279746573ULL};
    const std::size_t whole = bytes.size() / 8 * 8;
    for (std::size_t at = 0; at < whole; at += 8) {
        s.compress(little_endian_word(bytes.data() + at, 8));
    }
    // This last word is added even when no bytes remain. For 10 bytes it holds the final two, with
    // the length 10 in its top byte.
    s.compress(little_endian_word(bytes.data() + whole, bytes.size() - whole) |
               (static_cast<std::uint64_t>(bytes.size() & 0xFF) << 56));
    s.v2 ^= 0xFF;
    for (int i = 0; i < 3; ++i) {  // three finalisation rounds
        s.round();
    }
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::string activation_token(const window::NewMessageNotice& notice) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(notice.user_id.size() + notice.conversation_id.size() + 3);
    bytes.insert(bytes.end(), notice.user_id.begin(), notice.user_id.end());
    // 0xFF cannot occur in UTF-8 text, so it keeps the ids "ab", "c" apart from "a", "bc".
    bytes.push_back(0xFF);
    bytes.insert(bytes.end(), notice.conversation_id.begin(), notice.conversation_id.end());
    bytes.push_back(0xFF);
    bytes.push_back(notice.kind);
    const window::NotificationToken keys =
        notice.token ? *notice.token : window::NotificationToken{};
    // Padding with zeros keeps small hashes at the 16 digits that the check below demands.
    return fmt::format("{:016x}", siphash_1_3(keys.key0, keys.key1, bytes));
}

// Looks at the form alone. Upper-case digits pass too, although activation_token writes lower
// case.
bool well_formed_activation_token(std::string_view text) {
    return text.size() == 16 && std::ranges::all_of(text, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

}  // namespace mirvok::app

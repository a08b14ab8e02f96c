/*
 * Decodes Base64 text into bytes through a 256-entry lookup table built at compile time.
 * base64_decode walks the text in groups of four digits, packs each into 24 bits and emits one to
 * three bytes. The unpadded form checks its own rules, restores the padding and hands over to the
 * padded decoder, so both share one test for canonical endings. Any failure yields no value and
 * drops the bytes decoded so far.
 */
#include "mirvok/base64.hpp"

#include <array>
#include <string>

namespace mirvok {

namespace {

constexpr std::array<std::int8_t, 256> make_table() {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        // Entries not set here keep -1, which is how the decoder recognises a foreign character,
        // '=' included.
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}

constexpr auto kTable = make_table();

}  // namespace

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        // Reading the second-last character is in bounds: a non-empty text that passed the length
        // test has at least four.
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const std::size_t digits = last ? 4 - padding : 4;
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            std::int8_t v = 0;
            if (j < digits) {
                v = kTable[static_cast<unsigned char>(text[i + j])];
                if (v < 0) {
                    return std::nullopt;
                }
            }
            // Padding positions shift in as zeros, so a short last group lines up like a full one.
            group = (group << 6) | static_cast<std::uint32_t>(v);
        }
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        if (digits == 2) {
            // Two digits carry 12 bits, of which the byte takes 8. "QQ==" packs to 0x410000 and
            // gives 0x41; "QR==" packs to 0x411000 and is refused.
            if ((group & 0xFFFF) != 0) {
                return std::nullopt;
            }
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(group >> 8));
        if (digits == 3) {
            // Three digits carry 18 bits for two bytes. "QUI=" packs to 0x414200 and passes,
            // "QUJ=" to 0x414240 and fails.
            if ((group & 0xFF) != 0) {
                return std::nullopt;
            }
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(group));
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode_unpadded(std::string_view text) {
    if (text.size() % 4 == 1 || text.find('=') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string padded(text);
    // Remainders 2 and 3 get two and one '='; the outer modulo turns 4 into 0 for a complete text.
    padded.append((4 - text.size() % 4) % 4, '=');
    return base64_decode(padded);
}

}  // namespace mirvok

#include "mirvok/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace mirvok::utf8 {

std::optional<char32_t> decode(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const std::size_t n = text.size() - pos;
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    std::size_t len = 0;
    char32_t value = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, value = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, value = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, value = b0 & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    if (n < len) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            return std::nullopt;
        }
        value = (value << 6) | (b & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    pos += len;
    return value;
}

std::size_t valid_prefix(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const auto continues = [&](std::size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
    // The second byte's range excludes overlong forms, surrogates and values above U+10FFFF.
    const auto second_in = [&](std::size_t i, unsigned char lo, unsigned char hi) {
        return i < n && p[i] >= lo && p[i] <= hi;
    };
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII, eight bytes at a time.
        for (std::uint64_t word = 0; i + 8 <= n; i += 8) {
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ULL) != 0) {
                break;
            }
        }
        if (i == n) {
            break;
        }
        const unsigned char b0 = p[i];
        if (b0 < 0x80) {
            ++i;
        } else if (b0 >= 0xC2 && b0 <= 0xDF && continues(i + 1)) {
            i += 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF &&
                   second_in(i + 1, b0 == 0xE0 ? 0xA0 : 0x80, b0 == 0xED ? 0x9F : 0xBF) &&
                   continues(i + 2)) {
            i += 3;
        } else if (b0 >= 0xF0 && b0 <= 0xF4 &&
                   second_in(i + 1, b0 == 0xF0 ? 0x90 : 0x80, b0 == 0xF4 ? 0x8F : 0xBF) &&
                   continues(i + 2) && continues(i + 3)) {
            i += 4;
        } else {
            return i;
        }
    }
    return n;
}

void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

// Steps over one character: a well-formed sequence, or else a single stray byte.
std::size_t next(std::string_view text, std::size_t pos) {
    std::size_t p = pos;
    return decode(text, p) ? p : pos + 1;
}

}  // namespace

std::size_t count(std::string_view text) {
    std::size_t chars = 0;
    for (std::size_t pos = 0; pos < text.size(); pos = next(text, pos)) {
        ++chars;
    }
    return chars;
}

std::string_view cut(std::string_view text, std::size_t max_chars) {
    std::size_t pos = 0;
    for (std::size_t chars = 0; pos < text.size() && chars < max_chars; ++chars) {
        pos = next(text, pos);
    }
    return text.substr(0, pos);
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t p = begin;
        const auto c = decode(text, p);
        if (!c || !is_white_space(*c)) {
            break;
        }
        begin = p;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Find the start of the last character before `end`.
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 &&
               (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        std::size_t p = start;
        const auto c = decode(text, p);
        if (!c || p != end || !is_white_space(*c)) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string sanitize(std::string_view text) {
    // Whole well-formed runs are found by `valid_prefix` and copied in one piece; the byte that
    // ends a run is the one `decode` refuses, replaced on its own.
    std::size_t valid = valid_prefix(text);
    if (valid == text.size()) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size() + 2);
    while (true) {
        out.append(text.substr(0, valid));
        if (valid == text.size()) {
            return out;
        }
        append(out, 0xFFFD);
        text.remove_prefix(valid + 1);
        valid = valid_prefix(text);
    }
}

}  // namespace mirvok::utf8

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "mirvok/ascii.hpp"
#include "mirvok/base64.hpp"
#include "mirvok/decimal_text.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok {
namespace {

// Header names and the like: only the ASCII letters fold, bytes above them never.
TEST(Ascii, EqualButForTheCaseOfItsLetters) {
    struct Case {
        std::string_view a;
        std::string_view b;
        bool equal;
    };
    const Case cases[] = {
        {"Location", "location", true},
        {"CONTENT-LENGTH", "content-length", true},
        {"Location", "Locatio", false},
        {"location ", "location", false},
        {"[@`{", "{`@[", false},          // the neighbours of the letters stay apart
        {"\xC4", "\xE4", false},          // Latin-1's Ä and ä
        {"\xC3\x84", "\xC3\xA4", false},  // UTF-8's
        {"", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(equals_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
}

TEST(Utf8, CountsAndCutsByScalarValues) {
    const std::string text = "a你😀b";  // 1 + 3 + 4 + 1 bytes
    EXPECT_EQ(utf8::count(text), 4u);
    EXPECT_EQ(utf8::cut(text, 0), "");
    EXPECT_EQ(utf8::cut(text, 2), "a你");
    EXPECT_EQ(utf8::cut(text, 3), "a你😀");
    EXPECT_EQ(utf8::cut(text, 10), text);
    // Stray bytes count one each and are never split further.
    EXPECT_EQ(utf8::count("\xE4\xBD"), 2u);
    EXPECT_EQ(utf8::cut("\xE4\xBDx", 1), "\xE4");
}

TEST(Utf8, TrimsTheUnicodeWhiteSpaceSet) {
    EXPECT_EQ(utf8::trim("\u3000\u00A0 \t\n x y\u2029\u0085\u202F"), "x y");
    EXPECT_EQ(utf8::trim("\u200Bx"), "\u200Bx");  // zero width space is no white space
    EXPECT_TRUE(utf8::is_blank("\u2003\r\n"));
    EXPECT_FALSE(utf8::is_blank("\u3000a"));
    EXPECT_EQ(utf8::trim(""), "");
}

// Each byte that does not start a well-formed sequence becomes one U+FFFD, and reading goes on
// at the next byte; everything well formed is kept byte for byte.
TEST(Utf8, SanitizeReplacesIllFormedSequences) {
    const std::string r = "\uFFFD";
    struct Case {
        std::string_view in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {"ok 你", "ok 你"},
        {std::string_view("a\0b", 3), std::string("a\0b", 3)},
        {"a\xFF"
         "b\xED\xA0\x80",
         "a" + r + "b" + r + r + r},
        {"\x80", r},                                  // lone continuation byte
        {"\xBF\x80", r + r},                          // two of them
        {"\xC0\xAF", r + r},                          // overlong 2-byte form
        {"\xC1\xBF", r + r},                          // overlong 2-byte form
        {"\xC2", r},                                  // cut after the lead byte
        {"\xC2x", r + "x"},                           // lead byte without continuation
        {"\xC2\x80", "\xC2\x80"},                     // smallest 2-byte form
        {"\xE0\x80\xAF", r + r + r},                  // overlong 3-byte form
        {"\xE0\xA0", r + r},                          // cut 3-byte form
        {"\xE4\xB8x", r + r + "x"},                   // cut before an ASCII byte
        {"\xED\x9F\xBF", "\xED\x9F\xBF"},             // last before the surrogates
        {"\xEF\xBF\xBF", "\xEF\xBF\xBF"},             // largest 3-byte form
        {"\xF0\x8F\xBF\xBF", r + r + r + r},          // overlong 4-byte form
        {"\xF0\x9F\x98", r + r + r},                  // cut emoji
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},     // the emoji whole
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},     // U+10FFFF
        {"\xF4\x90\x80\x80", r + r + r + r},          // above U+10FFFF
        {"\xF5\x80\x80\x80", r + r + r + r},          // lead byte never used
        {"\xF8\x88\x80\x80\x80", r + r + r + r + r},  // 5-byte form
        {"\xFE\xFF", r + r},
        {"你\xFF好", "你" + r + "好"},
        {"0123456789abcdef\x80"
         "0123456789abcdef",
         "0123456789abcdef" + r + "0123456789abcdef"},  // a stray byte between long runs
        {"\xFF"
         "0123456789abcdef\xE4",
         r + "0123456789abcdef" + r},  // stray bytes at both ends
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8::sanitize(c.in), c.out) << "case of " << c.in.size() << " bytes";
    }
}

// The whole-string clean-up gives what replacing one character at a time gives, for every
// sequence of up to four bytes drawn from the edges of the encoding, alone and inside text.
TEST(Utf8, SanitizeMatchesReplacingOneCharacterAtATime) {
    const auto one_at_a_time = [](std::string_view text) {
        std::string out;
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t start = pos;
            if (utf8::decode(text, pos)) {
                out.append(text.substr(start, pos - start));
            } else {
                out += "\uFFFD";
                pos = start + 1;
            }
        }
        return out;
    };
    const unsigned char edge_bytes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                        0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xED,
                                        0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
    std::size_t checked = 0;
    std::string bytes;
    const auto check_all = [&](auto&& self, std::size_t length) -> void {
        if (bytes.size() == length) {
            for (const std::string& text : {bytes, "01234567" + bytes + "你😀"}) {
                ASSERT_EQ(utf8::sanitize(text), one_at_a_time(text)) << "after " << checked;
                ++checked;
            }
            return;
        }
        for (const unsigned char b : edge_bytes) {
            bytes.push_back(static_cast<char>(b));
            self(self, length);
            bytes.pop_back();
        }
    };
    for (std::size_t length = 1; length <= 4; ++length) {
        check_all(check_all, length);
    }
    EXPECT_GT(checked, 490000u);
}

// The whole-string check ends where reading one character at a time first fails.
TEST(Utf8, ValidPrefixEndsWhereDecodingFails) {
    const auto decoded_prefix = [](std::string_view text) {
        std::size_t pos = 0;
        while (pos < text.size() && utf8::decode(text, pos)) {
        }
        return pos;
    };
    const std::string_view edges[] = {
        "",
        "plain ascii text that is longer than one word",
        "你好 мир 😀",
        "\xC2\x80",
        "\xC1\xBF",
        "\xDF\xBF",
        "\xE0\xA0\x80",
        "\xE0\x9F\xBF",
        "\xED\x9F\xBF",
        "\xED\xA0\x80",
        "\xEF\xBF\xBF",
        "\xF0\x90\x80\x80",
        "\xF0\x8F\xBF\xBF",
        "\xF4\x8F\xBF\xBF",
        "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80",
        "\x80",
        "\xFF",
        "abcdefgh\xE4\xBD",
        "abcdefg\xE4\xBD\xA0",
        "12345678abcdefgh\xF0\x9F\x98",
    };
    for (const std::string_view text : edges) {
        EXPECT_EQ(utf8::valid_prefix(text), decoded_prefix(text)) << "case " << text.size();
    }
    // Mixed texts with one byte spoiled at every place.
    const std::string base = "消息 message 😀 текст 0123456789 ascii run long enough 结尾";
    for (std::size_t at = 0; at < base.size(); ++at) {
        for (const char bad : {'\x80', '\xC0', '\xE0', '\xF8'}) {
            std::string text = base;
            text[at] = bad;
            EXPECT_EQ(utf8::valid_prefix(text), decoded_prefix(text)) << at;
        }
    }
    EXPECT_EQ(utf8::valid_prefix(base), base.size());
}

TEST(DecimalText, PrintsSignedValuesWithTheirFullMagnitude) {
    EXPECT_EQ(format_i64(0), "0");
    EXPECT_EQ(format_i64(-1), "-1");
    EXPECT_EQ(format_i64(INT64_MAX), "9223372036854775807");
    EXPECT_EQ(format_i64(INT64_MIN), "-9223372036854775808");
}

TEST(Base64, DecodesOnlyCanonicalStandardText) {
    struct Case {
        const char* text;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"", ""},
        {"YQ==", "a"},
        {"YWI=", "ab"},
        {"YWJj", "abc"},
        {"+/8=", "\xFB\xFF"},
        {"YR==", std::nullopt},  // unused bits set
        {"YQ=", std::nullopt},
        {"YQ", std::nullopt},
        {"Y===", std::nullopt},
        {"YQ==YQ==", std::nullopt},
        {"-_8=", std::nullopt},
        {"YW J", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = base64_decode(c.text);
        if (!c.bytes) {
            EXPECT_FALSE(got) << c.text;
            continue;
        }
        ASSERT_TRUE(got) << c.text;
        EXPECT_EQ(std::string(got->begin(), got->end()), *c.bytes) << c.text;
    }
}

}  // namespace
}  // namespace mirvok

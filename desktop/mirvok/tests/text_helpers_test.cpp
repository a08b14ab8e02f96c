#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "mirvok/base64.hpp"
#include "mirvok/decimal_text.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok {
namespace {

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

TEST(Utf8, SanitizeReplacesIllFormedSequences) {
    EXPECT_EQ(utf8::sanitize("a\xFF"
                             "b\xED\xA0\x80"),
              "a\uFFFDb\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(utf8::sanitize("ok 你"), "ok 你");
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

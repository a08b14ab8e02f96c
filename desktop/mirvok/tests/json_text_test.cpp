/*
 * Holds the JSON text reader to the JSON library's behaviour, apart from its own rules on trailing
 * text and nesting depth. Direct tests fix those rules, the number kinds and the member order. The
 * rest go through a comparison helper that reads a text both ways and demands the same acceptance
 * and, when accepted, the same tree, kind for kind. Hand-picked texts, large objects and
 * generated, partly damaged texts all feed that helper. A last table fixes the wording and
 * position of refusals.
 */
#include "mirvok/json_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace mirvok {
namespace {

// The depth equals the count of opening brackets: 2 gives "[[]]", whose innermost array is empty.
std::string nested_arrays(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonText, ReadsOneValueWithWhiteSpaceAround) {
    const auto v = parse_json_str(" \t[1, \"a\"] \r\n\t ");
    ASSERT_TRUE(v) << v.error().message;
    EXPECT_EQ(*v, JsonValue::parse(R"([1,"a"])"));
}

TEST(JsonText, AnythingAfterTheValueFailsAsTrailingCharacters) {
    // The last text ends in a form feed, which is not JSON white space and so counts as a trailing
    // character.
    for (const char* text : {"[1] x", "{} {}", "1 2", "[]\n]", "\"a\"\f"}) {
        const auto v = parse_json_str(text);
        ASSERT_FALSE(v) << text;
        EXPECT_TRUE(v.error().message.starts_with("trailing characters at line "))
            << v.error().message;
    }
    const auto v = parse_json_str("[1]\n  x");
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message, "trailing characters at line 2 column 3");
}

TEST(JsonText, NestsAtMost127Levels) {
    EXPECT_TRUE(parse_json_str(nested_arrays(127)));
    const auto deep = parse_json_str(nested_arrays(128));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message, "recursion limit exceeded");
    EXPECT_FALSE(parse_json_str(std::string(127, '{') + "}"));  // objects count the same way
}

TEST(JsonText, AMillionOpeningBracketsFailWithoutGoingDeep) {
    // The brackets are never closed, yet the error is the depth limit and not an unexpected end.
    // The reader therefore has to stop while descending, before it reaches the end of the text.
    const std::string flood(1'000'000, '[');
    const auto v = parse_json_str(flood);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message, "recursion limit exceeded");
}

TEST(JsonText, MembersKeepReadingOrderAndARepeatedKeyItsFirstPlace) {
    const auto v = parse_json_str(R"({"b":1,"a":2,"b":3})");
    ASSERT_TRUE(v);
    // The second b replaces the value 1 by 3 but does not move the member behind a.
    EXPECT_EQ(v->dump(), R"({"b":3,"a":2})");
}

TEST(JsonText, NumbersKeepTheirKinds) {
    // The first number is the largest unsigned 64-bit value and the second the smallest signed
    // one, so each fits just one integer kind. 1.0 has to stay a float although it is whole.
    const auto v = parse_json_str("[18446744073709551615, -9223372036854775808, 1.0]");
    ASSERT_TRUE(v);
    EXPECT_TRUE((*v)[0].is_number_unsigned());
    // is_number_integer is also true for unsigned values, so the second half is needed to prove
    // the signed kind.
    EXPECT_TRUE((*v)[1].is_number_integer() && !(*v)[1].is_number_unsigned());
    EXPECT_TRUE((*v)[2].is_number_float());
}

TEST(JsonText, BytesEntryPointRefusesIllFormedUtf8) {
    // Arrays are used instead of string literals so that no terminating zero byte gets into the
    // input. In the bad one, E4 BD starts a three-byte character but the closing quote comes where
    // the third byte belongs.
    const std::uint8_t good[] = {'"', 0xE4, 0xBD, 0xA0, '"'};
    const std::uint8_t bad[] = {'"', 0xE4, 0xBD, '"'};
    EXPECT_EQ(parse_json_bytes(good).value(), "你");
    EXPECT_FALSE(parse_json_bytes(bad));
    EXPECT_FALSE(parse_json_bytes({}));
}

// Same kinds all the way down (the library's == takes 1 and 1u and 0.0 and -0.0 as equal).
bool same_tree(const JsonValue& a, const JsonValue& b) {
    // Comparing kinds first is what separates 1 from 1u, and it lets the code below read b as
    // whatever a turned out to be.
    if (a.type() != b.type()) {
        return false;
    }
    if (a.is_number_float()) {
        const double x = a.get<double>();
        const double y = b.get<double>();
        // Comparing the bytes tells 0.0 from -0.0, which == on doubles would not.
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (a.is_array() || a.is_object()) {
        if (a.size() != b.size()) {
            return false;
        }
        // Equal sizes were checked above, so i needs no end test of its own. Walking both in step
        // makes member order count: the same members in another order are not the same tree.
        auto i = a.begin();
        for (auto j = b.begin(); j != b.end(); ++i, ++j) {
            if ((a.is_object() && i.key() != j.key()) || !same_tree(*i, *j)) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

// Whatever the library reads, the entry point reads the same, kind for kind; what the library
// refuses, the entry point refuses.
void expect_read_as_library(const std::string& text) {
    // With exceptions switched off, the library marks a refused text as a discarded value instead
    // of throwing.
    const auto library = JsonValue::parse(text, nullptr, false);
    const auto v = parse_json_str(text);
    // Must be an ASSERT: when the two disagree, the comparison below could set a real tree against
    // a discarded one.
    ASSERT_EQ(v.has_value(), !library.is_discarded()) << text;
    if (v) {
        EXPECT_TRUE(same_tree(*v, library)) << text << " read as " << v->dump();
    }
}

TEST(JsonText, ReadsEveryTextAsTheLibraryDoes) {
    // The table does not say which texts are valid, because the library decides that at run time.
    // A text may be added without knowing the answer, but one nested deeper than 127 levels does
    // not belong here, as this reader refuses it by its own limit.
    const std::vector<std::string> texts = {
        "\xEF\xBB\xBF[1]",
        "[0.0, -0.0, 0e5, 1e-400, -1e-400, 0.5e400, 1e-310, 5e-324]",
        "1e400",
        "-1e400",
        "1000000000000000000000000000000e-5",
        "[18446744073709551616, -9223372036854775809, -0, 0, 1E2, 1e+2, 12.5e-1]",
        R"({"a":{"a":[{}]},"":"","a":[]})",
        R"(["\u0000", "\ud83d\ude00", "\/\b\f\n\r\t\"\\"])",
        R"("\ud800")",
        R"("\udc00")",
        R"("\ud800\u0041")",
        R"("\u12")",
        R"("\x")",
        "\"\xC0\xAF\"",
        "\"\xED\xA0\x80\"",
        "\"\xF4\x90\x80\x80\"",
        "\"\xE4\xBD\"",
        "\"\x01\"",
        "\"\x7F\"",
        "\"a",
        "[1,]",
        R"({"a":1,})",
        "[01]",
        "[-]",
        "[1.]",
        "[.5]",
        "[+1]",
        "[1e]",
        "tru",
        "nul",
        "falsey",
        "[true false]",
        R"({"a" 1})",
        R"({1:2})",
        "",
        " ",
        "[",
        "{",
        "]",
        "[1] x",
        "[]\n]",
        std::string("[\0]", 3),
        "\f[]",
    };
    for (const auto& text : texts) {
        expect_read_as_library(text);
    }
}

// Beyond a few members the keys are looked up through an index; repeats still keep their first
// place and take their last value there.
TEST(JsonText, ObjectsWithManyMembersReadAsTheLibraryDoes) {
    // The count is of members written, not of distinct keys. For 16 the number in the key wraps at
    // 16 / 2 + 1 = 9, so i = 9 repeats the key of i = 0, and that member must keep the first place
    // with the value 9.
    for (const int members : {16, 17, 18, 40, 1000}) {
        std::string text = "{";
        for (int i = 0; i < members; ++i) {
            text += (i > 0 ? ",\"" : "\"") +
                    std::string(i % 3 == 0 ? "a long key to leave " : "k") +
                    std::to_string(i % (members / 2 + 1)) + "\":" + std::to_string(i);
        }
        expect_read_as_library(text + "}");
    }
}

// Texts built from the grammar, then some of them broken by one changed byte.
TEST(JsonText, ReadsGeneratedTextsAsTheLibraryDoes) {
    std::mt19937 rng(20261219);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const std::vector<std::string> scalars = {"null",
                                              "true",
                                              "false",
                                              "0",
                                              "-0",
                                              "7",
                                              "-12",
                                              "3.25",
                                              "-1e-3",
                                              "2E+8",
                                              "1e-330",
                                              "18446744073709551615",
                                              "99999999999999999999",
                                              "-9223372036854775808",
                                              R"("")",
                                              R"("plain")",
                                              R"("\u00e9\n")",
                                              "\"\xE4\xBD\xA0\"",
                                              R"("\ud83d\ude00")",
                                              R"("k")"};
    // Gives either nothing or one white-space character, as the length drawn is 0 or 1.
    const auto ws = [&] { return std::string(" \t\n\r").substr(pick(4), pick(2)); };
    std::function<std::string(int)> gen = [&](int depth) -> std::string {
        // Past depth 6 a scalar is forced, so a generated text has at most seven nested
        // containers. That stays far below the reader's limit of 127, where it would part from the
        // library.
        const std::size_t choice = depth > 6 ? 0 : pick(4);
        if (choice == 0 || choice == 1) {
            return ws() + scalars[pick(scalars.size())] + ws();
        }
        const bool object = choice == 3;
        std::string out(1, object ? '{' : '[');
        const std::size_t n = pick(5);
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) {
                out += ',';
            }
            if (object) {
                // With three possible keys and up to four members, repeated keys come up often.
                out += ws() + "\"" + std::string(1, static_cast<char>('a' + pick(3))) + "\":";
            }
            out += gen(depth + 1);
        }
        return out + (object ? '}' : ']');
    };
    const std::string bytes = "{}[],:\"\\01e.-+ tnx\x80\xFF";
    for (int i = 0; i < 3000; ++i) {
        std::string text = gen(0);
        // Odd rounds replace one byte. The result may still be valid, or even unchanged, which
        // does no harm since the library is asked again. The empty check keeps pick from dividing
        // by zero.
        if (i % 2 == 1 && !text.empty()) {
            text[pick(text.size())] = bytes[pick(bytes.size())];
        }
        expect_read_as_library(text);
        // An ASSERT in the helper returns from the helper alone, so the loop has to look for
        // failures itself to stop at the first bad text.
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

// The texts of refusals stay the library's, with the position where reading stopped.
TEST(JsonText, RefusalsKeepTheLibrarysTexts) {
    // The column is that of the last byte read, not the start of the token: in {"a":tru} the word
    // breaks at the brace, the ninth byte. In [01] the 0 is already a complete number, so the 1 at
    // column 3 is the unexpected one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1e400",
         "[json.exception.out_of_range.406] number overflow parsing '1e400' at line 1 column 5"},
        {"[0.5e400]",
         "[json.exception.out_of_range.406] number overflow parsing '0.5e400' at line 1 column 8"},
        {"\"\\ud800\"",
         "syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF must be "
         "followed by U+DC00..U+DFFF; last read: '\"\\ud800\"' at line 1 column 8"},
        {"\"\\udc00\"",
         "syntax error while parsing value - invalid string: surrogate U+DC00..U+DFFF must follow "
         "U+D800..U+DBFF; last read: '\"\\udc00' at line 1 column 7"},
        {"\"\xC0"
         "\xAF"
         "\"",
         "syntax error while parsing value - invalid string: ill-formed UTF-8 byte; last read: "
         "'\"\xC0"
         "' at line 1 column 2"},
        {"\"\xE4"
         "\xBD"
         "\"",
         "syntax error while parsing value - invalid string: ill-formed UTF-8 byte; last read: "
         "'\"\xE4"
         "\xBD"
         "\"' at line 1 column 4"},
        {"[\"\x01"
         "\"]",
         "syntax error while parsing value - invalid string: control character U+0001 (SOH) must "
         "be escaped to \\u0001; last read: '\"<U+0001>' at line 1 column 3"},
        {"[1,]",
         "syntax error while parsing value - unexpected ']'; expected '[', '{', or a literal at "
         "line 1 column 4"},
        {"[01]",
         "syntax error while parsing array - unexpected number literal; expected ']' at line 1 "
         "column 3"},
        {"{\"a\":tru}",
         "syntax error while parsing value - invalid literal; last read: '\"a\":tru}' at line 1 "
         "column 9"},
        {"",
         "syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
         "literal at line 1 column 1"},
        {"[1]\x0A"
         " x",
         "trailing characters at line 2 column 2"},
        {"\xEF"
         "\xBB"
         "[1]",
         "syntax error while parsing value - invalid BOM; must be 0xEF 0xBB 0xBF if given; last "
         "read: '\xEF"
         "\xBB"
         "[' at line 1 column 3"},
        {"{\"a\" 1}",
         "syntax error while parsing object separator - unexpected number literal; expected ':' at "
         "line 1 column 6"},
        {"[1 2]",
         "syntax error while parsing array - unexpected number literal; expected ']' at line 1 "
         "column 4"},
    };
    for (const auto& [text, message] : cases) {
        const auto v = parse_json_str(text);
        ASSERT_FALSE(v) << text;
        EXPECT_EQ(v.error().message, message) << text;
    }
}

}  // namespace
}  // namespace mirvok

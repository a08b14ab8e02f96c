#include "mirvok/json_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace mirvok {
namespace {

std::string nested_arrays(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonText, ReadsOneValueWithWhiteSpaceAround) {
    const auto v = parse_json_str(" \t[1, \"a\"] \r\n\t ");
    ASSERT_TRUE(v) << v.error().message;
    EXPECT_EQ(*v, JsonValue::parse(R"([1,"a"])"));
}

TEST(JsonText, AnythingAfterTheValueFailsAsTrailingCharacters) {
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
    const std::string flood(1'000'000, '[');
    const auto v = parse_json_str(flood);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message, "recursion limit exceeded");
}

TEST(JsonText, MembersKeepReadingOrderAndARepeatedKeyItsFirstPlace) {
    const auto v = parse_json_str(R"({"b":1,"a":2,"b":3})");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->dump(), R"({"b":3,"a":2})");
}

TEST(JsonText, NumbersKeepTheirKinds) {
    const auto v = parse_json_str("[18446744073709551615, -9223372036854775808, 1.0]");
    ASSERT_TRUE(v);
    EXPECT_TRUE((*v)[0].is_number_unsigned());
    EXPECT_TRUE((*v)[1].is_number_integer() && !(*v)[1].is_number_unsigned());
    EXPECT_TRUE((*v)[2].is_number_float());
}

TEST(JsonText, BytesEntryPointRefusesIllFormedUtf8) {
    const std::uint8_t good[] = {'"', 0xE4, 0xBD, 0xA0, '"'};
    const std::uint8_t bad[] = {'"', 0xE4, 0xBD, '"'};
    EXPECT_EQ(parse_json_bytes(good).value(), "你");
    EXPECT_FALSE(parse_json_bytes(bad));
    EXPECT_FALSE(parse_json_bytes({}));
}

}  // namespace
}  // namespace mirvok

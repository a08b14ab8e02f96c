/*
 * Checks the JSON payloads for texts, commands and games in both directions. The builders are
 * compared byte for byte, so key order and spacing count, while the parsers are given wrong types,
 * missing fields and malformed documents. The last test feeds both sides extreme nesting.
 */
#include "proto/envelopes.hpp"

#include <gtest/gtest.h>

namespace qv::proto {
namespace {

TEST(Envelopes, BuildCompactSortedJson) {
    EXPECT_EQ(build_text_payload("hi"), R"({"content":"hi","type":1})");
    EXPECT_EQ(build_text_payload("引号\"与\n换行"),
              "{\"content\":\"引号\\\"与\\n换行\",\"type\":1}");

    // A param that parses as JSON is embedded as that value, with its own keys sorted and spaces
    // removed; one that does not, such as abc, becomes a JSON string. Empty param and sign are
    // left out.
    const struct {
        CommandPayload in;
        const char* out;
    } commands[] = {
        {{"ping", R"({"a":1})", ""}, R"({"cmd":"ping","param":{"a":1},"type":99})"},
        {{"ping", "abc", ""}, R"({"cmd":"ping","param":"abc","type":99})"},
        {{"ping", "42", ""}, R"({"cmd":"ping","param":42,"type":99})"},
        {{"ping", "", ""}, R"({"cmd":"ping","type":99})"},
        {{"ping", "", "sig"}, R"({"cmd":"ping","sign":"sig","type":99})"},
        {{"ping", R"({"z":1, "b" : [true]})", ""},
         R"({"cmd":"ping","param":{"b":[true],"z":1},"type":99})"},
    };
    for (const auto& c : commands) {
        EXPECT_EQ(build_command_payload(c.in), c.out);
    }

    // data follows the same rule as param. schema_version is written for 3 but omitted for 0 and
    // 1.
    const struct {
        GamePayload in;
        const char* out;
    } games[] = {
        {{"move", "", 1}, R"({"action":"move","type":101})"},
        {{"move", R"([1,2])", 3},
         R"({"action":"move","data":[1,2],"schema_version":3,"type":101})"},
        {{"move", "", 3}, R"({"action":"move","schema_version":3,"type":101})"},
        {{"move", "x y", 0}, R"({"action":"move","data":"x y","type":101})"},
    };
    for (const auto& g : games) {
        EXPECT_EQ(build_game_payload(g.in), g.out);
    }
}

TEST(Envelopes, BuildersRefuseInvalidUtf8) {
    // The inputs cover different faults: a lead byte with no continuation, bytes that cannot occur
    // in UTF-8, and an overlong encoding of NUL. A bad byte in param is refused too, not passed
    // off as a plain string.
    EXPECT_FALSE(build_text_payload("bad \xC3"));
    EXPECT_FALSE(build_command_payload({"\xFF", "", ""}));
    EXPECT_FALSE(build_command_payload({"ok", "\xFE", ""}));
    EXPECT_FALSE(build_game_payload({"a", "\xC0\x80", 1}));
}

TEST(Envelopes, ReadTheType) {
    // Only an integer counts as a type: "1" and 1.0 are refused, and so is a valid object followed
    // by other text.
    const struct {
        const char* payload;
        bool ok;
        std::int64_t value;
    } cases[] = {
        {R"({"type":5})", true, 5},    {R"({"type":-3,"x":1})", true, -3},
        {R"({"type":"1"})", false, 0}, {R"({"type":1.0})", false, 0},
        {R"([1])", false, 0},          {R"({"content":"x"})", false, 0},
        {"not json", false, 0},        {R"({"type":1} trailing)", false, 0},
    };
    for (const auto& c : cases) {
        const PayloadType t = read_payload_type(c.payload);
        EXPECT_EQ(t.ok, c.ok) << c.payload;
        if (c.ok) {
            EXPECT_EQ(t.value, c.value) << c.payload;
        }
    }
}

TEST(Envelopes, ParseCommands) {
    auto p = parse_command_payload(R"({"type":99,"cmd":"x","param":"y"})");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.payload.cmd, "x");
    // param is handed back as JSON text, so a string keeps its quotes: this one is three
    // characters long.
    EXPECT_EQ(p.payload.param, R"("y")");
    EXPECT_EQ(p.payload.sign, "");

    p = parse_command_payload(R"({"type":99,"cmd":"x","param":{"k":[1, 2]},"sign":"s"})");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.payload.param, R"({"k":[1,2]})");
    EXPECT_EQ(p.payload.sign, "s");

    // A null param and a sign that is not a string read as empty without failing the command,
    // whereas a wrong cmd or type below does fail it.
    p = parse_command_payload(R"({"type":99,"cmd":"x","param":null,"sign":5})");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.payload.param, "");
    EXPECT_EQ(p.payload.sign, "");

    for (const char* bad : {R"({"type":99,"cmd":1})", R"({"type":98,"cmd":"x"})",
                            R"({"type":"99","cmd":"x"})", R"({"cmd":"x"})", "[]", "{"}) {
        EXPECT_FALSE(parse_command_payload(bad).ok) << bad;
    }
}

TEST(Envelopes, ParseGames) {
    auto g = parse_game_payload(R"({"type":101,"action":"a","schema_version":0})");
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.payload.action, "a");
    EXPECT_EQ(g.payload.data, "");
    // A version of 0, a missing one and a fractional 2.5 all read as 1, which matches the builder
    // omitting 1.
    EXPECT_EQ(g.payload.schema_version, 1);

    g = parse_game_payload(R"({"type":101,"action":"a","data":{"x":"é"},"schema_version":7})");
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.payload.data, R"({"x":"é"})");
    EXPECT_EQ(g.payload.schema_version, 7);

    EXPECT_EQ(parse_game_payload(R"({"type":101,"action":"a"})").payload.schema_version, 1);
    EXPECT_EQ(parse_game_payload(R"({"type":101,"action":"a","schema_version":2.5})")
                  .payload.schema_version,
              1);
    EXPECT_FALSE(parse_game_payload(R"({"type":101,"action":null})").ok);
    EXPECT_FALSE(parse_game_payload(R"({"type":99,"action":"a"})").ok);
}

// Writing a value back recurses per level: a payload nested far deeper than any real one must
// read as unusable rather than exhaust the stack.
TEST(Envelopes, DeeplyNestedPayloadsAreRefusedWithoutCrashing) {
    const std::size_t depth = 200000;
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    EXPECT_FALSE(parse_command_payload(R"({"type":99,"cmd":"x","param":)" + nested + "}").ok);
    EXPECT_FALSE(parse_game_payload(R"({"type":101,"action":"a","data":)" + nested + "}").ok);
    // The type itself is fine here; the depth elsewhere in the document is enough to refuse it.
    EXPECT_FALSE(read_payload_type(R"({"type":1,"x":)" + nested + "}").ok);
    // Building does not fail: the nested text is too deep to embed as JSON and goes in as a
    // string. {"cmd":"x","param":"","type":99} is 32 characters including the quotes around param;
    // embedded as a value it would add only 30.
    EXPECT_EQ(build_command_payload({"x", nested, ""})->size(), nested.size() + 32);

    // Brackets inside strings do not count, and moderate nesting still reads.
    const std::string fine = std::string(400, '[') + R"("[[[[")" + std::string(400, ']');
    // There are 400 real levels around a string holding four unmatched brackets, which would throw
    // off a plain bracket count.
    EXPECT_TRUE(parse_command_payload(R"({"type":99,"cmd":"x","param":)" + fine + "}").ok);
}

}  // namespace
}  // namespace qv::proto

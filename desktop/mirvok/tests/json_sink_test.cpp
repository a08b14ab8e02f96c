/*
 * Compares the compact JSON writer with the JSON library's own dump, which serves as the
 * reference, so no expected text is spelled out here. One test feeds hand-picked edge values and
 * the other random trees, both through the same reference function.
 */
#include "mirvok/json_sink.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace mirvok {
namespace {

std::string library_dump(const JsonValue& value) {
    // -1 asks for no indentation and false leaves non-ASCII characters unescaped. The replace
    // handler is needed for the ill-formed strings below, since the library's default one throws
    // on them.
    return value.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

TEST(CompactJsonText, WritesEveryValueAsTheLibraryDoes) {
    JsonValue object = JsonValue::object();
    // z goes in before a because JsonValue keeps insertion order, so a writer that sorted members
    // would be caught.
    object["z"] = 1;
    object["a"] = JsonValue::array();
    object["\xE4\xBD\xA0"] = "\xE4\xBD\xA0";
    // The library writes NaN and infinity as null. The string with a zero byte is given its
    // length, 2, because a plain literal would end at that byte.
    const std::vector<JsonValue> values = {
        nullptr,
        true,
        false,
        0,
        -1,
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::uint64_t>::max(),
        0.0,
        -0.0,
        0.1,
        1.0,
        1e100,
        1e-7,
        123456789.5,
        1e15,
        1e16,
        5e-324,
        std::nan(""),
        std::numeric_limits<double>::infinity(),
        std::string("\"\\/\b\f\n\r\t\x01\x1F\x7F plain"),
        std::string("\0a", 2),
        "\xF0\x9F\x98\x80",
        JsonValue::array(),
        JsonValue::object(),
        object,
        JsonValue::array({1, "a", nullptr, JsonValue::array({JsonValue::object()}), 2.5}),
        // Ill-formed bytes: the library's own rule decides how many U+FFFD stand for them.
        "\xE4\xBD",
        "a\xE4\xBDz",
        "\xC0\xAF",
        "\xED\xA0\x80",
        "\xF4\x90\x80\x80",
        "\xFF\xFE",
        "ok\x80",
        JsonValue::object({{"\xE4\xBD", 1}}),
        JsonValue::array({"fine", "\xE4"}),
        JsonValue::binary({1, 2, 3}),
    };
    for (const JsonValue& value : values) {
        EXPECT_EQ(compact_json_text(value), library_dump(value)) << library_dump(value);
    }
}

// Trees built at random from the same kinds of pieces.
TEST(CompactJsonText, WritesGeneratedTreesAsTheLibraryDoes) {
    // The fixed seed makes a failing tree come back on the next run of the same build.
    std::mt19937 rng(20261219);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const std::vector<JsonValue> scalars = {
        nullptr,    true,
        -7,         42u,
        3.25,       -1e-300,
        0.3,        "",
        "text",     "tab\there",
        "\xC3\xA9", "\xE4\xBD",
        "\x80",     std::string(40, 'x') + "\"" + std::string(40, 'y')};
    const std::vector<std::string> keys = {"a", "", "k\n", "\xE4\xBD\xA0", "\xFF", "id"};
    std::function<JsonValue(int)> gen = [&](int depth) -> JsonValue {
        // Choices 0 and 1 give a scalar, 2 an array, 3 an object. Past depth 5 a scalar is forced,
        // which ends the recursion after at most six nested containers.
        const std::size_t choice = depth > 5 ? 0 : pick(4);
        if (choice < 2) {
            return scalars[pick(scalars.size())];
        }
        JsonValue out = choice == 2 ? JsonValue::array() : JsonValue::object();
        for (std::size_t i = pick(5); i > 0; --i) {
            if (out.is_array()) {
                out.push_back(gen(depth + 1));
            } else {
                // A key drawn twice overwrites the earlier value, so an object may hold fewer
                // members than were drawn.
                out[keys[pick(keys.size())]] = gen(depth + 1);
            }
        }
        return out;
    };
    for (int i = 0; i < 2000; ++i) {
        const JsonValue value = gen(0);
        ASSERT_EQ(compact_json_text(value), library_dump(value));
    }
}

}  // namespace
}  // namespace mirvok

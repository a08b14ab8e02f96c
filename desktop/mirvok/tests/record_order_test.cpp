/*
 * Checks that records are ordered by timestamp, newest first and stable on ties, both when one
 * list is sorted and when two runs are merged.
 */
#include "mirvok/record_order.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace mirvok {
namespace {

// Reduces the sorted list to its `n` values, so that a test can state an order as plain names.
std::vector<std::string> names_after_sort(const char* records) {
    std::vector<JsonValue> list;
    for (auto& r : JsonValue::parse(records)) {
        list.push_back(r);
    }
    sort_records_by_timestamp(list);
    std::vector<std::string> names;
    for (const auto& r : list) {
        names.push_back(r["n"].get<std::string>());
    }
    return names;
}

TEST(RecordOrder, NewestFirstAndEqualKeysInArrivalOrder) {
    // a and d tie at 5 and keep their order; b has no timestamp and goes last.
    EXPECT_EQ(names_after_sort(R"([{"n":"a","timestamp":5},{"n":"b"},{"n":"c","timestamp":9},
                                   {"n":"d","timestamp":5}])"),
              (std::vector<std::string>{"c", "a", "d", "b"}));
}

TEST(RecordOrder, UnusableTimestampsCountAsZero) {
    // The largest unsigned 64-bit number must not wrap to a negative, so big leads; -3, 2.5 and
    // "7" tie at 0, behind 1.
    EXPECT_EQ(names_after_sort(R"([{"n":"neg","timestamp":-3},{"n":"one","timestamp":1},
                                   {"n":"frac","timestamp":2.5},{"n":"text","timestamp":"7"},
                                   {"n":"big","timestamp":18446744073709551615}])"),
              (std::vector<std::string>{"big", "one", "neg", "frac", "text"}));
}

TEST(RecordOrder, MergeTakesTheFirstRunOnTies) {
    std::vector<JsonValue> first = {JsonValue::parse(R"({"n":1,"timestamp":4})"),
                                    JsonValue::parse(R"({"n":2,"timestamp":2})")};
    std::vector<JsonValue> second = {JsonValue::parse(R"({"n":3,"timestamp":4})"),
                                     JsonValue::parse(R"({"n":4,"timestamp":3})")};
    std::vector<JsonValue> out;
    // Both runs are already newest first. At the tie on 4, n 1 goes before n 3; then timestamp 3
    // beats 2.
    merge_records_by_timestamp(first, second, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0]["n"], 1);
    EXPECT_EQ(out[1]["n"], 3);
    EXPECT_EQ(out[2]["n"], 4);
    EXPECT_EQ(out[3]["n"], 2);
}

}  // namespace
}  // namespace mirvok

/*
 * Checks the parts that validate lists item by item: message ids, red envelope claims and the
 * texts of snapshot items. Each item check returns a value or an error text, and check_each runs
 * it over a list in order, giving either all values or the first error. The tests pass in their
 * own claim reader and text converter, which makes the order of the steps visible through the
 * errors and the recorded calls.
 */
#include "mirvok-core/payload/list_checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirvok/chat_message.hpp"

namespace mirvok::core::payload {
namespace {

TEST(ListChecks, MessageIdItems) {
    // A leading plus is allowed, and the largest signed 64-bit value still fits.
    const std::pair<const char*, std::int64_t> accepted[] = {
        {"1", 1}, {"+7", 7}, {"9223372036854775807", 9223372036854775807}};
    for (const auto& [text, id] : accepted) {
        EXPECT_EQ(parse_message_id_item(text).value(), id) << text;
    }
    // Zero, negative numbers, spaces, trailing letters and empty text all fail with the same
    // error. The last text is one past the 64-bit maximum and must fail instead of wrapping round.
    for (const char* text : {"0", "-5", " 12", "12a", "", "9223372036854775808"}) {
        const auto id = parse_message_id_item(text);
        // Only a failed result holds an error, so the test stops before reading it from a success.
        ASSERT_FALSE(id) << text;
        EXPECT_EQ(id.error(), "消息 ID 无效");
    }
}

TEST(ListChecks, OneBadItemFailsTheWholeListAndStopsTheWalk) {
    std::vector<std::string> ids;
    for (int i = 1; i <= 10; ++i) {
        ids.push_back(i == 4 ? "x" : std::to_string(i));
    }
    std::vector<std::string> seen;
    const auto all = check_each(ids, [&](const std::string& id) {
        // Recorded before the check, so the failing "x" shows up too. Items 5 to 10 must not
        // appear.
        seen.push_back(id);
        return parse_message_id_item(id);
    });
    ASSERT_FALSE(all);
    EXPECT_EQ(all.error(), "消息 ID 无效");
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3", "x"}));

    // With the fourth item mended, the same list passes and the values keep their order.
    ids[3] = "+4";
    EXPECT_EQ(check_each(ids, parse_message_id_item).value(),
              (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // An empty list succeeds with no values.
    EXPECT_TRUE(check_each(std::vector<std::string>{}, parse_message_id_item).value().empty());
}

// The defaulted comparison lets a result be compared with an expected claim directly.
struct Claim {
    std::string receiver;
    bool operator==(const Claim&) const = default;
};

// Stands in for the service client's claim reader: a claim needs its "receiver".
std::optional<Claim> read_claim(const JsonValue& item) {
    // A missing or non-text receiver gives no value, which is how this reader reports an
    // unreadable record.
    const auto receiver = json_as_string(json_member_or_null(item, "receiver"));
    return receiver ? std::optional<Claim>(Claim{std::string(*receiver)}) : std::nullopt;
}

TEST(ListChecks, RedEnvelopeClaimItems) {
    const auto check = [](const char* item) {
        return check_red_envelope_claim_item(JsonValue::parse(item), "r1", read_claim);
    };
    // Only an id that is a text and differs counts as a mismatch. An absent id, one that is a
    // number, or no redEnvelope at all lets the record through.
    EXPECT_EQ(check(R"({"redEnvelope":{"id":"r1"},"receiver":"u"})").value(), Claim{"u"});
    EXPECT_EQ(check(R"({"redEnvelope":{},"receiver":"u"})").value(), Claim{"u"});
    EXPECT_EQ(check(R"({"redEnvelope":{"id":7},"receiver":"u"})").value(), Claim{"u"});
    EXPECT_EQ(check(R"({"receiver":"u"})").value(), Claim{"u"});
    EXPECT_EQ(check(R"({"redEnvelope":{"id":"r2"},"receiver":"u"})").error(),
              "红包领取记录与请求不匹配");
    // The id is compared before the record is read.
    EXPECT_EQ(check(R"({"redEnvelope":{"id":"R1"}})").error(), "红包领取记录与请求不匹配");
    EXPECT_EQ(check(R"({"redEnvelope":{"id":"r1"}})").error(), "红包领取记录无效");

    // The second record fails the whole page, although its neighbours are valid.
    const std::vector<JsonValue> page = {JsonValue::parse(R"({"receiver":"a"})"),
                                         JsonValue::parse(R"({"redEnvelope":{"id":"r9"}})"),
                                         JsonValue::parse(R"({"receiver":"c"})")};
    const auto claims = check_each(page, [](const JsonValue& item) {
        return check_red_envelope_claim_item(item, "r1", read_claim);
    });
    EXPECT_EQ(claims.error(), "红包领取记录与请求不匹配");
}

struct Row {
    ConversationKey key;
    std::string title;
    std::string preview;
};

TEST(ListChecks, SnapshotItemTextsConvertInOrderAndStopAtTheFirstNul) {
    std::vector<std::string> converted;
    // Stands in for the real-time link's conversion of texts for the libraries.
    const auto to_c_string = [&](std::string_view text) -> expected<std::string, std::string> {
        // The view carries its length, so a NUL inside the text is found and does not end it.
        if (text.find('\0') != std::string_view::npos) {
            return unexpected(std::string("输入包含无效字符"));
        }
        // Reached only by accepted texts, so a refused one leaves no trace in the list.
        converted.emplace_back(text);
        return std::string(text);
    };
    const auto texts = snapshot_item_texts(Row{{"c", 2}, "t", "p"}, to_c_string);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->channel_id, "c");
    EXPECT_EQ(texts->title, "t");
    EXPECT_EQ(texts->preview, "p");

    converted.clear();
    // The explicit length of 2 keeps the NUL in the title; without it the string would end after
    // "B".
    const std::vector<Row> rows = {
        {{"a", 1}, "A", ""}, {{"b", 1}, std::string("B\0", 2), "never read"}, {{"c", 1}, "C", ""}};
    const auto batch =
        check_each(rows, [&](const Row& row) { return snapshot_item_texts(row, to_c_string); });
    ASSERT_FALSE(batch);
    EXPECT_EQ(batch.error(), "输入包含无效字符");
    // The order within a row is channel id, title, preview, and an empty preview is converted too.
    // The second row stops at its title, so neither its preview nor the third row is reached.
    EXPECT_EQ(converted, (std::vector<std::string>{"a", "A", "", "b"}));
}

}  // namespace
}  // namespace mirvok::core::payload

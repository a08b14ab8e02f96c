/*
 * Feeds small JSON records and raw texts to the response readers and compares the typed results
 * with exact values. The readers don't report errors: a field of the wrong type or range yields an
 * empty optional, a default field, an unchanged map or the last place in a sort. Most tests are
 * tables of record and wanted result, and print the record when a row fails. The last tests cover
 * plain text: the wording of a network failure, and a cursor slot overwritten row by row.
 */
#include "mirvok-core/response_readers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirvok::core {
namespace {

// Only the number 1 means online: with "online":true the record falls through to last_offline and
// reads as offline. An online record ignores last_offline, even a string. An offline one needs an
// integer from 1 to 253402300799; 0, 1.5, a quoted number or one more than the limit drops the
// record. A deleted contact and an empty or non-string uid are dropped too.
TEST(ResponseReaders, PresenceRecords) {
    struct Case {
        const char* record;
        std::optional<ContactPresence> want;
    } cases[] = {
        {R"({"uid":"u1","online":1})", ContactPresence{"u1", true, 0}},
        {R"({"uid":"u1","online":1,"last_offline":"x"})", ContactPresence{"u1", true, 0}},
        {R"({"uid":"u1","online":0,"last_offline":1700000000})",
         ContactPresence{"u1", false, 1700000000}},
        {R"({"uid":"u1","online":true,"last_offline":253402300799})",
         ContactPresence{"u1", false, 253402300799}},
        {R"({"uid":"u1","online":0,"last_offline":0})", std::nullopt},
        {R"({"uid":"u1","last_offline":253402300800})", std::nullopt},
        {R"({"uid":"u1","last_offline":1.5})", std::nullopt},
        {R"({"uid":"u1","last_offline":"1700000000"})", std::nullopt},
        {R"({"uid":"u1","online":1,"is_deleted":1})", std::nullopt},
        {R"({"uid":"","online":1})", std::nullopt},
        {R"({"uid":3,"online":1})", std::nullopt},
    };
    for (const Case& c : cases) {
        PresenceMap presence;
        parse_contact_presence(presence, JsonValue::parse(c.record));
        if (c.want) {
            // Compares the whole map, so the entry must be keyed by its own uid and nothing else
            // may have been added.
            EXPECT_EQ(presence, (PresenceMap{{c.want->uid, *c.want}})) << c.record;
        } else {
            EXPECT_TRUE(presence.empty()) << c.record;
        }
    }
}

TEST(ResponseReaders, ALaterPresenceReplacesAnEarlierOneAndAnUnreadableOneKeepsIt) {
    PresenceMap presence;
    parse_contact_presence(presence, JsonValue::parse(R"({"uid":"u1","online":1})"));
    parse_contact_presence(presence, JsonValue::parse(R"({"uid":"u2","online":1})"));
    // u1 goes from online to offline at 9, while the 0 for u2 is out of range, so u2 stays online
    // from its earlier record.
    parse_contact_presence(presence, JsonValue::parse(R"({"uid":"u1","last_offline":9})"));
    parse_contact_presence(presence, JsonValue::parse(R"({"uid":"u2","last_offline":0})"));
    EXPECT_EQ(presence, (PresenceMap{{"u1", ContactPresence{"u1", false, 9}},
                                     {"u2", ContactPresence{"u2", true, 0}}}));
}

TEST(ResponseReaders, LoginDevices) {
    // The device name loses one trailing full-width （本机） marker, but not when it is the whole
    // remainder wanted: two markers in a row leave one. A space after the marker or ASCII
    // parentheses keep the name as it is. The revoke flag needs a JSON true; 1 and "true" read as
    // false. One literal uses the delimiter j because its text contains a parenthesis followed by
    // a quote, which would end a plain raw string.
    struct Case {
        const char* record;
        std::optional<LoginDevice> want;
    } cases[] = {
        {R"({"device_id":"d1","device_name":"办公电脑（本机）","device_model":"Windows",
             "last_login":"2026-01-02 03:04","can_revoke_session":true})",
         LoginDevice{"d1", "办公电脑", "Windows", "2026-01-02 03:04", true, true}},
        {R"({"device_id":"d2","device_name":"（本机）（本机）","last_login":1700000000,
             "can_revoke_session":1})",
         LoginDevice{"d2", "（本机）", "", "", false, false}},
        {R"({"device_id":"d2","device_name":"（本机） ","device_model":7})",
         LoginDevice{"d2", "（本机） ", "", "", false, false}},
        {R"j({"device_id":"D1","device_name":"(本机)","can_revoke_session":"true"})j",
         LoginDevice{"D1", "(本机)", "", "", false, false}},
        {R"({"device_id":"","device_name":"x"})", std::nullopt},
        {R"({"device_id":1})", std::nullopt},
    };
    for (const Case& c : cases) {
        // The first argument is the id of this device. The comparison is case-sensitive, so "D1"
        // is not taken for "d1".
        EXPECT_EQ(parse_login_device("d1", JsonValue::parse(c.record)), c.want) << c.record;
    }
}

TEST(ResponseReaders, ConversationsSortByTimestampStablyNewestFirst) {
    const JsonValue records = JsonValue::parse(R"([{"id":"a","timestamp":5},{"id":"b"},
        {"id":"c","timestamp":9},{"id":"d","timestamp":5},{"id":"e","timestamp":-3},
        {"id":"f","timestamp":"99"},{"id":"g","timestamp":7.0}])");
    // The sort moves pointers, not records, so the parsed array must outlive them.
    std::vector<const JsonValue*> refs;
    for (const JsonValue& r : records) {
        refs.push_back(&r);
    }
    sort_by_timestamp_desc(refs);
    std::string order;
    for (const JsonValue* r : refs) {
        order += (*r)["id"].get<std::string>();
    }
    // c (9) leads, then a and d, tied at 5, in input order. A missing, negative, string or
    // floating-point timestamp ranks below these, and such records tie with each other, so b, e, f
    // and g also keep their input order; the 7.0 of g doesn't lift it above 5.
    EXPECT_EQ(order, "cadbefg");
}

// A count is accepted from 0 to 4294967295, also when written as a whole floating-point number
// such as 2.0. An earlier count wins over whatever the record holds: 7 stays 7 against both 2 and
// "x".
TEST(ResponseReaders, RedPacketTotalCounts) {
    struct Case {
        std::optional<std::uint64_t> earlier;
        const char* record;
        std::optional<std::uint64_t> want;
    } cases[] = {
        {std::nullopt, R"({"totalCount":2})", 2},
        {std::nullopt, R"({"totalCount":0})", 0},
        {std::nullopt, R"({"totalCount":2.0})", 2},
        {std::nullopt, R"({"totalCount":4294967295})", 4294967295u},
        {std::nullopt, R"({"totalCount":4294967295.0})", 4294967295u},
        {std::nullopt, R"({"totalCount":2.5})", std::nullopt},
        {std::nullopt, R"({"totalCount":-1})", std::nullopt},
        {std::nullopt, R"({"totalCount":-1.0})", std::nullopt},
        {std::nullopt, R"({"totalCount":4294967296})", std::nullopt},
        {std::nullopt, R"({"totalCount":4294967296.0})", std::nullopt},
        {std::nullopt, R"({"totalCount":"2"})", std::nullopt},
        {std::nullopt, R"({})", std::nullopt},
        {7, R"({"totalCount":2})", 7},
        {7, R"({"totalCount":"x"})", 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_total_count(c.earlier, JsonValue::parse(c.record)), c.want) << c.record;
    }
}

TEST(ResponseReaders, NetworkFailuresReadAsTheServerBeingUnreachable) {
    // The prefix with its full-width colon is what matches; the detail after it is dropped. Other
    // texts pass through unchanged, including the empty one.
    EXPECT_EQ(network_error_text("网络请求失败：connection refused"), kServerUnreachableText);
    EXPECT_EQ(network_error_text("网络请求失败:"), "网络请求失败:");  // ASCII colon
    EXPECT_EQ(network_error_text("设备不存在"), "设备不存在");
    EXPECT_EQ(network_error_text(""), "");
}

TEST(ResponseReaders, TheProjectedCursorKeepsTheLastRow) {
    ProjectedCursor slot;
    projected_cursor_row(3, "a:1:4|b:2:9", &slot);
    EXPECT_EQ(slot.sync_version, 3);
    EXPECT_EQ(slot.cursor, "a:1:4|b:2:9");
    // A null cursor clears the text of the row before instead of leaving it next to the new
    // version.
    projected_cursor_row(5, nullptr, &slot);
    EXPECT_EQ(slot.sync_version, 5);
    EXPECT_EQ(slot.cursor, "");
    // The byte 0xFF can't occur in UTF-8, so it is replaced by U+FFFD, which is EF BF BD in bytes.
    projected_cursor_row(6, "a\xff", &slot);
    EXPECT_EQ(slot.cursor, "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace mirvok::core

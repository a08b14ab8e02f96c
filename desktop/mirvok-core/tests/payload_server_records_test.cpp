#include "mirvok-core/payload/server_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirvok-core/payload/message_id.hpp"

namespace mirvok::core::payload {
namespace {

JsonValue json(const char* text) {
    return JsonValue::parse(text);
}

TEST(ServerRecords, ReactionsAreCheckedFieldByField) {
    struct Case {
        const char* record;
        bool accepted;
    };
    const Case cases[] = {
        {R"({"seq":3,"uid":"u","emoji":"👍"})", true},
        {R"({"seq":0,"uid":"u","emoji":"👍"})", false},
        {R"({"seq":1.0,"uid":"u","emoji":"👍"})", false},
        {R"({"seq":"3","uid":"u","emoji":"👍"})", false},
        {R"({"seq":3,"uid":"","emoji":"👍"})", false},
        {R"({"seq":3,"emoji":"👍"})", false},
        {R"({"seq":3,"uid":"u","emoji":""})", false},
        {R"({"seq":3,"uid":"u"})", false},
        {R"({"seq":3,"uid":"u","is_deleted":1})", true},
        {R"({"seq":3,"uid":"u","is_deleted":7,"emoji":""})", true},
        {R"({"seq":3,"uid":"u","is_deleted":true,"emoji":""})", false},
        {R"({"seq":3,"uid":"u","is_deleted":1.0,"emoji":""})", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_reaction_record(json(c.record), "9").has_value(), c.accepted) << c.record;
    }
    JsonValue nul = json(R"({"seq":3,"emoji":"x"})");
    nul["uid"] = std::string("a\0b", 3);
    EXPECT_FALSE(parse_reaction_record(nul, "9"));
    nul["uid"] = "a";
    nul["emoji"] = std::string("x\0", 2);
    EXPECT_FALSE(parse_reaction_record(nul, "9"));

    JsonValue sized = json(R"({"seq":3,"uid":"u"})");
    sized["emoji"] = std::string(64, 'e');
    EXPECT_TRUE(parse_reaction_record(sized, "9"));
    sized["emoji"] = std::string(65, 'e');
    EXPECT_FALSE(parse_reaction_record(sized, "9"));

    EXPECT_FALSE(parse_reaction_record(json(R"({"seq":3,"uid":"u","emoji":"x"})"), ""));
    EXPECT_EQ(
        parse_reaction_record(json(R"({"seq":5,"uid":"u","emoji":" x ","is_deleted":0})"), "m"),
        (MessageReaction{"m", "u", " x ", 5, false}));
}

TEST(ServerRecords, ReactionSyncItemsMatchCursorConversationAndMessageId) {
    const ConversationKey group{"g1", 2};
    const auto item = [](std::uint64_t seq, const char* message_id, const char* extra = "") {
        return json(("{\"seq\":" + std::to_string(seq) +
                     R"(,"channel_id":"g1","channel_type":2,"uid":"u","emoji":"x","message_id":)" +
                     message_id + extra + "}")
                        .c_str());
    };
    EXPECT_FALSE(parse_channel_reaction(10, group, item(10, R"("7")")));
    EXPECT_EQ(parse_channel_reaction(10, group, item(11, R"("7")")),
              (MessageReaction{"7", "u", "x", 11, false}));
    EXPECT_TRUE(parse_channel_reaction(0, group, item(1, R"("+7")")));
    for (const char* bad : {R"("0")", R"("-5")", R"("+7x")", R"(" 7")", R"("7 ")", R"("")", R"(7)",
                            R"("9223372036854775808")"}) {
        EXPECT_FALSE(parse_channel_reaction(0, group, item(1, bad))) << bad;
    }
    EXPECT_FALSE(parse_channel_reaction(0, group, item(9223372036854775808ull, R"("7")")));
    EXPECT_TRUE(parse_channel_reaction(0, group, item(9223372036854775807ull, R"("7")")));

    JsonValue other = item(1, R"("7")");
    other.erase("channel_type");
    EXPECT_FALSE(parse_channel_reaction(0, group, other));
    other["channel_type"] = 1;
    EXPECT_FALSE(parse_channel_reaction(0, group, other));
    other["channel_type"] = 2;
    other["channel_id"] = "G1";
    EXPECT_FALSE(parse_channel_reaction(0, group, other));
}

TEST(ServerRecords, UnreadSnapshotsKeepTheirInvariant) {
    struct Case {
        const char* record;
        std::optional<UnreadSnapshot> snapshot;
    };
    const Case cases[] = {
        {R"({"unread":3,"last_message_seq":10,"read_to_message_seq":7})", UnreadSnapshot{3, 10, 7}},
        {R"({"unread":0,"last_message_seq":5,"read_to_message_seq":9})", UnreadSnapshot{0, 5, 9}},
        {R"({"unread":1,"last_message_seq":5,"read_to_message_seq":9})", std::nullopt},
        {R"({"unread":2,"last_message_seq":10,"read_to_message_seq":7})", std::nullopt},
        {R"({"unread":1,"last_message_seq":4294967296,"read_to_message_seq":4294967295})",
         std::nullopt},
        {R"({"unread":0,"last_message_seq":4294967295,"read_to_message_seq":4294967295})",
         UnreadSnapshot{0, 4294967295, 4294967295}},
        {R"({"unread":3,"last_message_seq":10.0,"read_to_message_seq":7})", std::nullopt},
        {R"({"unread":3,"last_message_seq":10})", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unread_snapshot_from_json(json(c.record)), c.snapshot) << c.record;
    }
    const std::pair<const char*, std::optional<std::uint64_t>> cleared[] = {
        {R"({"cleared_through_message_seq":0})", std::nullopt},
        {R"({"cleared_through_message_seq":1})", 1},
        {R"({"cleared_through_message_seq":4294967295})", 4294967295u},
        {R"({"cleared_through_message_seq":4294967296})", std::nullopt},
        {R"({"cleared_through_message_seq":"5"})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto& [record, seq] : cleared) {
        EXPECT_EQ(json_cleared_through_seq(json(record)), seq) << record;
    }
}

TEST(ServerRecords, PinnedMessagesComeFromTheirRecordInTheAnswer) {
    const auto messages = json(R"([
        {"message_seq":4,"version":9,"payload":{"type":1,"content":"old"},
         "message_extra":{"content_edit":{"type":1,"content":"new"}}},
        {"message_seq":4,"payload":{"type":1,"content":"second"}},
        {"message_seq":5,"payload":{"type":2}},
        {"message_seq":6,"revoke":2,"payload":{"type":1,"content":"x"}},
        {"message_seq":7,"message_extra":{"revoke":1},"payload":{"type":1,"content":"x"}},
        {"message_seq":8,"is_deleted":1,"payload":{"type":1,"content":"x"}}
    ])");
    const std::span<const JsonValue> list(messages.get_ref<const JsonValue::array_t&>());
    // The version is the pin entry's own, never the pinned message's.
    EXPECT_EQ(
        pinned_message_from_json(list, json(R"({"message_id":"m4","message_seq":4,"version":3})")),
        (PinnedMessage{3, "m4", "new", 4}));
    EXPECT_EQ(pinned_message_from_json(list, json(R"({"message_id":"m4","message_seq":4})")),
              (PinnedMessage{0, "m4", "new", 4}));
    EXPECT_EQ(pinned_message_from_json(
                  list, json(R"({"message_id":"m5","message_seq":5,"version":"7"})")),
              (PinnedMessage{0, "m5", "图片", 5}));
    for (const char* entry :
         {R"({"message_id":"m6","message_seq":6})", R"({"message_id":"m7","message_seq":7})",
          R"({"message_id":"m8","message_seq":8})", R"({"message_id":"m9","message_seq":9})",
          R"({"message_id":"m4","message_seq":4,"is_deleted":1})",
          R"({"message_id":"","message_seq":4})", R"({"message_id":"m4","message_seq":0})",
          R"({"message_id":"m4","message_seq":"4"})"}) {
        EXPECT_FALSE(pinned_message_from_json(list, json(entry))) << entry;
    }
    EXPECT_FALSE(pinned_message_from_json({}, json(R"({"message_id":"m4","message_seq":4})")));
}

TEST(ServerRecords, SearchHitsTakeTitleTextAndIdByTheirFallbacks) {
    const auto hit = [](const char* channel, const char* rest) {
        return json((std::string(R"({"message_seq":3,"from_uid":"s","message_id":12,"channel":)") +
                     channel + rest + "}")
                        .c_str());
    };
    const char* group =
        R"({"channel_id":"g","channel_type":2,"channel_remark":"","channel_name":"组"})";
    EXPECT_EQ(search_hit_from_json(std::nullopt, hit(group, R"(,"payload_json":"{\"type\":2}")")),
              (MessageSearchHit{{"g", 2}, "12", "组", "s", "图片", 3}));
    EXPECT_EQ(search_hit_from_json(
                  std::nullopt, hit(R"({"channel_id":"p","channel_type":1,"channel_remark":"R"})",
                                    R"(,"payload_json":"a<mark>b</mark>c</mark>")"))
                  ->text,
              "abc");
    const auto raw = search_hit_from_json(
        std::nullopt,
        hit(R"({"channel_id":"p","channel_type":1})", R"(,"payload_json":"not json")"));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->title, "p");
    EXPECT_EQ(raw->text, "not json");
    const auto marked = search_hit_from_json(
        std::nullopt,
        hit(R"({"channel_id":"p","channel_type":1})",
            R"(,"payload":{"type":1,"content":"x<mark>y</mark>"},"payload_json":"[")"));
    EXPECT_EQ(marked->text, "xy");
    EXPECT_EQ(
        search_hit_from_json(std::nullopt, hit(R"({"channel_id":"p","channel_type":1})", ""))->text,
        "");

    for (const char* bad_channel :
         {R"({"channel_id":"","channel_type":1})", R"({"channel_id":"p","channel_type":3})",
          R"({"channel_id":"p","channel_type":"1"})", R"(null)"}) {
        EXPECT_FALSE(search_hit_from_json(std::nullopt, hit(bad_channel, ""))) << bad_channel;
    }
    EXPECT_FALSE(search_hit_from_json(std::nullopt, hit(group, R"(,"is_deleted":1)")));
    JsonValue no_seq = hit(group, "");
    no_seq["message_seq"] = 0;
    EXPECT_FALSE(search_hit_from_json(std::nullopt, no_seq));

    // A filter keeps its own conversation only, kind included.
    EXPECT_TRUE(search_hit_from_json(ConversationKey{"g", 2}, hit(group, "")));
    EXPECT_FALSE(search_hit_from_json(ConversationKey{"g", 1}, hit(group, "")));
    EXPECT_FALSE(search_hit_from_json(ConversationKey{"h", 2}, hit(group, "")));
}

TEST(ServerRecords, CredentialFieldsMustBeNonEmptyStrings) {
    const auto record = json(R"({"token":"t","empty":"","number":5})");
    EXPECT_EQ(credential_string_field(record, "token").value(), "t");
    for (const char* key : {"empty", "number", "absent"}) {
        const auto field = credential_string_field(record, key);
        ASSERT_FALSE(field) << key;
        EXPECT_EQ(field.error(), "保存的登录凭据格式无效");
    }
}

TEST(MessageIds, PositiveDecimalNumbersOnly) {
    for (const char* good : {"1", "+7", "007", "9223372036854775807"}) {
        EXPECT_TRUE(positive_message_id(good)) << good;
    }
    for (const char* bad : {"0", "-5", "-0", "+", "-", "", " 12", "12 ", "12a", "+-1", "++1",
                            "9223372036854775808", "1.0"}) {
        EXPECT_FALSE(positive_message_id(bad)) << bad;
    }
    EXPECT_EQ(positive_message_id("+42"), 42);
}

TEST(MessageIds, DecimalIdsTakeAnySignedValue) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"0", 0},
        {"-5", -5},
        {"+7", 7},
        {"-0", 0},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"-+1", std::nullopt},
        {"--1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"abc", std::nullopt},
        {"1.0", std::nullopt},
    };
    for (const auto& [text, id] : cases) {
        EXPECT_EQ(decimal_message_id(text), id) << text;
    }
}

}  // namespace
}  // namespace mirvok::core::payload

// Messages into the real store and back: the record, its content text, the read-back rules and
// the visible-history page.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "mirvok-core/sdk_store.hpp"
#include "mirvok-core/sdk_store_records.hpp"
#include "mirvok/message_detail_json.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::core::sdk_migration {
namespace {

const ConversationKey kGroup{"g1", kGroupConversation};

ChatMessage text_message(std::string id, std::uint64_t seq, std::string text) {
    ChatMessage m;
    m.conversation = kGroup;
    m.id = std::move(id);
    m.seq = seq;
    m.sender = "u1";
    m.text = std::move(text);
    m.content_type = 1;
    m.sent_at = 1700000000;
    return m;
}

TEST(SdkMessageRecordTest, BuildsTheRecordAndItsContentByteForByte) {
    const auto record = build_sdk_message_record(text_message("123", 7, "hi"));
    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ(record->client_msg_no, "desktop-cache:123");
    EXPECT_EQ(record->message_id, 123);
    EXPECT_EQ(record->message_seq, 7u);
    EXPECT_EQ(record->timestamp, 1700000000);
    EXPECT_EQ(record->content_json,
              R"({"type":1,"content":"hi","desktop_cache":{"version":1,"attachment":null,)"
              R"("group_invite":null,"detail":null,"bot_keyboard":null}})");
    const tazu_message view = record->view();
    EXPECT_STREQ(view.channel_id, "g1");
    EXPECT_EQ(view.channel_type, 2);
    EXPECT_EQ(view.content_edited, nullptr);
    EXPECT_EQ(view.revoked, 0);

    ChatMessage edited = text_message("+42", 4294967295u, "中文\n");
    edited.edited = true;
    edited.sent_at.reset();
    const auto plus = build_sdk_message_record(edited);
    ASSERT_TRUE(plus) << plus.error();
    EXPECT_EQ(plus->client_msg_no, "desktop-cache:42");
    EXPECT_EQ(plus->timestamp, 0);
    EXPECT_EQ(plus->message_seq, 4294967295u);
    EXPECT_STREQ(plus->view().content_edited, plus->content_json.c_str());
    EXPECT_NE(plus->content_json.find("\"中文\\n\""), std::string::npos);

    ChatMessage recalled = text_message("-3", 1, std::string(kRecalledText));
    recalled.content_type = 0;
    const auto negative = build_sdk_message_record(recalled);
    ASSERT_TRUE(negative) << negative.error();
    EXPECT_EQ(negative->message_id, -3);
    EXPECT_EQ(negative->revoked, 1);
}

TEST(SdkMessageRecordTest, RefusesWhatTheStoreCannotHold) {
    struct Case {
        std::string id;
        std::uint64_t seq;
        std::string channel, sender, error;
    };
    const std::vector<Case> cases = {
        {"", 1, "g1", "u1", "cannot parse integer from empty string"},
        {"+", 1, "g1", "u1", "invalid digit found in string"},
        {"-", 1, "g1", "u1", "invalid digit found in string"},
        {"1 ", 1, "g1", "u1", "invalid digit found in string"},
        {"0x1", 1, "g1", "u1", "invalid digit found in string"},
        {"9223372036854775808", 1, "g1", "u1", "number too large to fit in target type"},
        {"-9223372036854775809", 1, "g1", "u1", "number too small to fit in target type"},
        {"1", 4294967296u, "g1", "u1", "out of range integral type conversion attempted"},
        {"1", 1, std::string("g\0", 2), "u1", "输入包含无效字符"},
        {"1", 1, "g1", std::string("u\0", 2), "输入包含无效字符"},
    };
    for (const Case& c : cases) {
        ChatMessage m = text_message(c.id, c.seq, "x");
        m.conversation.channel_id = c.channel;
        m.sender = c.sender;
        const auto record = build_sdk_message_record(m);
        ASSERT_FALSE(record) << c.id;
        EXPECT_EQ(record.error(), c.error) << c.id;
    }
    EXPECT_EQ(*parse_decimal_i64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(*parse_decimal_i64("042"), 42);
}

// A store row as the store hands it out.
tazu_message row(const char* content, std::uint8_t edited = 0, std::uint8_t revoked = 0,
                 const char* content_edited = nullptr) {
    tazu_message r{};
    r.channel_id = "g1";
    r.channel_type = 2;
    r.client_msg_no = "c";
    r.message_id = 9;
    r.message_seq = 3;
    r.from_uid = "u2";
    r.content_type = 1;
    r.content_json = content;
    r.timestamp = 1700000001;
    r.edited = edited;
    r.revoked = revoked;
    r.content_edited = content_edited;
    return r;
}

TEST(SdkMessageRecordTest, ReadsRowsBackByTheirCacheVersion) {
    const char* v1 = R"({"type":1,"content":"mine","desktop_cache":{"version":1,"attachment":"k1",)"
                     R"("group_invite":"9","detail":null,"bot_keyboard":null}})";
    // The readers' own texts, for the rows that must fail with them.
    const auto reader_error = [](auto read, const char* json) {
        return read(JsonValue::parse(json)).error().message;
    };
    const std::string bad_detail = reader_error(message_detail_from_value, R"({"Nope":1})");
    const std::string bad_keyboard =
        reader_error(bot_keyboard_from_value, R"([{"id":"a","text":"A"}])");
    const std::string not_json = parse_json_str("{").error().message;
    const char* unreadable_detail =
        R"({"type":1,"content":"t","desktop_cache":{"version":1,"attachment":"k",)"
        R"("group_invite":null,"detail":{"Nope":1},"bot_keyboard":null}})";
    const char* unreadable_keyboard =
        R"({"type":1,"content":"t","desktop_cache":{"version":1,"attachment":"k",)"
        R"("group_invite":null,"detail":null,"bot_keyboard":[{"id":"a","text":"A"}]}})";
    const char* unreadable_v2 =
        R"({"type":1,"content":"t","desktop_cache":{"version":2,"detail":{"Nope":1}}})";
    struct Case {
        const char* name;
        tazu_message in;
        bool ok;
        std::string text;  // the error text when the row fails
        std::optional<std::string> attachment;
        bool edited;
    };
    const std::vector<Case> cases = {
        {"version 1", row(v1), true, "mine", "k1", false},
        {"version 2",
         row(R"({"type":1,"content":"t","desktop_cache":{"version":2,"attachment":"k"}})"), true,
         "t", std::nullopt, false},
        {"version 1.0",
         row(R"({"type":1,"content":"t","desktop_cache":{"version":1.0,"attachment":"k"}})"), true,
         "t", std::nullopt, false},
        {"version \"1\"",
         row(R"({"type":1,"content":"t","desktop_cache":{"version":"1","attachment":"k"}})"), true,
         "t", std::nullopt, false},
        {"no cache", row(R"({"type":1,"content":"t"})"), true, "t", std::nullopt, false},
        {"edited reads the edit", row(v1, 1, 0, R"({"type":1,"content":"new"})"), true, "new",
         std::nullopt, true},
        {"recalled ignores the cache", row(v1, 1, 1, v1), true, std::string(kRecalledText),
         std::nullopt, false},
        // A null payload reads as a message this version cannot show.
        {"empty content", row(""), true, "当前版本暂不支持此消息", std::nullopt, false},
        {"null content", row(nullptr), true, "当前版本暂不支持此消息", std::nullopt, false},
        {"not JSON", row("{"), false, not_json, std::nullopt, false},
        {"unreadable detail", row(unreadable_detail), false, bad_detail, std::nullopt, false},
        {"unreadable keyboard", row(unreadable_keyboard), false, bad_keyboard, std::nullopt, false},
        {"unreadable but recalled", row(unreadable_detail, 0, 1), true, std::string(kRecalledText),
         std::nullopt, false},
        {"unreadable but version 2", row(unreadable_v2), true, "t", std::nullopt, false},
    };
    for (const Case& c : cases) {
        const auto message = chat_message_from_sdk_record(kGroup, c.in);
        ASSERT_EQ(message.has_value(), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_FALSE(c.text.empty()) << c.name;
            EXPECT_EQ(message.error(), c.text) << c.name;
            continue;
        }
        EXPECT_EQ(message->text, c.text) << c.name;
        EXPECT_EQ(message->attachment, c.attachment) << c.name;
        EXPECT_EQ(message->edited, c.edited) << c.name;
        EXPECT_EQ(message->id, "9") << c.name;
        EXPECT_EQ(message->sender, "u2") << c.name;
    }
}

// Feeds fixed rows to the page's row callback as the store would.
std::vector<tazu_message> g_rows;
tazu_err scripted_history(tazu_store*, const char*, std::uint8_t, std::uint32_t, std::int32_t,
                          tazu_message_row_fn callback, void* user_data, std::int32_t*) {
    for (const tazu_message& r : g_rows) {
        callback(&r, user_data);
    }
    return TAZU_OK;
}
tazu_err failing_history(tazu_store*, const char*, std::uint8_t, std::uint32_t, std::int32_t,
                         tazu_message_row_fn callback, void* user_data, std::int32_t*) {
    const tazu_message r = row(R"({"type":1,"content":"x"})");
    callback(&r, user_data);
    return TAZU_ERR_FAILED;
}

class SdkStorePageTest : public ::testing::Test {
  protected:
    SdkStore open_store() {
        auto store = SdkStore::load((temp_.path() / "store.sqlite3").string());
        if (!store) {
            ADD_FAILURE() << store.error();
            std::abort();
        }
        return std::move(*store);
    }
    testing::TempDir temp_;
    testing::ScopedEnv home_{"XDG_DATA_HOME", (temp_.path() / "home").string()};
};

TEST_F(SdkStorePageTest, KeepsVisibleRowsAndTheOwnReadCounts) {
    SdkStore store = open_store();
    const char* content = R"({"type":1,"content":"x"})";
    auto make = [&](std::int64_t id, std::uint32_t seq, const char* from, std::uint8_t readed,
                    std::int32_t count, std::uint8_t deleted = 0) {
        tazu_message r = row(content);
        r.message_id = id;
        r.message_seq = seq;
        r.from_uid = from;
        r.readed = readed;
        r.readed_count = count;
        r.deleted = deleted;
        return r;
    };
    g_rows = {make(10, 10, "me", 1, 3), make(9, 9, "me", 2, 3),    make(8, 8, "me", 1, 0),
              make(7, 7, "u2", 1, 3),   make(6, 6, "me", 0, 0, 1), make(0, 5, "me", 0, 0),
              make(4, 0, "me", 0, 0),   make(-1, 3, "me", 0, 0)};
    const auto page = store.visible_history(scripted_history, kGroup, 0, 30, "me");
    ASSERT_TRUE(page) << page.error();
    std::vector<std::string> ids;
    for (const auto& m : page->messages) {
        ids.push_back(m.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"10", "9", "8", "7"}));
    using Pairs = std::vector<std::pair<std::string, std::int64_t>>;
    EXPECT_EQ(page->read_counts, (Pairs{{"10", 3}}));
    const auto anonymous = store.visible_history(scripted_history, kGroup, 0, 30, std::nullopt);
    ASSERT_TRUE(anonymous);
    EXPECT_TRUE(anonymous->read_counts.empty());

    g_rows = {make(10, 10, "me", 0, 0), row("{"), make(8, 8, "me", 0, 0)};
    const auto broken = store.visible_history(scripted_history, kGroup, 0, 30, "me");
    ASSERT_FALSE(broken);
    EXPECT_FALSE(broken.error().empty());

    EXPECT_EQ(store.visible_history(failing_history, kGroup, 0, 30, "me").error(),
              "SDK 历史读取失败 (7)");
    EXPECT_EQ(
        store.visible_history(scripted_history, {std::string("g\0", 2), 2}, 0, 30, "me").error(),
        "输入包含无效字符");
}

TEST_F(SdkStorePageTest, AMessageWithEveryExtraComesBackEqual) {
    SdkStore store = open_store();
    ChatMessage full = text_message("501", 12, "看这个");
    full.content_type = 2;
    full.attachment = "media/abc.png";
    full.group_invite = "8812";
    full.detail = MessageDetail{MessageDetail::Location{31.5, 121.25, "外滩", "上海"}};
    full.bot_keyboard =
        BotKeyboardRows({{BotButton{"b1", "是", std::nullopt}, BotButton{"b2", "否", "u9"}},
                         {BotButton{"b3", "x", {}}}});
    ChatMessage plain = text_message("500", 11, "hello");

    std::vector<SdkMessageRecord> records;
    for (const ChatMessage& m : {full, plain}) {
        auto record = build_sdk_message_record(m);
        ASSERT_TRUE(record) << record.error();
        records.push_back(std::move(*record));
    }
    auto written = store.project_confirmed(store.api().tazu_store_project_confirmed, records);
    ASSERT_TRUE(written) << written.error();
    const auto page =
        store.visible_history(store.api().tazu_store_visible_history, kGroup, 0, 30, "u1");
    ASSERT_TRUE(page) << page.error();
    ASSERT_EQ(page->messages.size(), 2u);
    EXPECT_EQ(page->messages[0], full);
    EXPECT_EQ(page->messages[1], plain);

    // Below a sequence only the older message comes.
    const auto older =
        store.visible_history(store.api().tazu_store_visible_history, kGroup, 12, 30, "u1");
    ASSERT_TRUE(older);
    ASSERT_EQ(older->messages.size(), 1u);
    EXPECT_EQ(older->messages[0].id, "500");
}

}  // namespace
}  // namespace mirvok::core::sdk_migration

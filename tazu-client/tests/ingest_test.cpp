// Message ingest through the exported interface, on real files, plain and protected: the unread
// rules, the last-message rule, suppressed and duplicate messages, the merge with an imported
// copy, rollback on a failed write and the conversation callback after the commit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store_test_support.hpp"

namespace qv::im::store {
namespace {

using testing::StoreFileTest;
using testing::TestMessage;
using testing::text_content;

struct Notice {
    std::string channel_id;
    std::int32_t unread = 0;
    std::string last_client_msg_no;
    std::string last_content_json;
    // whether the message was already committed when the callback ran
    std::int64_t rows_seen_from_outside = -1;
};

class Ingest : public StoreFileTest {
  protected:
    void SetUp() override {
        StoreFileTest::SetUp();
        tazu_store_on_conversation_changed(store(), &Ingest::record_notice, this);
    }

    // Ingests and returns the computed conversation (copied out of the handle's buffers).
    tazu_conversation ingest(const TestMessage& message, tazu_err expected = TAZU_OK) {
        const tazu_message m = message.view();
        tazu_conversation out{};
        EXPECT_EQ(tazu_store_ingest_message(store(), &m, &out), expected) << message.client_msg_no;
        if (out.channel_id != nullptr) {
            last_channel_ = out.channel_id;
            last_key_ = out.last_client_msg_no;
            last_content_ = out.last_content_json;
        }
        return out;
    }
    std::int32_t unread(const char* channel = "g") {
        tazu_conversation out{};
        EXPECT_EQ(tazu_store_get_conversation(store(), channel, 2, &out), TAZU_OK);
        return out.unread;
    }

    static void record_notice(const tazu_conversation* c, void* self) {
        auto* test = static_cast<Ingest*>(self);
        // A second connection sees the message only once it is committed.
        testing::RawDb outside(test->path_);
        test->notices_.push_back({c->channel_id, c->unread, c->last_client_msg_no,
                                  c->last_content_json,
                                  outside.number("SELECT count(*) FROM messages")});
    }

    std::vector<Notice> notices_;
    std::string last_channel_;
    std::string last_key_;
    std::string last_content_;
};

TEST_P(Ingest, UnreadRulesForOwnDuplicateAndOldMessages) {
    ASSERT_EQ(tazu_store_set_self_uid(store(), "me"), TAZU_OK);
    // The floor is the larger unread mark: 5.
    tazu_unread_snapshot marks{};
    ASSERT_EQ(tazu_store_apply_unread_snapshot(store(), "g", 2, "me", 5, 3, &marks), TAZU_OK);
    ASSERT_EQ(tazu_store_clear_unread(store(), "g", 2), TAZU_OK);

    struct Case {
        const char* what;
        TestMessage message;
        std::int32_t unread_after;
    };
    const Case cases[] = {
        {"above the floor", {.client_msg_no = "a", .message_id = 1, .message_seq = 6}, 1},
        {"the same again", {.client_msg_no = "a", .message_id = 1, .message_seq = 6}, 1},
        {"own message",
         {.client_msg_no = "b", .message_id = 2, .message_seq = 7, .from_uid = "me"},
         1},
        {"uid differs by case",
         {.client_msg_no = "c", .message_id = 3, .message_seq = 8, .from_uid = "Me"},
         2},
        {"at the floor", {.client_msg_no = "d", .message_id = 4, .message_seq = 5}, 2},
        {"below the floor", {.client_msg_no = "e", .message_id = 5, .message_seq = 1}, 2},
        {"no sequence number", {.client_msg_no = "f", .message_seq = 0}, 3},
        {"status and type play no part",
         {.client_msg_no = "h", .message_id = 6, .message_seq = 9, .content_type = 99, .status = 2},
         4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ingest(c.message).unread, c.unread_after) << c.what;
        EXPECT_EQ(unread(), c.unread_after) << c.what;
    }
    EXPECT_EQ(tazu_store_message_count(store(), "g", 2), 7) << "everything is stored";

    // Without a self uid the user's own messages count like any other.
    ASSERT_EQ(tazu_store_set_self_uid(store(), nullptr), TAZU_OK);
    EXPECT_EQ(
        ingest({.client_msg_no = "i", .message_id = 7, .message_seq = 10, .from_uid = "me"}).unread,
        5);
}

TEST_P(Ingest, TheLastMessageIsTheNewestBySequenceThenTime) {
    struct Case {
        const char* what;
        TestMessage message;
        const char* last_after;
    };
    const Case cases[] = {
        {"first message",
         {.client_msg_no = "m5", .message_id = 5, .message_seq = 5, .timestamp = 50},
         "m5"},
        {"older sequence",
         {.client_msg_no = "m4", .message_id = 4, .message_seq = 4, .timestamp = 90},
         "m5"},
        {"same sequence, earlier time",
         {.client_msg_no = "x", .message_id = 6, .message_seq = 5, .timestamp = 49},
         "m5"},
        {"same sequence and time",
         {.client_msg_no = "y", .message_id = 7, .message_seq = 5, .timestamp = 50},
         "y"},
        {"newer sequence, older time",
         {.client_msg_no = "m9",
          .message_id = 9,
          .message_seq = 9,
          .content_json = "{\"n\":9}",
          .timestamp = 1},
         "m9"},
    };
    for (const Case& c : cases) {
        const tazu_conversation out = ingest(c.message);
        EXPECT_EQ(last_key_, c.last_after) << c.what;
        EXPECT_EQ(out.channel_type, 2) << c.what;
    }
    EXPECT_EQ(unread(), 5) << "the older message still counts";
    tazu_conversation stored{};
    ASSERT_EQ(tazu_store_get_conversation(store(), "g", 2, &stored), TAZU_OK);
    EXPECT_EQ(stored.last_message_seq, 9u);
    EXPECT_EQ(stored.last_timestamp, 1);
    EXPECT_STREQ(stored.last_content_json, "{\"n\":9}");
    if (GetParam()) {
        EXPECT_NE(raw().text("SELECT typeof(last_content_json) FROM conversations"), "text")
            << "the last content is sealed";
    }

    // A new channel gets its row with the message as its last one; the user's own counts 0.
    ASSERT_EQ(tazu_store_set_self_uid(store(), "me"), TAZU_OK);
    const tazu_conversation fresh =
        ingest({.channel_id = "new", .client_msg_no = "z", .from_uid = "me"});
    EXPECT_EQ(fresh.unread, 0);
    EXPECT_STREQ(fresh.last_client_msg_no, "z");
}

TEST_P(Ingest, SuppressedMessagesWriteNothingAndNotifyNobody) {
    ingest({.client_msg_no = "kept", .message_id = 20, .message_seq = 20, .timestamp = 7});
    const tazu_history_boundary boundary{"g", 2, 10};
    ASSERT_EQ(tazu_store_import_history(store(), &boundary, 1, nullptr, 0), TAZU_OK);
    ASSERT_EQ(tazu_store_hide_message(store(), "g", 2, 33), TAZU_OK);
    notices_.clear();

    const TestMessage suppressed[] = {
        {.client_msg_no = "cleared", .message_id = 8, .message_seq = 10},
        {.client_msg_no = "hidden", .message_id = 33, .message_seq = 33},
        {.client_msg_no = "hidden-unconfirmed", .message_id = 33, .message_seq = 0},
    };
    for (const TestMessage& message : suppressed) {
        const tazu_conversation out = ingest(message);
        EXPECT_EQ(out.unread, 1) << message.client_msg_no;
        EXPECT_EQ(last_key_, "kept") << "the stored conversation is returned";
    }
    EXPECT_EQ(tazu_store_message_count(store(), "g", 2), 1);
    EXPECT_TRUE(notices_.empty());

    // A channel without a row answers with its empty record.
    const tazu_history_boundary other{"other", 2, 5};
    ASSERT_EQ(tazu_store_import_history(store(), &other, 1, nullptr, 0), TAZU_OK);
    const tazu_conversation none =
        ingest({.channel_id = "other", .client_msg_no = "c", .message_id = 9, .message_seq = 3});
    EXPECT_EQ(last_channel_, "other");
    EXPECT_EQ(none.unread, 0);
    EXPECT_EQ(last_key_, "");
    EXPECT_EQ(none.last_message_seq, 0u);
    EXPECT_EQ(raw().number("SELECT count(*) FROM conversations WHERE channel_id = 'other'"), 0);
}

TEST_P(Ingest, TheCallbackFiresAfterTheCommitWithTheShownConversation) {
    ingest({.client_msg_no = "a",
            .message_id = 1,
            .message_seq = 1,
            .content_json = text_content("hi")});
    ingest({.client_msg_no = "a",
            .message_id = 1,
            .message_seq = 1,
            .content_json = text_content("hi")});
    ASSERT_EQ(notices_.size(), 2u) << "a repeated message notifies again";
    for (const Notice& notice : notices_) {
        EXPECT_EQ(notice.channel_id, "g");
        EXPECT_EQ(notice.unread, 1);
        EXPECT_EQ(notice.last_client_msg_no, "a");
        EXPECT_EQ(notice.last_content_json, text_content("hi"));
        EXPECT_EQ(notice.rows_seen_from_outside, 1) << "committed before the callback";
    }

    // The notice shows a recalled last message as the placeholder; the out record is as computed.
    ingest({.client_msg_no = "b",
            .message_id = 2,
            .message_seq = 2,
            .content_json = text_content("b")});
    ASSERT_EQ(tazu_store_revoke_message(store(), 2, "x"), TAZU_OK);
    ingest({.client_msg_no = "b",
            .message_id = 2,
            .message_seq = 2,
            .content_json = text_content("b")});
    EXPECT_EQ(last_content_, text_content("b"));
    EXPECT_EQ(notices_.back().last_content_json, "{\"type\":1006,\"content\":\"[消息已撤回]\"}");

    // The message callback is not ingest's.
    int message_calls = 0;
    tazu_store_on_message_changed(
        store(), [](int64_t, void* n) { ++*static_cast<int*>(n); }, &message_calls);
    ingest({.client_msg_no = "c", .message_id = 3, .message_seq = 3});
    EXPECT_EQ(message_calls, 0);
}

TEST_P(Ingest, ALiveMessageTakesOverItsImportedCopy) {
    TestMessage imported{
        .client_msg_no = "desktop-cache:1", .message_id = 42, .message_seq = 4, .timestamp = 5};
    const tazu_message m = imported.view();
    ASSERT_EQ(tazu_store_import_confirmed(store(), &m, 1), TAZU_OK);
    const tazu_conversation summary{"g", 2, 0, "desktop-cache:1", 4, 5, ""};
    ASSERT_EQ(tazu_store_put_conversation(store(), &summary), TAZU_OK);

    // Older than the last message, so only the rename moves the reference.
    const tazu_conversation out =
        ingest({.client_msg_no = "live", .message_id = 42, .message_seq = 4, .timestamp = 1});
    EXPECT_EQ(out.unread, 0) << "the message was already there";
    EXPECT_EQ(last_key_, "live");
    EXPECT_EQ(raw().column("SELECT client_msg_no || ':' || imported FROM messages"),
              (std::vector<std::string>{"live:0"}));
}

TEST_P(Ingest, AFailedWriteRollsBackAndReportsNothing) {
    ingest({.client_msg_no = "a", .message_id = 1, .message_seq = 1});
    notices_.clear();
    raw().must(
        "CREATE TRIGGER refuse BEFORE UPDATE ON conversations BEGIN SELECT RAISE(ABORT, 'no'); "
        "END");
    const TestMessage second{.client_msg_no = "b", .message_id = 2, .message_seq = 2};
    const tazu_message m = second.view();
    tazu_conversation out{};
    out.unread = 77;
    EXPECT_EQ(tazu_store_ingest_message(store(), &m, &out), TAZU_ERR_FAILED);
    EXPECT_EQ(out.unread, 77) << "the out record is untouched";
    EXPECT_EQ(tazu_store_message_count(store(), "g", 2), 1) << "the message went with it";
    EXPECT_TRUE(notices_.empty());

    raw().must("DROP TRIGGER refuse");
    EXPECT_EQ(tazu_store_ingest_message(store(), &m, nullptr), TAZU_OK) << "out is optional";

    tazu_message no_key = m;
    no_key.client_msg_no = nullptr;
    tazu_message no_channel = m;
    no_channel.channel_id = nullptr;
    EXPECT_EQ(tazu_store_ingest_message(nullptr, &m, nullptr), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_ingest_message(store(), nullptr, nullptr), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_ingest_message(store(), &no_key, nullptr), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_ingest_message(store(), &no_channel, nullptr), TAZU_ERR_INVALID_ARGUMENT);
}

INSTANTIATE_TEST_SUITE_P(Modes, Ingest, ::testing::Bool(), testing::mode_name);

}  // namespace
}  // namespace qv::im::store

// Conversations through the exported interface, on real files, plain and protected: the summary
// as shown, the list, unread counts and their bounds, and server unread snapshots.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store/conversation_record.hpp"
#include "store_test_support.hpp"

namespace qv::im::store {
namespace {

using testing::StoreFileTest;

// The largest unread count, written out so that a wrong limit in the store cannot hide.
constexpr std::int32_t kLargestUnread = 2147483647;

// Holds copies of the strings, so a test can keep a result across later calls on the store
// whatever becomes of the pointers in the C record.
struct Conversation {
    std::string channel_id;
    std::uint8_t channel_type = 2;
    std::int32_t unread = 0;
    std::string last_client_msg_no;
    std::uint32_t last_message_seq = 0;
    std::int64_t last_timestamp = 0;
    std::string last_content_json;

    static Conversation of(const tazu_conversation& c) {
        // The values are matched to the fields by position, so their order must follow the
        // declarations above. No string may be null here, since building a std::string from a null
        // pointer is undefined.
        return {c.channel_id,       c.channel_type,   c.unread,           c.last_client_msg_no,
                c.last_message_seq, c.last_timestamp, c.last_content_json};
    }
};

// Each test runs twice, once on a plain and once on a protected file, so expectations on stored
// bytes must hold for both.
class Conversations : public StoreFileTest {
  protected:
    void put_conversation(const char* channel, std::int32_t unread, const char* last_key,
                          std::int64_t timestamp, const char* content) {
        // Channel type 2 and sequence 1 are fixed; tests that need other values write the record
        // themselves.
        const tazu_conversation c{channel, 2, unread, last_key, 1, timestamp, content};
        ASSERT_EQ(tazu_store_put_conversation(store(), &c), TAZU_OK);
    }
    Conversation get(const char* channel) {
        tazu_conversation out{};
        EXPECT_EQ(tazu_store_get_conversation(store(), channel, 2, &out), TAZU_OK) << channel;
        // After a failed call the zeroed record may still hold null strings, which
        // Conversation::of cannot take, so an empty one is returned and the EXPECT above reports
        // the failure.
        return out.channel_id == nullptr ? Conversation{} : Conversation::of(out);
    }
    std::vector<std::string> list(std::int32_t limit) {
        std::vector<std::string> channels;
        // Starts at -1, which no vector size equals, so a count that is never written fails the
        // comparison below.
        std::int32_t count = -1;
        auto collect = [](const tazu_conversation* c, void* out) {
            static_cast<std::vector<std::string>*>(out)->push_back(c->channel_id);
        };
        EXPECT_EQ(tazu_store_list_conversations(store(), limit, collect, &channels, &count),
                  TAZU_OK);
        EXPECT_EQ(count, static_cast<std::int32_t>(channels.size()));
        return channels;
    }
    // The reader is always "me", so messages put with that from_uid count as the user's own.
    tazu_unread_snapshot snapshot(std::uint32_t last, std::uint32_t read_to,
                                  const char* channel = "g") {
        tazu_unread_snapshot out{};
        EXPECT_EQ(tazu_store_apply_unread_snapshot(store(), channel, 2, "me", last, read_to, &out),
                  TAZU_OK);
        return out;
    }
};

TEST_P(Conversations, TheLastMessageShowsAsItIsNow) {
    const char* original = "{\"type\":1,\"content\":\"first\"}";
    const char* channels[] = {"recalled", "edited", "deleted", "missing"};
    // The ids follow the order of the list: recalled is 1, edited 2, deleted 3 and missing 4. The
    // calls below address the messages by these numbers, so reordering the names breaks them.
    for (std::int64_t id = 1; const char* channel : channels) {
        put({.channel_id = channel,
             .client_msg_no = "last",
             .message_id = id++,
             .message_seq = 1,
             .content_json = original});
        // The missing conversation names "gone" as its last message, a key that no message has, so
        // revoking message 4 must not alter what it shows.
        put_conversation(channel, 1, channel == std::string("missing") ? "gone" : "last", 5,
                         original);
    }
    // Hex compares the raw stored bytes in both modes. Sealing the same text again gives other
    // bytes, so in a protected store this also catches a summary that was rewritten with equal
    // content.
    const auto stored = raw().column("SELECT hex(last_content_json) FROM conversations");
    ASSERT_EQ(tazu_store_revoke_message(store(), 1, "u"), TAZU_OK);
    ASSERT_EQ(tazu_store_edit_message(store(), 2, "{\"e\":1}"), TAZU_OK);
    ASSERT_EQ(tazu_store_delete_message(store(), 3), TAZU_OK);
    ASSERT_EQ(tazu_store_revoke_message(store(), 4, "u"), TAZU_OK);  // not the last message
    // The summary follows the state of the message it names: a notice for a recalled one, the new
    // text for an edited one, nothing for a deleted one. Only when that message cannot be found
    // does the stored copy show.
    EXPECT_EQ(get("recalled").last_content_json, "{\"type\":1006,\"content\":\"[消息已撤回]\"}");
    EXPECT_EQ(get("edited").last_content_json, "{\"e\":1}");
    EXPECT_EQ(get("deleted").last_content_json, "");
    EXPECT_EQ(get("missing").last_content_json, original);
    EXPECT_EQ(raw().column("SELECT hex(last_content_json) FROM conversations"), stored)
        << "what is stored stays as written";
}

TEST_P(Conversations, PutGetAndListTheSummary) {
    tazu_conversation out{};
    EXPECT_EQ(tazu_store_get_conversation(store(), "none", 2, &out), TAZU_ERR_NOT_FOUND);
    // Null strings are accepted on writing and read back as empty ones.
    const tazu_conversation bare{"a", 2, 3, nullptr, 0, 10, nullptr};
    ASSERT_EQ(tazu_store_put_conversation(store(), &bare), TAZU_OK);
    const Conversation a = get("a");
    EXPECT_EQ(a.unread, 3);
    EXPECT_EQ(a.last_client_msg_no, "");
    EXPECT_EQ(a.last_content_json, "");

    // Writing again replaces the summary only.
    raw().must(
        "UPDATE conversations SET snapshot_position = 4, snapshot_pinned = 1, sync_version = 9, "
        "unread_last_seq = 7, unread_read_to = 6");
    // The columns set just above are not part of the C record, so a put that replaced the whole
    // row would lose them.
    put_conversation("a", 1, "k", 30, "{\"x\":1}");
    const Conversation again = get("a");
    EXPECT_EQ(again.unread, 1);
    EXPECT_EQ(again.last_client_msg_no, "k");
    EXPECT_EQ(again.last_timestamp, 30);
    EXPECT_EQ(again.last_content_json, "{\"x\":1}");
    // The five columns joined in order: 4, 1, 9, 7 and 6.
    EXPECT_EQ(raw().text("SELECT snapshot_position || snapshot_pinned || sync_version || "
                         "unread_last_seq || unread_read_to FROM conversations"),
              "41976");

    put_conversation("b", 0, "", 20, "");
    put_conversation("c", 0, "", 40, "");
    // Newest first by timestamp: c has 40, a was rewritten with 30 and b has 20. A limit of zero
    // or less, as here and in the next line, returns every row.
    EXPECT_EQ(list(0), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(list(-5).size(), 3u);
    EXPECT_EQ(list(2), (std::vector<std::string>{"c", "a"}));
}

TEST_P(Conversations, UnreadCountsStayWithinTheirRange) {
    put_conversation("a", -5, "", 1, "");
    EXPECT_EQ(get("a").unread, 0) << "a negative count is stored as 0";
    put_conversation("b", kLargestUnread, "", 2, "");
    put_conversation("c", kLargestUnread, "", 3, "");
    // Their sum would wrap to -2 as a 32-bit value.
    EXPECT_EQ(tazu_store_conversation_unread_total(store()), kLargestUnread);
    // Counts beyond the range (a file written elsewhere) read clamped, never wrapped.
    raw().must("UPDATE conversations SET unread = 4294967296 WHERE channel_id = 'b'");
    // The value in b is 2 to the power 32, which would read as 0 if cut to 32 bits. This one is
    // the largest 64-bit integer, so adding the two overflows even 64-bit arithmetic, and the
    // total must still come out clamped.
    raw().must("UPDATE conversations SET unread = 9223372036854775807 WHERE channel_id = 'c'");
    EXPECT_EQ(get("b").unread, kLargestUnread);
    EXPECT_EQ(tazu_store_conversation_unread_total(store()), kLargestUnread);

    // Adding one at the limit must leave the count there, as signed overflow is undefined.
    EXPECT_EQ(increment_unread(kLargestUnread), kLargestUnread);
    EXPECT_EQ(increment_unread(41), 42);
    EXPECT_EQ(clamp_unread(-1), 0);
}

TEST_P(Conversations, ClearingAndTotals) {
    EXPECT_EQ(tazu_store_conversation_unread_total(store()), 0);
    // A null store gives -1, which keeps the failure apart from the 0 of an empty store.
    EXPECT_EQ(tazu_store_conversation_unread_total(nullptr), -1);
    // Clearing an unknown conversation succeeds without creating a row for it.
    ASSERT_EQ(tazu_store_clear_unread(store(), "none", 2), TAZU_OK);
    EXPECT_EQ(raw().number("SELECT count(*) FROM conversations"), 0);

    put_conversation("a", 4, "", 1, "");
    put_conversation("b", 5, "", 1, "");
    // Gives both rows server marks; clearing a must set only its count to 0 and leave them, hence
    // "83" below (8, then 3).
    raw().must("UPDATE conversations SET unread_last_seq = 8, unread_read_to = 3");
    ASSERT_EQ(tazu_store_clear_unread(store(), "a", 2), TAZU_OK);
    EXPECT_EQ(get("a").unread, 0);
    EXPECT_EQ(tazu_store_conversation_unread_total(store()), 5);
    EXPECT_EQ(raw().text("SELECT unread_last_seq || unread_read_to FROM conversations "
                         "WHERE channel_id = 'a'"),
              "83");
}

TEST_P(Conversations, UnreadSnapshotsCountTheServerGapAndNewerMessagesOfOthers) {
    // With no messages stored, the count is the server's gap alone: 10 - 7 = 3.
    tazu_unread_snapshot out = snapshot(10, 7);
    EXPECT_EQ(out.unread_last_seq, 10u);
    EXPECT_EQ(out.unread_read_to, 7u);
    EXPECT_EQ(out.unread, 3);
    EXPECT_EQ(get("g").last_client_msg_no, "") << "the row is created with its key only";

    out = snapshot(8, 6);  // older in both marks
    // Each mark only moves forward, so 8 and 6 leave 10 and 7 in place, and the count stays 3.
    EXPECT_EQ(out.unread_last_seq, 10u);
    EXPECT_EQ(out.unread_read_to, 7u);
    EXPECT_EQ(out.unread, 3);

    // Stored messages above every mark: only others' visible ones count, each sequence once.
    put({.client_msg_no = "other13", .message_id = 13, .message_seq = 13, .from_uid = "u"});
    put({.client_msg_no = "other13b", .message_id = 14, .message_seq = 13, .from_uid = "v"});
    put({.client_msg_no = "other15", .message_id = 15, .message_seq = 15, .from_uid = "u"});
    put({.client_msg_no = "mine16", .message_id = 16, .message_seq = 16, .from_uid = "me"});
    put({.client_msg_no = "deleted17", .message_id = 17, .message_seq = 17, .from_uid = "u"});
    put({.client_msg_no = "hidden18", .message_id = 18, .message_seq = 18, .from_uid = "u"});
    // Sequence 12 equals the last mark of the next snapshot, so it lies within the server's range
    // and must not be counted again.
    put({.client_msg_no = "at12", .message_id = 12, .message_seq = 12, .from_uid = "u"});
    ASSERT_EQ(tazu_store_delete_message(store(), 17), TAZU_OK);
    ASSERT_EQ(tazu_store_hide_message(store(), "g", 2, 18), TAZU_OK);
    // The gap is 12 - 12 = 0, so only stored messages count. Sequence 13 has two messages but
    // counts once and 15 adds one; 16 is the user's own, 17 is deleted, 18 is hidden and 12 is not
    // above the mark.
    out = snapshot(12, 12);
    EXPECT_EQ(out.unread, 2) << "13 and 15";
    EXPECT_EQ(get("g").unread, 2);

    // A cleared range no longer counts (the boundary row is written beside the schema's cleanup).
    raw().must("DROP TRIGGER apply_history_boundary");
    raw().must("INSERT INTO history_boundaries VALUES ('g', 2, 13)");
    // The boundary at 13 takes out both messages of that sequence, so 15 alone is left.
    EXPECT_EQ(snapshot(12, 12).unread, 1);

    // The server's gap alone is capped at the largest count.
    EXPECT_EQ(snapshot(4294967295u, 0, "wide").unread, kLargestUnread);
}

TEST_P(Conversations, AFailedSnapshotChangesNothing) {
    // Only updates are refused, so the row for the new conversation can be inserted before the
    // snapshot fails. That makes the empty table below a test of the rollback.
    raw().must(
        "CREATE TRIGGER refuse BEFORE UPDATE ON conversations BEGIN SELECT RAISE(ABORT, 'no'); "
        "END");
    // Preset to values the snapshot would not produce, so that an early write to the record shows.
    tazu_unread_snapshot out{1, 2, 3};
    EXPECT_EQ(tazu_store_apply_unread_snapshot(store(), "g", 2, "me", 10, 7, &out),
              TAZU_ERR_FAILED);
    EXPECT_EQ(out.unread, 3) << "the caller's record is written only after the commit";
    EXPECT_EQ(raw().number("SELECT count(*) FROM conversations"), 0) << "the new row is gone too";

    struct Case {
        const char* channel;
        std::uint8_t type;
        const char* self;
        tazu_unread_snapshot* out;
    };
    // Each row spoils a single argument and keeps the others valid, so a refusal can be traced to
    // that one check.
    const Case invalid[] = {{nullptr, 2, "me", &out}, {"", 2, "me", &out}, {"g", 0, "me", &out},
                            {"g", 2, nullptr, &out},  {"g", 2, "", &out},  {"g", 2, "me", nullptr}};
    for (const Case& c : invalid) {
        EXPECT_EQ(tazu_store_apply_unread_snapshot(store(), c.channel, c.type, c.self, 1, 1, c.out),
                  TAZU_ERR_INVALID_ARGUMENT);
    }
    EXPECT_EQ(tazu_store_get_conversation(store(), nullptr, 2, nullptr), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_put_conversation(store(), nullptr), TAZU_ERR_INVALID_ARGUMENT);
    const tazu_conversation no_channel{nullptr, 2, 0, nullptr, 0, 0, nullptr};
    EXPECT_EQ(tazu_store_put_conversation(store(), &no_channel), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_clear_unread(store(), nullptr, 2), TAZU_ERR_INVALID_ARGUMENT);
    std::int32_t count = 5;
    EXPECT_EQ(tazu_store_list_conversations(store(), 0, nullptr, nullptr, &count),
              TAZU_ERR_INVALID_ARGUMENT);
    // The count is reset to 0 even when the call is refused for lack of a callback, so a caller
    // never reads the old 5 as a result.
    EXPECT_EQ(count, 0);
}

// Bool() supplies false and true, which are the two store modes, and mode_name turns them into
// readable test names.
INSTANTIATE_TEST_SUITE_P(Modes, Conversations, ::testing::Bool(), testing::mode_name);

}  // namespace
}  // namespace qv::im::store

// History import, projection and replay through the exported interface, on real files, plain and
// protected: boundaries that clear or cover messages, import that never changes a stored row,
// projection that only adds recalls and edits, replay after a boundary moved, and whole batches
// that fail or are refused without leaving anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store_test_support.hpp"

namespace qv::im::store {
namespace {

using testing::collect_message;
using testing::StoreFileTest;
using testing::text_content;

// A confirmed message of the service, all seventeen fields.
struct Confirmed {
    std::string channel_id = "g";
    std::uint8_t channel_type = 2;
    std::string client_msg_no = "";
    std::int64_t message_id = 0;
    std::uint32_t message_seq = 0;
    std::string content_json = "{}";
    std::int64_t timestamp = 100;
    std::int32_t status = 0;
    std::uint8_t revoked = 0;
    std::uint8_t edited = 0;
    std::string content_edited = "";
    std::uint8_t deleted = 0;
    std::uint8_t readed = 0;
    std::int32_t readed_count = 0;

    tazu_message view() const {
        return tazu_message{channel_id.c_str(),
                            channel_type,
                            client_msg_no.c_str(),
                            message_id,
                            message_seq,
                            "friend",
                            1,
                            content_json.c_str(),
                            timestamp,
                            status,
                            revoked,
                            "rev",
                            edited,
                            content_edited.c_str(),
                            deleted,
                            readed,
                            readed_count};
    }
};

// The records point into `messages`, which must outlive them.
std::vector<tazu_message> views(const std::vector<Confirmed>& messages) {
    std::vector<tazu_message> out;
    for (const Confirmed& m : messages) {
        out.push_back(m.view());
    }
    return out;
}
void views(std::vector<Confirmed>&&) = delete;

Confirmed numbered(std::uint32_t seq) {
    return {.client_msg_no = "c" + std::to_string(seq),
            .message_id = 1000 + seq,
            .message_seq = seq,
            .content_json = text_content("m" + std::to_string(seq))};
}

class History : public StoreFileTest {
  protected:
    tazu_err import(const std::vector<Confirmed>& messages,
                    const std::vector<tazu_history_boundary>& boundaries = {}) {
        const auto m = views(messages);
        return tazu_store_import_history(store(), boundaries.data(),
                                         static_cast<std::int32_t>(boundaries.size()), m.data(),
                                         static_cast<std::int32_t>(m.size()));
    }
    tazu_err project(const std::vector<Confirmed>& messages) {
        const auto m = views(messages);
        return tazu_store_project_confirmed(store(), m.data(), static_cast<std::int32_t>(m.size()));
    }
    // Every row of the channel, newest first.
    std::vector<MessageRecord> rows(const char* channel = "g") {
        std::vector<MessageRecord> out;
        EXPECT_EQ(tazu_store_history(store(), channel, 2, 0, 1000, collect_message, &out, nullptr),
                  TAZU_OK);
        return out;
    }
    std::vector<std::string> keys(const char* channel = "g") {
        std::vector<std::string> out;
        for (const MessageRecord& r : rows(channel)) {
            out.push_back(r.client_msg_no);
        }
        return out;
    }
};

TEST_P(History, BoundariesClearAndCoverMessages) {
    ASSERT_EQ(import({numbered(1), numbered(2), numbered(3), numbered(6)}), TAZU_OK);
    testing::TestMessage unconfirmed{.client_msg_no = "pending"};
    put(unconfirmed);
    const tazu_conversation summary{"g", 2, 4, "c3", 3, 100, "{}"};
    ASSERT_EQ(tazu_store_put_conversation(store(), &summary), TAZU_OK);

    // A boundary of the same call acts before its messages: 4 and 5 are covered, 7 is not.
    ASSERT_EQ(import({numbered(4), numbered(5), numbered(7)}, {{"g", 2, 5}}), TAZU_OK);
    EXPECT_EQ(keys(), (std::vector<std::string>{"c7", "c6", "pending"}));
    tazu_conversation out{};
    ASSERT_EQ(tazu_store_get_conversation(store(), "g", 2, &out), TAZU_OK);
    EXPECT_STREQ(out.last_client_msg_no, "") << "the cleared last message leaves the summary";
    EXPECT_EQ(out.unread, 0);

    // Equal or lower boundaries change nothing; a higher one for another channel stays there.
    ASSERT_EQ(import({}, {{"g", 2, 5}, {"g", 2, 2}, {"other", 2, 9}}), TAZU_OK);
    EXPECT_EQ(keys(), (std::vector<std::string>{"c7", "c6", "pending"}));
    EXPECT_EQ(raw().number("SELECT through_seq FROM history_boundaries WHERE channel_id = 'g'"), 5);
    ASSERT_EQ(import({}, {{"g", 2, 6}}), TAZU_OK);
    EXPECT_EQ(keys(), (std::vector<std::string>{"c7", "pending"}));
}

TEST_P(History, ImportStoresNewMessagesOnlyAsImportedCopies) {
    Confirmed read = numbered(1);
    read.readed = 1;
    read.readed_count = 3;
    read.status = 2;
    ASSERT_EQ(import({read}), TAZU_OK);
    const Confirmed original = numbered(2);
    ASSERT_EQ(import({original}), TAZU_OK);
    ASSERT_EQ(tazu_store_set_message_read_state(store(), 1002, 0, 0), TAZU_OK);

    // The same id under another number, or the same number with another id: nothing changes.
    Confirmed same_id = numbered(2);
    same_id.client_msg_no = "other";
    same_id.readed = 1;
    same_id.content_json = "{\"changed\":1}";
    Confirmed same_number = numbered(2);
    same_number.message_id = 5555;
    same_number.readed_count = 9;
    const std::vector<Confirmed> pair = {same_id, same_number};
    const auto confirmed = views(pair);
    ASSERT_EQ(tazu_store_import_confirmed(store(), confirmed.data(), 2), TAZU_OK);

    const auto stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].client_msg_no, "c2");
    EXPECT_EQ(stored[0].content_json, original.content_json);
    EXPECT_FALSE(stored[0].readed);
    EXPECT_EQ(stored[0].readed_count, 0);
    EXPECT_TRUE(stored[1].readed);
    EXPECT_EQ(stored[1].readed_count, 3);
    EXPECT_EQ(raw().column("SELECT DISTINCT status || ':' || imported FROM messages"),
              (std::vector<std::string>{"1:1"}));
    EXPECT_EQ(raw().number("SELECT count(*) FROM conversations"), 0) << "no summary is written";
    if (GetParam()) {
        EXPECT_EQ(raw().number("SELECT count(*) FROM messages WHERE typeof(content_json) = 'text'"),
                  0);
    }
}

TEST_P(History, ProjectionAddsRecallsAndEditsButNeverTakesThemBack) {
    ASSERT_EQ(project({numbered(1), numbered(2), numbered(3)}), TAZU_OK);
    ASSERT_EQ(tazu_store_delete_message(store(), 1003), TAZU_OK);

    Confirmed recalled = numbered(1);
    recalled.revoked = 1;
    recalled.timestamp = 200;
    Confirmed edited = numbered(2);
    edited.edited = 1;
    edited.content_edited = text_content("edited");
    edited.content_json = text_content("new body");
    Confirmed on_deleted = numbered(3);
    on_deleted.content_json = "{\"revived\":1}";
    ASSERT_EQ(project({recalled, edited, on_deleted}), TAZU_OK);

    // Projecting the plain copies again, with no time, keeps what was added.
    Confirmed plain1 = numbered(1);
    plain1.timestamp = 0;
    Confirmed plain2 = numbered(2);
    plain2.content_edited = text_content("ignored");
    ASSERT_EQ(project({plain1, plain2}), TAZU_OK);

    const auto stored = rows();
    ASSERT_EQ(stored.size(), 3u);
    const MessageRecord& three = stored[0];
    const MessageRecord& two = stored[1];
    const MessageRecord& one = stored[2];
    EXPECT_TRUE(one.revoked);
    EXPECT_EQ(one.timestamp, 200);
    EXPECT_TRUE(two.edited);
    EXPECT_EQ(two.content_edited, text_content("edited"));
    EXPECT_EQ(two.content_json, text_content("m2")) << "content follows the latest projection";
    EXPECT_TRUE(three.deleted);
    EXPECT_EQ(three.content_json, text_content("m3")) << "a deleted copy is left alone";
}

TEST_P(History, ReplayHidesAndProjectsAfterTheBoundaryMoved) {
    ASSERT_EQ(import({numbered(1), numbered(2), numbered(3), numbered(4)}), TAZU_OK);
    const std::int64_t hidden[] = {1004};
    Confirmed newer3 = numbered(3);
    newer3.revoked = 1;
    const std::vector<Confirmed> replay = {numbered(2), newer3, numbered(4), numbered(5)};
    const auto replayed = views(replay);
    ASSERT_EQ(tazu_store_replay_history(store(), "g", 2, 2, hidden, 1, replayed.data(), 4),
              TAZU_OK);
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 3u) << "2 stays cleared";
    EXPECT_EQ(stored[0].client_msg_no, "c5");
    EXPECT_TRUE(stored[1].deleted) << "the hidden copy is marked deleted";
    EXPECT_TRUE(stored[2].revoked);

    // Later imports of a hidden id or of a cleared range are skipped.
    Confirmed again4 = numbered(4);
    again4.client_msg_no = "fresh";
    ASSERT_EQ(import({again4, numbered(1)}), TAZU_OK);
    EXPECT_EQ(rows().size(), 3u);
}

TEST_P(History, InvalidBatchesWriteNothing) {
    ASSERT_EQ(import({numbered(1)}), TAZU_OK);
    Confirmed no_id = numbered(2);
    no_id.message_id = 0;
    Confirmed no_seq = numbered(2);
    no_seq.message_seq = 0;
    Confirmed no_key = numbered(2);
    no_key.client_msg_no = "";
    Confirmed negative = numbered(2);
    negative.readed_count = -1;
    Confirmed no_type = numbered(2);
    no_type.channel_type = 0;
    Confirmed no_channel = numbered(2);
    no_channel.channel_id = "";
    for (const Confirmed& bad : {no_id, no_seq, no_key, negative, no_type, no_channel}) {
        EXPECT_EQ(import({numbered(3), bad}), TAZU_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(project({numbered(3), bad}), TAZU_ERR_INVALID_ARGUMENT);
    }
    for (const tazu_history_boundary bad :
         {tazu_history_boundary{"", 2, 1}, tazu_history_boundary{nullptr, 2, 1},
          tazu_history_boundary{"g", 0, 1}, tazu_history_boundary{"g", 2, 0}}) {
        EXPECT_EQ(import({numbered(3)}, {{"g", 2, 1}, bad}), TAZU_ERR_INVALID_ARGUMENT);
    }
    const Confirmed third = numbered(3);
    const tazu_message one = third.view();
    EXPECT_EQ(tazu_store_import_history(nullptr, nullptr, 0, nullptr, 0),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_import_history(store(), nullptr, 1, &one, 1), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_import_confirmed(store(), &one, -1), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_project_confirmed(store(), nullptr, 1), TAZU_ERR_INVALID_ARGUMENT);

    // Replay: the channel must match, hidden ids must be ids; checks inside roll back too.
    Confirmed elsewhere = numbered(3);
    elsewhere.channel_id = "other";
    Confirmed other_type = numbered(3);
    other_type.channel_type = 1;
    const std::int64_t ids[] = {1001};
    const std::int64_t bad_ids[] = {0};
    for (const Confirmed& bad : {elsewhere, other_type, no_seq}) {
        const tazu_message m = bad.view();
        EXPECT_EQ(tazu_store_replay_history(store(), "g", 2, 9, ids, 1, &m, 1),
                  TAZU_ERR_INVALID_ARGUMENT);
    }
    EXPECT_EQ(tazu_store_replay_history(store(), "g", 2, 9, bad_ids, 1, nullptr, 0),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_replay_history(store(), "", 2, 9, nullptr, 0, nullptr, 0),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_replay_history(store(), "g", 0, 9, nullptr, 0, nullptr, 0),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_replay_history(store(), "g", 2, 9, nullptr, 1, nullptr, 0),
              TAZU_ERR_INVALID_ARGUMENT);

    EXPECT_EQ(keys(), (std::vector<std::string>{"c1"}));
    EXPECT_EQ(raw().number("SELECT count(*) FROM history_boundaries"), 0);
    EXPECT_EQ(raw().number("SELECT count(*) FROM hidden_messages"), 0);
}

TEST_P(History, AWriteThatFailsHalfWayLeavesNothing) {
    raw().must(
        "CREATE TRIGGER refuse BEFORE INSERT ON messages WHEN NEW.message_seq = 3 "
        "BEGIN SELECT RAISE(ABORT, 'no'); END");
    EXPECT_EQ(import({numbered(1), numbered(2), numbered(3)}, {{"other", 2, 4}}), TAZU_ERR_FAILED);
    EXPECT_EQ(project({numbered(1), numbered(3)}), TAZU_ERR_FAILED);
    const std::int64_t ids[] = {77};
    const std::vector<Confirmed> replay = {numbered(2), numbered(3)};
    const auto replayed = views(replay);
    EXPECT_EQ(tazu_store_replay_history(store(), "g", 2, 1, ids, 1, replayed.data(), 2),
              TAZU_ERR_FAILED);
    EXPECT_EQ(raw().number("SELECT count(*) FROM messages"), 0);
    EXPECT_EQ(raw().number("SELECT count(*) FROM history_boundaries"), 0);
    EXPECT_EQ(raw().number("SELECT count(*) FROM hidden_messages"), 0);

    // An empty call opens no transaction: it succeeds even while another handle writes.
    raw().must("BEGIN IMMEDIATE");
    EXPECT_EQ(tazu_store_import_history(store(), nullptr, 0, nullptr, 0), TAZU_OK);
    raw().must("ROLLBACK");
}

INSTANTIATE_TEST_SUITE_P(Modes, History, ::testing::Bool(), testing::mode_name);

}  // namespace
}  // namespace qv::im::store

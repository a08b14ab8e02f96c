// Unread counts from server snapshots, read positions and stored messages, on a real cache file,
// counted by the cache alone and by the real store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cache_test_support.hpp"
#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/sdk_migration/conversation_sync.hpp"
#include "mirvok-core/synced_cache/unread.hpp"

namespace mirvok::core::cache::test {
namespace {

const ConversationKey kUnreadChat{"c", 1};

ChatMessage unread_message(std::string id, std::uint64_t seq, std::string sender) {
    ChatMessage m;
    m.conversation = kUnreadChat;
    m.id = std::move(id);
    m.seq = seq;
    m.sender = std::move(sender);
    m.text = "t";
    m.content_type = 1;
    return m;
}

class CacheUnreadTest : public CacheTest {
  protected:
    void SetUp() override {
        db_.emplace(open());
        auto title = protect_text("c");
        auto st = prepare(db().connection,
                          "INSERT INTO conversation_v1 (server,account,channel,kind,title,preview,"
                          "unread,position) VALUES ('s','a','c',1,?1,?1,0,0)");
        ASSERT_TRUE(st && st->execute({*title}));
        // Others at 11, 12 (twice) and 14 (hidden below), the account's own at 13.
        messages_ = {unread_message("11", 11, "peer"), unread_message("12", 12, "peer"),
                     unread_message("120", 12, "peer2"), unread_message("13", 13, "a")};
        ASSERT_TRUE(store_messages(db(), messages_));
    }
    CacheDb& db() { return *db_; }
    void sql(const std::string& text) { run(db().connection, text); }
    std::string state() {
        const auto unread = rows(db().connection, "SELECT unread FROM conversation_v1");
        const auto cursors =
            rows(db().connection, "SELECT last_seq, read_to FROM unread_snapshot_v1");
        return unread.at(0) + " " + (cursors.empty() ? "-" : cursors.at(0));
    }

    std::optional<CacheDb> db_;
    std::vector<ChatMessage> messages_;
};

struct SnapshotCase {
    const char* name;
    std::optional<std::pair<int, int>> stored;
    UnreadSnapshot incoming;
    std::optional<std::uint64_t> result;
    const char* state;  // unread and cursors afterwards
};

const SnapshotCase kSnapshotCases[] = {
    {"first snapshot: gap 3 and two sequences above 10", std::nullopt, {99, 10, 7}, 5, "5 10|7"},
    {"the stored pair again is applied", std::pair{5, 3}, {0, 5, 3}, 4, "4 5|3"},
    {"advancing nothing is stale", std::pair{5, 3}, {0, 4, 3}, std::nullopt, "0 5|3"},
    {"one cursor advancing merges by maximum", std::pair{5, 3}, {0, 4, 6}, 2, "2 5|6"},
    {"read past everything", std::pair{0, 0}, {0, 12, 14}, 0, "0 12|14"},
};

TEST_F(CacheUnreadTest, ServerSnapshotsWithoutAStore) {
    for (const SnapshotCase& c : kSnapshotCases) {
        sql("DELETE FROM unread_snapshot_v1; UPDATE conversation_v1 SET unread=0");
        if (c.stored) {
            sql("INSERT INTO unread_snapshot_v1 VALUES ('s','a','c',1," +
                std::to_string(c.stored->first) + "," + std::to_string(c.stored->second) + ")");
        }
        auto applied = apply_unread_snapshot(db(), nullptr, kUnreadChat, c.incoming);
        ASSERT_TRUE(applied) << c.name << ": " << applied.error().text();
        EXPECT_EQ(*applied, c.result) << c.name;
        EXPECT_EQ(state(), c.state) << c.name;
    }
}

TEST_F(CacheUnreadTest, ServerSnapshotsCountedByTheStore) {
    // The store holds the same messages; the list push marks its snapshot current.
    auto pushed = sync_conversation_snapshot_to_sdk(db(), std::span<const ChatMessage>(messages_));
    ASSERT_TRUE(pushed && *pushed) << (pushed ? "" : pushed.error());
    auto store = SdkStore::load(*sdk_store_path(db(), cache_path()));
    ASSERT_TRUE(store) << store.error();
    for (const SnapshotCase& c : kSnapshotCases) {
        if (c.stored) {
            continue;  // the store's own cursors only grow: the first snapshot is the one case
        }
        auto applied = apply_unread_snapshot(db(), &*store, kUnreadChat, c.incoming);
        ASSERT_TRUE(applied) << c.name << ": " << applied.error().text();
        EXPECT_EQ(*applied, c.result) << c.name;
        EXPECT_EQ(state(), c.state) << c.name;
    }
    // The row changed, but the store applied the same change: still current.
    EXPECT_EQ(rows(db().connection, "SELECT count(*) FROM sdk_conversation_current"),
              std::vector<std::string>{"1"});
    // A cursor the store's interface cannot take.
    auto too_far = apply_unread_snapshot(db(), &*store, kUnreadChat, {0, 1ull << 32, 0});
    ASSERT_FALSE(too_far);
    EXPECT_EQ(too_far.error().text(), "out of range integral type conversion attempted");
    EXPECT_EQ(state(), "5 10|7");
}

TEST_F(CacheUnreadTest, HiddenMessagesDoNotCount) {
    sql("INSERT INTO message_delete_v1 VALUES ('s','a','c',1,'120')");
    auto counted = count_unread(db().connection, db(), kUnreadChat, 10, 7);
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->unread, 5u);  // 12 is still there once
    sql("INSERT INTO message_delete_v1 VALUES ('s','a','c',1,'12')");
    EXPECT_EQ(count_unread(db().connection, db(), kUnreadChat, 10, 7)->unread, 4u);
    sql("INSERT INTO history_clear_v1 VALUES ('s','a','c',1,11)");
    EXPECT_EQ(count_unread(db().connection, db(), kUnreadChat, 10, 7)->unread, 3u);
    EXPECT_EQ(count_unread(db().connection, db(), kUnreadChat, UINT64_MAX, 0)->unread, UINT64_MAX);
}

TEST_F(CacheUnreadTest, ReadPositions) {
    struct Case {
        const char* name;
        std::optional<std::pair<int, int>> stored;
        std::uint64_t proposed;
        std::uint32_t read_seq;
        std::uint64_t result;
        const char* state;
    };
    for (const Case& c : {
             Case{"0 sets the proposed count", std::pair{5, 3}, 7, 0, 7, "7 5|3"},
             Case{"behind the stored read_to", std::pair{5, 12}, 9, 11, 4, "4 5|12"},
             Case{"recount above the position", std::pair{20, 3}, 1, 10, 2, "2 20|10"},
             Case{"the proposed count when larger", std::nullopt, 6, 10, 6, "6 0|10"},
         }) {
        sql("DELETE FROM unread_snapshot_v1; UPDATE conversation_v1 SET unread=4");
        if (c.stored) {
            sql("INSERT INTO unread_snapshot_v1 VALUES ('s','a','c',1," +
                std::to_string(c.stored->first) + "," + std::to_string(c.stored->second) + ")");
        }
        auto shown = apply_read_position(db(), kUnreadChat, c.proposed, c.read_seq);
        ASSERT_TRUE(shown) << c.name << ": " << shown.error().text();
        EXPECT_EQ(*shown, c.result) << c.name;
        EXPECT_EQ(state(), c.state) << c.name;
    }
    // Without a row: the proposed value.
    sql("INSERT INTO unread_snapshot_v1 VALUES ('s','a','x',1,0,50) "
        "ON CONFLICT DO NOTHING");
    EXPECT_EQ(*apply_read_position(db(), {"x", 1}, 3, 10), 3u);
}

TEST_F(CacheUnreadTest, IncrementsAboveTheSnapshotThePreviewOrZero) {
    struct Case {
        const char* name;
        const char* setup;
        std::uint64_t seq;
        std::int64_t changed;
    };
    for (const Case& c : {
             Case{"at the snapshot", "INSERT INTO unread_snapshot_v1 VALUES ('s','a','c',1,20,18)",
                  20, 0},
             Case{"above the snapshot",
                  "INSERT INTO unread_snapshot_v1 VALUES ('s','a','c',1,20,18)", 21, 1},
             Case{"at the preview message", "UPDATE conversation_v1 SET preview_message_id='12'",
                  12, 0},
             Case{"above the preview message", "UPDATE conversation_v1 SET preview_message_id='12'",
                  13, 1},
             Case{"above nothing", "SELECT 1", 1, 1},
             Case{"at the maximum", "UPDATE conversation_v1 SET unread=9223372036854775807", 99, 0},
         }) {
        sql("DELETE FROM unread_snapshot_v1; "
            "UPDATE conversation_v1 SET unread=0, preview_message_id=NULL");
        sql(c.setup);
        auto changed = increment_unread(db().connection, db(), kUnreadChat, c.seq);
        ASSERT_TRUE(changed) << c.name;
        EXPECT_EQ(*changed, c.changed) << c.name;
    }
    EXPECT_EQ(*increment_unread(db().connection, db(), {"none", 1}, 5), 0);

    ASSERT_TRUE(set_unread(db(), kUnreadChat, UINT64_MAX));
    EXPECT_EQ(rows(db().connection, "SELECT unread FROM conversation_v1"),
              std::vector<std::string>{"9223372036854775807"});
    auto snapshot = store_unread_snapshot(db().connection, db(), kUnreadChat, {3, UINT64_MAX, 1});
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(*snapshot, 1);
    EXPECT_EQ(*store_unread_snapshot(db().connection, db(), kUnreadChat, {3, 4, 1}), 0);
    EXPECT_EQ(*load_unread_snapshot(db().connection, db(), kUnreadChat),
              (std::pair<std::uint64_t, std::uint64_t>{4, 1}));
}

}  // namespace
}  // namespace mirvok::core::cache::test

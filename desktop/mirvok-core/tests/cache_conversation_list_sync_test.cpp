// The conversation list rebuilt from the server's sync on a real cache file, with the real store
// beside it.
#include <gtest/gtest.h>

#include <optional>

#include "mirvok-core/synced_cache/conversation_list_sync.hpp"
#include "mirvok-core/synced_cache/message_changes.hpp"
#include "sdk_history_test_support.hpp"

namespace mirvok::core::cache {
namespace {

using sdk_migration::test::kG1;
using sdk_migration::test::kP1;
using sdk_migration::test::text_message;
using Strings = std::vector<std::string>;

const ConversationKey kP2{"p2", 1};

ConversationSummary server_row(const ConversationKey& key, std::string preview,
                               std::optional<std::int64_t> last_activity,
                               std::uint64_t unread = 0) {
    return {last_activity, key, "T" + key.channel_id, std::move(preview), unread, false, false};
}

class ConversationListSyncTest : public sdk_migration::test::HistoryStoreTest {
  protected:
    std::vector<ChatMessage> sync(std::vector<ConversationSummary>& list,
                                  std::vector<ChatMessage> batch = {},
                                  PreviewMessageTable previews = {},
                                  const LastSequenceTable& last = {}) {
        auto done =
            replace_conversation_list(db(), list, std::move(batch), std::move(previews), last);
        EXPECT_TRUE(done) << done.error().text();
        return done.value_or(std::vector<ChatMessage>{});
    }
    Strings stored_texts() {
        return clear_texts(local.cache.connection, "SELECT body FROM message_v1 ORDER BY seq");
    }
};

TEST_F(ConversationListSyncTest, TheCachesUnreadWinsOnlyWhereItsSnapshotIsAtLeastAsRecent) {
    struct Case {
        const char* name;
        std::optional<std::pair<int, int>> snapshot;  // (last_seq, read_to)
        std::optional<std::int64_t> cached_unread;    // none: no cache row
        std::uint64_t unread;
    };
    const Case cases[] = {
        {"same last message, fewer unread", std::pair{100, 98}, 2, 2},
        {"same last message, more unread", std::pair{100, 90}, 10, 5},
        {"read through the last message", std::pair{100, 100}, 7, 7},
        {"a later last message", std::pair{120, 110}, 4, 4},
        {"no snapshot", std::nullopt, 9, 5},
        {"a snapshot without a row", std::pair{120, 110}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sql("DELETE FROM conversation_v1; DELETE FROM unread_snapshot_v1");
        if (c.snapshot) {
            sql("INSERT INTO unread_snapshot_v1 VALUES ('s','me','p1',1," +
                std::to_string(c.snapshot->first) + "," + std::to_string(c.snapshot->second) + ")");
        }
        if (c.cached_unread) {
            put_conversation(kP1, {"", std::nullopt, *c.cached_unread, std::nullopt});
        }
        std::vector list{server_row(kP1, "hi", 50, 5)};
        sync(list, {}, {}, {{kP1, 100}});
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].unread, c.unread);
        EXPECT_EQ(conversation_row().unread, static_cast<std::int64_t>(c.unread));
    }
    // Without a last sequence the server's count stands whatever the cache knows.
    std::vector list{server_row(kP1, "hi", 50, 5)};
    sync(list);
    EXPECT_EQ(list[0].unread, 5u);
}

TEST_F(ConversationListSyncTest, ANewerStoredPreviewMessageKeepsTheCachedPreview) {
    store({text_message("105", 105)});
    for (const std::uint32_t last_seq : {100u, 105u}) {
        SCOPED_TRACE(last_seq);
        put_conversation(kP1, {"local", "105", 0, 2000});
        std::vector list{server_row(kP1, "server", 1000)};
        sync(list, {}, {{kP1, {"100", 100}}}, {{kP1, last_seq}});
        const bool newer = last_seq < 105;
        EXPECT_EQ(list[0].preview, newer ? "local" : "server");
        EXPECT_EQ(list[0].last_activity_at, newer ? 2000 : 1000);
        EXPECT_EQ(conversation_row(),
                  (ConversationRow{newer ? "local" : "server", newer ? "105" : "100", 0,
                                   newer ? 2000 : 1000}));
    }
}

TEST_F(ConversationListSyncTest, AHiddenPreviewMessageGivesWayToTheNewestVisibleCandidate) {
    // p1: its preview message is cleared; the batch and the cache both hold seq 70, and the
    // cache's copy (later among the candidates) wins. p2: its preview message was deleted here
    // and nothing else is left.
    ChatMessage cached = text_message("70", 70);
    cached.text = "stored 70";
    store({text_message("50", 50), cached, text_message("9", 9, kP2)});
    ASSERT_TRUE(clear_history_through(db(), kP1, 60));
    ASSERT_TRUE(delete_message(db(), kP2, Strings{"9"}));
    ChatMessage batch_copy = text_message("70", 70);
    batch_copy.text = "batch 70";
    batch_copy.sent_at = 5;
    std::vector list{server_row(kP1, "text 50", 1700000050), server_row(kP2, "text 9", 1700000009)};
    const auto batch = sync(list, {text_message("65", 65), batch_copy, text_message("9", 9, kP2)},
                            {{kP1, {"50", 50}}, {kP2, {"9", 9}}});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (ConversationSummary{1700000070, kP1, "Tp1", "stored 70", 0, false, false}));
    EXPECT_EQ(list[1], (ConversationSummary{std::nullopt, kP2, "Tp2", "", 0, false, false}));
    EXPECT_EQ(conversation_row(kP1).preview_id, "70");
    EXPECT_EQ(conversation_row(kP2), (ConversationRow{"", "", 0, std::nullopt, 1}));
    // The deleted message left the batch; a stored message is not overwritten, a new one is kept.
    EXPECT_EQ(batch.size(), 2u);
    EXPECT_EQ(stored_texts(), (Strings{"text 65", "stored 70"}));
}

TEST_F(ConversationListSyncTest, AnEditedOrRecalledPreviewMessageShowsItsNewText) {
    store({text_message("4", 4, kP2)});
    ASSERT_TRUE(edit_or_revoke_message(db(), kP2, std::vector<MessageExtraChange>{{"4", {}}}));
    ChatMessage edited = text_message("9", 9);
    edited.text = "edited 9";
    edited.edited = true;
    ChatMessage recalled_elsewhere = text_message("3", 3, kG1);
    recalled_elsewhere.content_type = 1006;
    std::vector list{server_row(kP1, "text 9", 100), server_row(kP2, "text 4", 90),
                     server_row(kG1, "text 3", 80)};
    sync(list, {edited, text_message("4", 4, kP2), recalled_elsewhere},
         {{kP1, {"9", 9}}, {kP2, {"4", 4}}, {kG1, {"3", 3}}});
    Strings previews;
    for (const ConversationSummary& s : list) {
        previews.push_back(s.preview + "@" + std::to_string(*s.last_activity_at));
    }
    EXPECT_EQ(previews, (Strings{"edited 9@100", "[消息已撤回]@90", "text 3@80"}));
    // Only the same (conversation, id, seq) counts.
    std::vector again{server_row(kP1, "text 9", 100)};
    sync(again, {edited}, {{kP1, {"9", 8}}});
    EXPECT_EQ(again[0].preview, "text 9");
}

TEST_F(ConversationListSyncTest, RowsAreMergedAndWrittenInAStableOrderOfLastActivity) {
    // Cache-only rows, in position order: e (t 100, its preview message stored), f (no time,
    // no preview message), h (t 300, an empty preview message id, which finds nothing).
    store({text_message("1", 1, {"e", 1})});
    put_conversation({"e", 1}, {"text 1", "1", 4, 100, 0});
    put_conversation({"f", 1}, {"", std::nullopt, 0, std::nullopt, 1});
    put_conversation({"h", 1}, {"", "", 0, 300, 2});
    put_conversation(kP1, {"old", "old", 9, 1, 3});  // in the server's list as well
    sql("INSERT INTO sdk_conversation_current VALUES ('s','me')");
    std::vector list{server_row(kP1, "a", 100), server_row({"b", 1}, "b", 200),
                     server_row({"c", 1}, "c", 100), server_row({"d", 1}, "d", std::nullopt)};
    sync(list, {}, {{{"b", 1}, {"", 0}}, {{"c", 1}, {"c1", 7}}});
    Strings order;
    for (const ConversationSummary& s : list) {
        order.push_back(s.key.channel_id);
    }
    EXPECT_EQ(order, (Strings{"h", "b", "p1", "c", "e", "d", "f"}));
    EXPECT_EQ(rows(local.cache.connection,
                   "SELECT channel,position,IFNULL(preview_message_id,'NULL'),unread FROM "
                   "conversation_v1 ORDER BY position"),
              (Strings{"h|0|NULL|0", "b|1||0", "p1|2|NULL|0", "c|3|c1|0", "e|4|1|4", "d|5|NULL|0",
                       "f|6|NULL|0"}));
    EXPECT_EQ(conversation_row({"e", 1}).preview, "text 1");
    // The rewrite leaves the store's snapshot stale.
    EXPECT_TRUE(rows(local.cache.connection, "SELECT * FROM sdk_conversation_current").empty());
}

TEST_F(ConversationListSyncTest, ADisbandedGroupLeavesTheListTheRowsAndTheBatch) {
    put_conversation(kG1, {"", std::nullopt, 0, 50});
    sql("INSERT INTO disbanded_group_v1 VALUES ('s','me','g1')");
    std::vector list{server_row(kG1, "bye", 100), server_row(kP1, "hi", 90)};
    const auto batch = sync(list, {text_message("7", 7, kG1), text_message("8", 8)});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].key, kP1);
    EXPECT_EQ(batch.size(), 1u);
    EXPECT_EQ(rows(local.cache.connection, "SELECT channel FROM conversation_v1"), Strings{"p1"});
    EXPECT_EQ(rows(local.cache.connection, "SELECT id FROM message_v1"), Strings{"8"});
}

TEST_F(ConversationListSyncTest, AFailedSyncLeavesTheCacheAsItWas) {
    put_conversation(kP1, {"kept", "1", 2, 10});
    std::vector list{server_row(kP2, "new", 100)};
    {
        DpapiSubstitute failing(platform::ProtectionError::crypto_failed);
        auto done = replace_conversation_list(db(), list, {text_message("5", 5, kP2)}, {}, {});
        ASSERT_FALSE(done);
    }
    EXPECT_EQ(rows(local.cache.connection, "SELECT channel FROM conversation_v1"), Strings{"p1"});
    EXPECT_EQ(conversation_row(), (ConversationRow{"kept", "1", 2, 10}));
    EXPECT_TRUE(rows(local.cache.connection, "SELECT id FROM message_v1").empty());
    EXPECT_FALSE(local.cache.connection.in_transaction());
}

}  // namespace
}  // namespace mirvok::core::cache

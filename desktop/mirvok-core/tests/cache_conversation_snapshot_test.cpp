// The store's conversation snapshot kept in line with the cache: pushes, read-backs and the
// guarded single-conversation writes, observed through the real store's snapshot.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cache_test_support.hpp"
#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/sdk_migration/cached_record.hpp"
#include "mirvok-core/sdk_migration/conversation_sync.hpp"
#include "mirvok-core/synced_cache/conversation_snapshot.hpp"
#include "mirvok-core/synced_cache/conversations.hpp"
#include "mirvok-core/synced_cache/unread.hpp"

namespace mirvok::core::cache::test {
namespace {

// Runs a file-backed cache and the SDK store beside it through pushes and single writes, and
// checks how the two copies of the conversation list are brought together. The fixture seeds three
// rows, push() writes them to the store and raises the current marker, and store_sets() then
// plants a count the cache does not know. That planted count is the probe: if it survives a later
// write, one entry was patched; if it is gone, the whole list was pushed again. The last test
// leaves the cache out and swaps functions in the store's own table.
const ConversationKey kA{"a1", kPersonConversation};
const ConversationKey kB{"b1", kPersonConversation};
const ConversationKey kGroup{"g1", kGroupConversation};

// The send time is the same 500 for each message; the test that derives an activity time from a
// stored message expects exactly that number.
ChatMessage message(ConversationKey conversation, std::string id, std::uint64_t seq,
                    std::string text) {
    ChatMessage m;
    m.conversation = std::move(conversation);
    m.id = std::move(id);
    m.seq = seq;
    m.sender = "peer";
    m.text = std::move(text);
    m.sent_at = 500;
    m.content_type = 1;
    return m;
}

class ConversationSnapshotTest : public CacheTest {
  protected:
    // Unread counts 1, 2, 3 and positions 0, 1, 2 differ per row, so a "channel:unread" list shows
    // both which entry changed and whether the order held. No store file exists yet at this point.
    void SetUp() override {
        db_.emplace(open());
        insert(kA, "A", 1, 0);
        insert(kB, "B", 2, 1);
        insert(kGroup, "G", 3, 2);
    }
    CacheDb& db() { return *db_; }
    void sql(const std::string& text) { run(db().connection, text); }
    // Title and preview go in sealed by protect_text, as the readers expect to open them. An
    // ASSERT in here returns from this helper alone: the failure is recorded, but the calling test
    // runs on.
    void insert(const ConversationKey& key, const std::string& title, int unread, int position,
                const std::string& preview = "") {
        auto sealed = protect_text(title);
        auto shown = protect_text(preview);
        auto st = prepare(db().connection,
                          "INSERT INTO conversation_v1 (server,account,channel,kind,title,preview,"
                          "unread,position) VALUES ('s','a',?1,?2,?3,?4,?5,?6)");
        ASSERT_TRUE(st &&
                    st->execute({key.channel_id, key.kind, *sealed, *shown, unread, position}));
    }
    // The cache file's path is passed in explicitly, so a path still comes back after an in-memory
    // database has been swapped into db_.
    std::string store_path() { return *sdk_store_path(db(), cache_path()); }
    // The marker is a table row, and the count is compared as text: "1" means the store's copy is
    // taken as up to date, "0" that the next sync has to push.
    bool current() {
        return rows(db().connection, "SELECT count(*) FROM sdk_conversation_current") ==
               std::vector<std::string>{"1"};
    }
    // The result has two layers: an error outside, and inside an empty optional when there is no
    // store to sync with. Both are ruled out here, and the marker is checked because the patching
    // tests start from a current snapshot.
    void push() {
        auto pushed = sync_conversations_to_sdk(db());
        ASSERT_TRUE(pushed && *pushed) << (pushed ? "absent" : pushed.error());
        ASSERT_TRUE(current());
    }
    // The store's snapshot as "channel:unread" in its order.
    std::vector<std::string> snapshot() {
        // Loads the store anew from its path on each call, so the answer is what was written to
        // the file. EXPECT stands in for ASSERT because gtest's ASSERT macros need a function
        // returning void.
        auto store = SdkStore::load(store_path());
        EXPECT_TRUE(store) << store.error();
        auto list = read_conversation_snapshot(*store);
        EXPECT_TRUE(list) << list.error();
        std::vector<std::string> out;
        for (const auto& s : *list) {
            out.push_back(s.key.channel_id + ":" + std::to_string(s.unread));
        }
        return out;
    }
    // Changes the store's entry behind the cache's back.
    void store_sets(const ConversationKey& key, std::int64_t value) {
        // Goes straight to the store's C function, so the cache's marker stays up although the
        // copies now differ. Tests that need the entry gone pass -1.
        auto store = SdkStore::load(store_path());
        ASSERT_TRUE(store) << store.error();
        ASSERT_EQ(store->api().tazu_store_update_conversation_snapshot(
                      store->handle(), key.channel_id.c_str(), key.kind, value),
                  TAZU_OK);
    }

    std::optional<CacheDb> db_;
};

TEST_F(ConversationSnapshotTest, APushCreatesTheStoreAndAMarkedAccountIsOnlyRead) {
    ASSERT_FALSE(std::filesystem::exists(store_path()));
    push();
    EXPECT_EQ(snapshot(), (std::vector<std::string>{"a1:1", "b1:2", "g1:3"}));

    // Current: the store's copy is the answer, even where it differs.
    store_sets(kB, 9);
    // With the marker up, this call reads instead of pushing. Had it pushed, b1 would be back at
    // the cache's 2 instead of the planted 9.
    auto read = sync_conversations_to_sdk(db());
    ASSERT_TRUE(read && *read);
    EXPECT_EQ((**read)[1].unread, 9u);

    // A changed row clears the marker; the next push repairs the copy.
    sql("UPDATE conversation_v1 SET title=title WHERE channel='a1'");
    // Assigning the title to itself changes no value, yet the marker is gone: the write to the row
    // is what counts.
    EXPECT_FALSE(current());
    ASSERT_TRUE(sync_sdk_conversations_if_present(db()));
    EXPECT_TRUE(current());
    // b1 is back from 9 to 2, which shows that the whole list was written and not just the touched
    // a1.
    EXPECT_EQ(snapshot(), (std::vector<std::string>{"a1:1", "b1:2", "g1:3"}));
}

TEST_F(ConversationSnapshotTest, PushFailuresLeaveTheAccountNotCurrent) {
    // A handed-over outbox lives in the store file: a missing one is never recreated.
    sql("CREATE TABLE sdk_outbox_handoff (server TEXT, account TEXT, complete INTEGER);"
        "INSERT INTO sdk_outbox_handoff VALUES ('s','a',1)");
    // The handoff row says complete while no store file exists. Creating an empty store here would
    // hide the loss of the outbox, so the sync has to fail and leave the path empty, as checked
    // below.
    auto missing = sync_conversations_to_sdk(db());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "已交接的 SDK 待发库缺失");
    EXPECT_FALSE(std::filesystem::exists(store_path()));
    // Without the handoff table a missing store is ordinary again, and the next sync may create
    // it.
    sql("DROP TABLE sdk_outbox_handoff");

    // The length 3 is needed: built from the bare literal, the string would end at the NUL and the
    // title would be a harmless "x".
    auto bad = protect_text(std::string("x\0y", 3));
    auto st = prepare(db().connection, "UPDATE conversation_v1 SET title=?1 WHERE channel='b1'");
    ASSERT_TRUE(st && st->execute({*bad}));
    auto refused = sync_conversations_to_sdk(db());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "输入包含无效字符");
    EXPECT_FALSE(current());
    EXPECT_EQ(snapshot(), std::vector<std::string>{});  // the store was created, nothing applied

    // In memory: nothing at all.
    auto memory = open_database_at(":memory:", "s", "a");
    ASSERT_TRUE(memory);
    auto none = sync_conversations_to_sdk(*memory);
    // Success with an empty optional: having no store is not an error, and callers must test both
    // layers before using the list.
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    ASSERT_TRUE(sync_sdk_conversations_if_present(*memory));
    auto page = sync_conversation_snapshot_to_sdk(*memory, std::span<const ChatMessage>());
    ASSERT_TRUE(page);
    EXPECT_FALSE(*page);
}

TEST_F(ConversationSnapshotTest, MessagesGoWithThePushWhenTheStoreMayHoldThem) {
    // Replaces the seeded rows with a single conversation whose preview equals the text of message
    // 6 and whose activity time is left unset.
    sql("DELETE FROM conversation_v1");
    insert(kA, "A", 0, 0, "newest text");
    const std::vector<ChatMessage> page = {message(kA, "5", 5, "older"),
                                           message(kA, "6", 6, "newest text"),
                                           message(kA, "7", 7, "deleted")};
    ASSERT_TRUE(store_messages(db(), page));
    // Together with the history clear below, this leaves one visible message: 7 is deleted, 5 lies
    // at the cleared position 5 and is hidden with it, and 6 is above it.
    sql("INSERT INTO message_delete_v1 VALUES ('s','a','a1',1,'7')");
    sql("INSERT INTO history_clear_v1 VALUES ('s','a','a1',1,5)");
    sql("DELETE FROM sdk_history_dirty WHERE id=''");
    ASSERT_EQ(rows(db().connection, "SELECT id FROM sdk_history_dirty ORDER BY id"),
              (std::vector<std::string>{"5", "6", "7"}));

    auto pushed = sync_conversation_snapshot_to_sdk(db(), std::span<const ChatMessage>(page));
    ASSERT_TRUE(pushed && *pushed) << (pushed ? "absent" : pushed.error());
    // Only the visible message reached the store and left the pending list.
    EXPECT_EQ(rows(db().connection, "SELECT id FROM sdk_history_dirty ORDER BY id"),
              (std::vector<std::string>{"5", "7"}));
    // No time in the cache: the newest visible message with the preview's text gives it.
    ASSERT_EQ((*pushed)->size(), 1u);
    // Found by matching the preview "newest text" against visible messages: message 6 fits, and
    // its send time 500 becomes the activity time.
    EXPECT_EQ((**pushed)[0].last_activity_at, std::optional<std::int64_t>(500));
    EXPECT_EQ((**pushed)[0].preview, "newest text");

    // A page with messages is pushed even for a current account; an empty cache list too.
    sql("DELETE FROM conversation_v1");
    // Deleting the row takes the marker down, so it is raised again by hand. The store still lists
    // a1 at this point; an empty result therefore means the cache's empty list was pushed and not
    // that the store's copy was read.
    ASSERT_TRUE(mark_sdk_conversation_current(db().connection, db()));
    auto emptied = sync_conversation_snapshot_to_sdk(db(), std::span<const ChatMessage>());
    ASSERT_TRUE(emptied && *emptied);
    EXPECT_TRUE((*emptied)->empty());
}

TEST_F(ConversationSnapshotTest, CachedMessagesAsStoreRecords) {
    // Each message but the first breaks one condition: "-3" is negative, "big" is no number, 43
    // has sequence 4294967296, one more than 32 bits hold, and 44 has sequence 3, which the clear
    // up to 3 covers.
    ASSERT_TRUE(store_messages(
        db(), std::vector<ChatMessage>{
                  message(kA, "42", 7, "hi"), message(kA, "-3", 8, "x"), message(kA, "big", 9, "x"),
                  message(kA, "43", 1ull << 32, "x"), message(kA, "44", 3, "cleared")}));
    sql("INSERT INTO history_clear_v1 VALUES ('s','a','a1',1,3)");
    auto record = cache_message_to_sdk_record(db(), kA, "42");
    ASSERT_TRUE(record && *record);
    EXPECT_EQ((*record)->client_msg_no, "desktop-cache:42");
    EXPECT_EQ((*record)->message_seq, 7u);
    // Ids without a record, among them the never stored 45, give success with an empty optional,
    // so a caller can tell "nothing to hand over" from a failed read.
    for (const char* none : {"-3", "big", "43", "44", "45", "0", ""}) {
        auto absent = cache_message_to_sdk_record(db(), kA, none);
        ASSERT_TRUE(absent) << none;
        EXPECT_FALSE(*absent) << none;
    }
    // A body that cannot be opened is an error and not an absence. The rfind call with position 0
    // is a starts-with check, leaving the rest of the message free.
    sql("UPDATE message_v1 SET body=x'00' WHERE id='42'");
    auto failed = cache_message_to_sdk_record(db(), kA, "42");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().rfind("Conversion error from type Blob at index: 3", 0), 0u);
}

TEST_F(ConversationSnapshotTest, AGuardedWritePatchesOneEntryAndKeepsTheRest) {
    push();
    store_sets(kB, 99);  // a deliberate difference in another conversation

    ASSERT_TRUE(set_unread(db(), kA, 5));
    EXPECT_TRUE(current());
    // a1 took the new count while b1 kept its planted 99, so the store got one entry and not the
    // list.
    EXPECT_EQ(snapshot(), (std::vector<std::string>{"a1:5", "b1:99", "g1:3"}));

    // Disbanding takes the group's entry out of the store by the same narrow way, and b1 keeps its
    // 99 again.
    ASSERT_TRUE(mark_group_disbanded(db(), kGroup));
    EXPECT_TRUE(current());
    EXPECT_EQ(snapshot(), (std::vector<std::string>{"a1:5", "b1:99"}));

    // Nothing changed while current: the store is not touched.
    store_sets(kA, 77);
    // The cache already holds 5, so no row changes. Any patch or push would turn the planted 77
    // back into 5.
    ASSERT_TRUE(set_unread(db(), kA, 5));
    ASSERT_TRUE(delete_conversation(db(), {"never", 1}));
    EXPECT_EQ(snapshot(), (std::vector<std::string>{"a1:77", "b1:99"}));

    ASSERT_TRUE(delete_conversation(db(), kA));
    EXPECT_EQ(snapshot(), std::vector<std::string>{"b1:99"});
    EXPECT_TRUE(current());
}

TEST_F(ConversationSnapshotTest, AnEntryTheStoreLacksEndsInTheFullPush) {
    push();
    store_sets(kB, 99);
    // The patch finds no a1 entry to update. The write then falls back to the full push, which
    // restores a1 with 8 and as a side effect resets b1 from 99 to 2.
    store_sets(kA, -1);  // code 6 for the patch
    ASSERT_TRUE(set_unread(db(), kA, 8));
    EXPECT_TRUE(current());
    EXPECT_EQ(snapshot(), (std::vector<std::string>{"a1:8", "b1:2", "g1:3"}));
}

TEST_F(ConversationSnapshotTest, ACommitOfAnotherConnectionInBetweenEndsInTheFullPush) {
    push();
    store_sets(kB, 99);
    CacheDb other = open();
    // The callback commits through a second connection while the guarded write is under way. The
    // inserted row has nothing to do with conversations, yet it is enough to give up the patch: b1
    // returns to 2.
    auto written = set_unread_guarded(db(), kA, 6, [&other] {
        ASSERT_TRUE(
            execute_batch(other.connection, "INSERT INTO packet_issue_v1 VALUES ('s','a')"));
    });
    ASSERT_TRUE(written) << written.error().text();
    EXPECT_TRUE(current());
    EXPECT_EQ(snapshot(), (std::vector<std::string>{"a1:6", "b1:2", "g1:3"}));
}

TEST_F(ConversationSnapshotTest, AStaleMarkerPushesAndAFailedPatchKeepsTheWrite) {
    push();
    sql("UPDATE conversation_v1 SET pinned=1 WHERE channel='g1'");  // marker stale
    store_sets(kB, 99);
    ASSERT_TRUE(set_unread(db(), kA, 4));
    EXPECT_EQ(snapshot(), (std::vector<std::string>{"a1:4", "b1:2", "g1:3"}));

    // A store file that cannot be opened: the failure comes back, the cache keeps the change.
    std::filesystem::remove(store_path());
    // A directory at the store's path makes opening fail without depending on file permissions.
    std::filesystem::create_directory(store_path());
    auto failed = set_unread(db(), kA, 11);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "SDK 待发库打开失败 (2)");
    // The cache write is committed before the store is touched, so 11 stays although the call
    // reports an error. The marker is down, which leaves the repair to a later sync.
    EXPECT_EQ(rows(db().connection, "SELECT unread FROM conversation_v1 WHERE channel='a1'"),
              std::vector<std::string>{"11"});
    EXPECT_FALSE(current());
}

// A read position changes one conversation's unread count: a current snapshot takes that entry
// alone (the deliberate difference in b1 stays), anything else ends in the full push.
TEST_F(ConversationSnapshotTest, AReadPositionPatchesItsEntryWhenTheSnapshotIsCurrent) {
    // The before step runs after the push and after b1 was set to 99, just ahead of the call under
    // test; snapshot is the store's list expected afterwards.
    struct Case {
        const char* what;
        std::function<void()> before;
        std::vector<std::string> snapshot;
    };
    const std::vector<Case> cases = {
        {"current", [] {}, {"a1:0", "b1:99", "g1:3"}},
        {"stale marker",
         [this] { sql("UPDATE conversation_v1 SET pinned=1 WHERE channel='g1'"); },
         {"a1:0", "b1:2", "g1:3"}},
        {"entry missing in the store", [this] { store_sets(kA, -1); }, {"a1:0", "b1:2", "g1:3"}},
    };
    for (const Case& c : cases) {
        // Brings a1 back to 1 so there is a count to change. Writing the row also takes the marker
        // down, so push() writes the full list and does not just read back a copy left by the
        // previous case.
        sql("UPDATE conversation_v1 SET unread=1, pinned=0 WHERE channel='a1'");
        // Forgets what the previous case recorded, so the same read position is news to each case.
        sql("DELETE FROM unread_snapshot_v1");
        push();
        store_sets(kB, 99);
        c.before();
        auto shown = apply_read_position(db(), kA, 0, 4);
        ASSERT_TRUE(shown) << c.what << ": " << shown.error().text();
        EXPECT_EQ(*shown, 0u) << c.what;
        EXPECT_TRUE(current()) << c.what;
        EXPECT_EQ(snapshot(), c.snapshot) << c.what;
        sql("UPDATE conversation_v1 SET unread=2 WHERE channel='b1'");
    }
}

TEST_F(ConversationSnapshotTest, InMemoryCachesRunThePlainStatements) {
    auto memory = open_database_at(":memory:", "s", "a");
    ASSERT_TRUE(memory);
    // After the swap the helpers act on the in-memory database. The rows from SetUp stay behind in
    // the file's cache, which is why a1 is inserted again.
    std::swap(*db_, *memory);
    insert(kA, "A", 1, 0);
    ASSERT_TRUE(set_unread(db(), kA, 3));
    ASSERT_TRUE(sync_sdk_after_write(db(), 1));
    EXPECT_EQ(rows(db().connection, "SELECT unread FROM conversation_v1"),
              std::vector<std::string>{"3"});
    EXPECT_FALSE(std::filesystem::exists(store_path()));
}

// A global, because the store's table holds plain function pointers and a lambda that captures
// cannot become one.
std::int64_t g_handed_unread = 0;

TEST(ConversationSnapshotStore, UnreadBeyondTheSignedRangeGoesInAsItsMaximum) {
    testing::TempDir temp;
    testing::ScopedEnv home{"XDG_DATA_HOME", (temp.path() / "home").string()};
    auto store = SdkStore::load((temp.path() / "store.sqlite3").string());
    ASSERT_TRUE(store) << store.error();
    const std::vector<ConversationSummary> list = {
        {std::nullopt, {"x", 1}, "t", "", 5, true, false}};
    ASSERT_TRUE(apply_conversation_snapshot(*store, list, {}));
    auto back = read_conversation_snapshot(*store);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 1u);
    // Compares the whole summary, so the missing activity time and the pinned flag must survive
    // the round trip as well as the count.
    EXPECT_EQ((*back)[0], list[0]);

    // What the store is handed, before its own limits apply.
    const auto real = store->api().tazu_store_apply_conversation_sync_v2;
    store->api().tazu_store_apply_conversation_sync_v2 =
        [](tazu_store*, const tazu_snapshot_item* items, const int64_t*, int32_t count,
           const tazu_message*, int32_t) {
            // -1 marks a wrong item count. It is also what a bare cast of UINT64_MAX to a signed
            // 64-bit value gives, so neither mistake can pass for the expected maximum.
            g_handed_unread = count == 1 ? items[0].unread : -1;
            return TAZU_OK;
        };
    const std::vector<ConversationSummary> huge = {
        {std::nullopt, {"x", 1}, "t", "", UINT64_MAX, false, false}};
    ASSERT_TRUE(apply_conversation_snapshot(*store, huge, {}));
    EXPECT_EQ(g_handed_unread, 9223372036854775807);
    store->api().tazu_store_apply_conversation_sync_v2 = real;

    const std::vector<ConversationSummary> nul = {
        {std::nullopt, {"y", 1}, std::string("a\0b", 3), "", 0, false, false}};
    // The NUL in the title is refused as bad input, with its own text and not the save failure's.
    EXPECT_EQ(apply_conversation_snapshot(*store, nul, {}).error(), "输入包含无效字符");
    store->api().tazu_store_apply_conversation_sync_v2 =
        [](tazu_store*, const tazu_snapshot_item*, const int64_t*, int32_t, const tazu_message*,
           int32_t) { return TAZU_ERR_FAILED; };
    // The number in parentheses is the code the replaced function returned, so the text carries
    // the store's own result through.
    EXPECT_EQ(apply_conversation_snapshot(*store, list, {}).error(), "SDK 会话快照保存失败 (7)");
    store->api().tazu_store_list_conversation_snapshot_v2 = [](tazu_store*, tazu_snapshot_row_v2_fn,
                                                               void*) { return TAZU_ERR_FAILED; };
    EXPECT_EQ(read_conversation_snapshot(*store).error(), "SDK 会话快照读取失败 (7)");
}

}  // namespace
}  // namespace mirvok::core::cache::test

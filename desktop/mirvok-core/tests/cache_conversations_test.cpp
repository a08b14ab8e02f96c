// The conversation list and its single-row writes on a real cache file, with the real store.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cache_test_support.hpp"
#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/cache/transaction.hpp"
#include "mirvok-core/synced_cache/conversations.hpp"

namespace mirvok::core::cache::test {
namespace {

// Seeds conversation rows by plain SQL, calls the cache's list and single-row writes on them, and
// compares the rows and opened texts left behind. ConversationRow's defaults let a test name just
// the columns it is about. load_conversations reads the cache's rows directly, while list() goes
// through load_conversation_list, which answers from the store and falls back to those rows. The
// helpers act on whatever database sits in db_, so a test covers the in-memory case by swapping
// one in.
struct ConversationRow {
    std::string channel;
    int kind = 1;
    std::string title;
    std::string preview = "";
    std::int64_t unread = 0;
    std::int64_t position = 0;
    int pinned = 0;
    int muted = 0;
};

// Unlike the conversation, id and sequence, the send time may be absent; the preview rules treat a
// message without one differently from an old one.
ChatMessage message(ConversationKey conversation, std::string id, std::uint64_t seq,
                    std::optional<std::int64_t> sent_at, std::string text = "text") {
    ChatMessage m;
    m.conversation = std::move(conversation);
    m.id = std::move(id);
    m.seq = seq;
    m.sender = "peer";
    m.text = std::move(text);
    m.sent_at = sent_at;
    m.content_type = 1;
    return m;
}

// The kind is part of the output because one channel id can be both a person and a group, as with
// "g/1" and "g/2".
std::vector<std::string> channels(const std::vector<ConversationSummary>& list) {
    std::vector<std::string> out;
    for (const auto& s : list) {
        out.push_back(s.key.channel_id + "/" + std::to_string(s.key.kind));
    }
    return out;
}

// Opens the cache without any conversation rows, so each test's expected list consists of what it
// inserts itself.
class CacheConversationsTest : public CacheTest {
  protected:
    void SetUp() override { db_.emplace(open()); }
    CacheDb& db() { return *db_; }
    void sql(const std::string& text) { run(db().connection, text); }
    // An empty title is replaced by the channel id, which is why tests find "second" as the title
    // of channel "second". Writing by SQL also allows values such as unread -5 or pinned 2, which
    // the loader has to cope with.
    void insert(const ConversationRow& r) {
        auto title = protect_text(r.title.empty() ? r.channel : r.title);
        auto preview = protect_text(r.preview);
        auto st = prepare(db().connection,
                          "INSERT INTO conversation_v1 (server,account,channel,kind,title,preview,"
                          "unread,position,pinned,muted) VALUES ('s','a',?1,?2,?3,?4,?5,?6,?7,?8)");
        ASSERT_TRUE(st && st->execute({r.channel, r.kind, *title, *preview, r.unread, r.position,
                                       r.pinned, r.muted}));
    }
    // Returns an empty list after a failed load, so the comparison in the test fails too instead
    // of reading a missing value.
    std::vector<ConversationSummary> list() {
        auto loaded = load_conversation_list(db());
        EXPECT_TRUE(loaded) << loaded.error().text();
        return loaded ? *loaded : std::vector<ConversationSummary>{};
    }
    std::string store_path() { return *sdk_store_path(db(), cache_path()); }

    std::optional<CacheDb> db_;
};

TEST_F(CacheConversationsTest, RowsLoadInPositionOrderWithoutDisbandedGroups) {
    // Inserted in the position order 1, -2, 0, 0, -1, so the loader has to sort; reading the rows
    // as they lie would put "one" first.
    insert({"one", 1, "", "", 0, 1});
    insert({"minus2", 1, "", "", -5, -2, 2, 0});
    insert({"g", 2, "", "", 0, 0});
    insert({"g", 1, "", "", 0, 0});
    insert({"minus1", 2, "Group", "last words", 3, -1, 0, 7});
    // The record names the channel without a kind. It hides the group "g" and must leave the
    // person "g" in the list.
    sql("INSERT INTO disbanded_group_v1 VALUES ('s','a','g')");
    sql("UPDATE conversation_v1 SET last_activity_at=99 WHERE channel='minus1'");
    auto loaded = load_conversations(db());
    ASSERT_TRUE(loaded) << loaded.error().text();
    EXPECT_EQ(channels(*loaded),
              (std::vector<std::string>{"minus2/1", "minus1/2", "g/1", "one/1"}));
    // The count is unsigned in the summary: without the clamp, -5 would turn into a number close
    // to 2^64.
    EXPECT_EQ((*loaded)[0].unread, 0u);  // stored negative
    EXPECT_TRUE((*loaded)[0].pinned);    // stored 2
    // Covers the fields not seen in the order check: the activity time 99 is carried over, pinned
    // 0 reads as false and muted 7 as true.
    EXPECT_EQ((*loaded)[1],
              (ConversationSummary{99, {"minus1", 2}, "Group", "last words", 3, false, true}));

    // A title of another key fails the whole load.
    auto foreign = platform::DataProtection::with_key_folder(temp_.path() / "other-keys");
    // A second key folder gives a validly sealed value that this cache's key cannot open, which is
    // different from a damaged one.
    ASSERT_TRUE(foreign);
    auto sealed = foreign->protect(std::vector<std::uint8_t>{'x'});
    ASSERT_TRUE(sealed);
    const auto seal_foreign = [&](const std::string& column, const std::string& channel) {
        auto st = prepare(db().connection, "UPDATE conversation_v1 SET " + column +
                                               "=?1 WHERE channel='" + channel + "'");
        ASSERT_TRUE(st && st->execute({*sealed}));
    };
    seal_foreign("title", "one");
    auto failed = load_conversations(db());
    ASSERT_FALSE(failed);
    // Index 2 is the title's column in the load query and index 3 the preview's, so the text tells
    // which field failed. The check covers the start of the message and leaves the rest open.
    EXPECT_EQ(failed.error().text().rfind("Conversion error from type Blob at index: 2", 0), 0u)
        << failed.error().text();
    // Of several rows that do not read, the first in position order names the failure.
    seal_foreign("title", "g");
    seal_foreign("preview", "minus2");
    // Now "minus2" at -2 has a bad preview, and "g" at 0 and "one" at 1 have bad titles. Index 3
    // in the error can come from "minus2" alone, the lowest position, although it was spoiled
    // last.
    failed = load_conversations(db());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text().rfind("Conversion error from type Blob at index: 3", 0), 0u)
        << failed.error().text();
}

TEST_F(CacheConversationsTest, EqualPositionsStillLoadEveryRowInPositionOrder) {
    for (const char* channel : {"d", "b", "c", "a", "e"}) {
        // Four rows share position 7 and "c" alone has 1, so just one place in the result is
        // determined.
        insert({channel, 1, "", "", 0, std::string_view(channel) == "c" ? 1 : 7});
    }
    auto loaded = load_conversations(db());
    ASSERT_TRUE(loaded) << loaded.error().text();
    auto listed = channels(*loaded);
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_EQ(listed.front(), "c/1");
    // The order among equal positions is not part of the contract. Sorting first checks that no
    // row was lost or doubled without tying the test to one order.
    std::ranges::sort(listed);
    EXPECT_EQ(listed, (std::vector<std::string>{"a/1", "b/1", "c/1", "d/1", "e/1"}));
}

// Rows stored in position order, as the list's own writes leave them, load as they lie; a
// disbanded group among them is still left out and a row that does not read still fails.
TEST_F(CacheConversationsTest, RowsStoredInPositionOrderLoadAsTheyLie) {
    // Positions -3, 0, 4, 9 rise with the insertion order, the opposite of the scrambled rows in
    // the first test. The group to be left out sits in the middle, so skipping it must not disturb
    // its neighbours.
    for (const auto& [channel, kind, position] :
         std::vector<std::tuple<std::string, int, std::int64_t>>{
             {"first", 1, -3}, {"gone", 2, 0}, {"second", 2, 4}, {"third", 1, 9}}) {
        insert({channel, kind, "", "p", 0, position});
    }
    sql("INSERT INTO disbanded_group_v1 VALUES ('s','a','gone')");
    auto loaded = load_conversations(db());
    ASSERT_TRUE(loaded) << loaded.error().text();
    EXPECT_EQ(channels(*loaded), (std::vector<std::string>{"first/1", "second/2", "third/1"}));
    // The fields left out of the expected value stand for their defaults: unread 0, not pinned,
    // not muted, and no activity time.
    EXPECT_EQ((*loaded)[1], (ConversationSummary{std::nullopt, {"second", 2}, "second", "p"}));

    // SQLite keeps text that is no number even in an integer column, so the bad value is stored
    // without complaint and shows up on loading, at index 4.
    sql("UPDATE conversation_v1 SET unread='many' WHERE channel='second'");
    auto failed = load_conversations(db());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text().rfind("Invalid column type Text at index: 4", 0), 0u)
        << failed.error().text();
}

TEST_F(CacheConversationsTest, TheListComesFromTheStoreOrFromTheCacheRows) {
    insert({"p1", 1, "", "", 0, 0});
    insert({"g1", 2, "", "", 0, 1});
    // No store yet: the push creates it, and the list is the store's.
    EXPECT_EQ(channels(list()), (std::vector<std::string>{"p1/1", "g1/2"}));
    EXPECT_TRUE(std::filesystem::exists(store_path()));
    // Asking for the list was enough to create the store and raise the marker; no separate sync
    // call is needed.
    EXPECT_EQ(rows(db().connection, "SELECT count(*) FROM sdk_conversation_current"),
              std::vector<std::string>{"1"});

    // The store's copy still lists a group recorded as disbanded: the list leaves it out.
    sql("INSERT INTO disbanded_group_v1 VALUES ('s','a','g1')");
    EXPECT_EQ(channels(list()), std::vector<std::string>{"p1/1"});

    // A store that cannot be opened: the cache's rows, and no failure.
    sql("DELETE FROM disbanded_group_v1");
    // Moves the group ahead of the person in the cache. The store last had p1 first, so "g1, p1"
    // in the result can only come from the cache's rows.
    sql("UPDATE conversation_v1 SET position=-1 WHERE channel='g1'");
    std::filesystem::remove(store_path());
    // The directory in the file's place makes opening the store fail. Reading the list hides that
    // failure, so the user still sees conversations.
    std::filesystem::create_directory(store_path());
    EXPECT_EQ(channels(list()), (std::vector<std::string>{"g1/2", "p1/1"}));

    // In memory there is no store at all.
    auto memory = open_database_at(":memory:", "s", "a");
    ASSERT_TRUE(memory);
    // db_ now holds the in-memory database, which starts empty, and list() has to answer from its
    // rows.
    std::swap(*db_, *memory);
    insert({"m", 1, "", "", 0, 0});
    EXPECT_EQ(channels(list()), std::vector<std::string>{"m/1"});
}

TEST_F(CacheConversationsTest, ARowIsCreatedFromAStoredMessageOnlyWhenMissing) {
    insert({"first", 1, "", "", 0, -2});
    sql("INSERT INTO disbanded_group_v1 VALUES ('s','a','gone')");
    sql("INSERT INTO unread_snapshot_v1 VALUES ('s','a','seen',1,8,3)");
    // One message per outcome: "new" gets a row, "gone" is a disbanded group and gets none,
    // "first" already has a row, and "seen" gets a row under an existing unread record.
    const std::vector<ChatMessage> stored = {
        message({"new", 1}, "10", 4, 500, "hi there"), message({"gone", 2}, "11", 4, 500),
        message({"first", 1}, "12", 4, 500), message({"seen", 1}, "13", 8, 600)};
    // The messages must be stored before the loop: creation works from the stored message, and one
    // that is not stored creates nothing, as the call for "absent" shows.
    ASSERT_TRUE(store_messages(db(), stored));
    for (const ChatMessage& m : stored) {
        auto created = create_conversation_from_message(db().connection, db(), m);
        ASSERT_TRUE(created) << created.error().text();
    }
    // Not stored: nothing.
    ASSERT_TRUE(create_conversation_from_message(db().connection, db(),
                                                 message({"absent", 1}, "99", 1, 1)));
    // Each new row goes one above the top: the lowest position is -2, so "new" gets -3, and
    // "seen", created after it, gets -4. "new" starts with unread 1, "seen" with 0 because of its
    // unread record, and "first" keeps its NULL preview id and time.
    EXPECT_EQ(rows(db().connection,
                   "SELECT channel, kind, unread, position, pinned, muted, preview_message_id, "
                   "last_activity_at FROM conversation_v1 ORDER BY position"),
              (std::vector<std::string>{"seen|1|0|-4|0|0|13|600", "new|1|1|-3|0|0|10|500",
                                        "first|1|0|-2|0|0|NULL|NULL"}));
    // Nothing better is known at creation, so the channel id serves as the title.
    EXPECT_EQ(clear_texts(db().connection, "SELECT title FROM conversation_v1 WHERE channel='new'"),
              std::vector<std::string>{"new"});
    EXPECT_EQ(
        clear_texts(db().connection, "SELECT preview FROM conversation_v1 WHERE channel='new'"),
        std::vector<std::string>{"hi there"});
}

TEST_F(CacheConversationsTest, ThePreviewMovesOnlyToANewerMessage) {
    const ConversationKey chat{"c", 1};
    // The row starts with "cur" as its preview, at sequence 5 and time 100. To take over, a
    // message needs a higher sequence and, if it has a send time, one that is not older: 6 at 200
    // wins, 6 at 50 and 4 at 300 do not.
    struct Case {
        const char* name;
        std::uint64_t seq;
        std::optional<std::int64_t> sent_at;
        const char* id;
        const char* expected;  // preview_message_id|last_activity_at afterwards
    };
    for (const Case& c : {
             Case{"newer", 6, 200, "new", "new|200"},
             Case{"no sent time keeps the time", 6, std::nullopt, "new", "new|100"},
             Case{"older by time", 6, 50, "new", "cur|100"},
             Case{"same sequence as the preview", 5, 300, "new", "cur|100"},
             Case{"lower sequence", 4, 300, "new", "cur|100"},
             Case{"already the preview", 9, 300, "cur", "cur|100"},
         }) {
        // Cases share one database, so rows and messages are removed first; a preview moved by one
        // case would otherwise be the starting point of the next.
        sql("DELETE FROM conversation_v1; DELETE FROM message_v1");
        insert({"c", 1, "", "old", 0, 0});
        ASSERT_TRUE(store_messages(db(), std::vector<ChatMessage>{message(chat, "cur", 5, 100)}));
        sql("UPDATE conversation_v1 SET preview_message_id='cur', last_activity_at=100");
        const ChatMessage incoming = message(chat, c.id, c.seq, c.sent_at, "moved");
        // In the last case the incoming copy of "cur" claims sequence 9 and is not stored, so the
        // stored message keeps its 5. The preview must stay although 9 is higher.
        if (std::string(c.id) != "cur") {
            ASSERT_TRUE(store_messages(db(), std::vector<ChatMessage>{incoming}));
        }
        ASSERT_TRUE(move_preview_to_message(db().connection, db(), incoming));
        EXPECT_EQ(rows(db().connection,
                       "SELECT preview_message_id, last_activity_at FROM conversation_v1"),
                  std::vector<std::string>{c.expected})
            << c.name;
    }
    // Checks the text after the last case: the incoming copy said "moved", so "old" shows that a
    // message which is already the preview does not rewrite it.
    EXPECT_EQ(clear_texts(db().connection, "SELECT preview FROM conversation_v1"),
              std::vector<std::string>{"old"});
}

TEST_F(CacheConversationsTest, EditsReachThePreviewOnlyOfThePreviewMessage) {
    const ConversationKey chat{"c", 1};
    insert({"c", 1, "", "original", 0, 0});
    ASSERT_TRUE(store_messages(db(), std::vector<ChatMessage>{message(chat, "1", 1, 10, "a"),
                                                              message(chat, "2", 2, 20, "b")}));
    sql("UPDATE conversation_v1 SET preview_message_id='2', last_activity_at=20");

    ChatMessage other = message(chat, "1", 1, 10, "a edited");
    other.edited = true;
    // Message 1 is not the preview message. The call still succeeds and stores the edited text in
    // the message itself, as the load below shows, while the conversation row keeps "original".
    ASSERT_TRUE(set_conversation_preview(db(), other));
    EXPECT_EQ(clear_texts(db().connection, "SELECT preview FROM conversation_v1"),
              std::vector<std::string>{"original"});
    EXPECT_EQ((*load_message(db(), chat, "1"))->text, "a edited");

    ChatMessage shown = message(chat, "2", 2, 20, "b edited");
    shown.edited = true;
    ASSERT_TRUE(set_conversation_preview(db(), shown));
    EXPECT_EQ(clear_texts(db().connection, "SELECT preview FROM conversation_v1"),
              std::vector<std::string>{"b edited"});
    // An edit replaces the preview's text alone. The message id and activity time stay, so editing
    // does not make a conversation look more recent.
    EXPECT_EQ(
        rows(db().connection, "SELECT preview_message_id, last_activity_at FROM conversation_v1"),
        std::vector<std::string>{"2|20"});

    ASSERT_TRUE(set_conversation_title(db(), chat, "新标题"));
    EXPECT_EQ(clear_texts(db().connection, "SELECT title FROM conversation_v1"),
              std::vector<std::string>{"新标题"});
    // A key without a row is no error, so callers need not look first.
    ASSERT_TRUE(set_conversation_title(db(), {"nobody", 1}, "x"));
}

TEST_F(CacheConversationsTest, DisbandingAndDeletingOnFileAndInMemory) {
    auto memory = open_database_at(":memory:", "s", "a");
    ASSERT_TRUE(memory);
    // The first pass runs on the cache file, the second on the in-memory database; the same calls
    // must leave the same rows in both.
    for (CacheDb* cache : {&db(), &*memory}) {
        std::swap(*db_, *cache);
        insert({"g", 2, "", "", 0, 0});
        insert({"g", 1, "", "", 0, 1});
        insert({"p", 1, "", "", 0, 2});
        // Called twice on purpose: the repeat has to succeed and leave a single record, which the
        // check on disbanded_group_v1 confirms. The baseline mark below is repeated for the same
        // reason.
        ASSERT_TRUE(mark_group_disbanded(db(), {"g", 2}));
        ASSERT_TRUE(mark_group_disbanded(db(), {"g", 2}));
        ASSERT_TRUE(delete_conversation(db(), {"p", 1}));
        ASSERT_TRUE(delete_conversation(db(), {"never", 1}));
        ASSERT_TRUE(mark_group_status_baseline(db()));
        ASSERT_TRUE(mark_group_status_baseline(db()));
        // The person "g" is still there: disbanding removes the row of kind 2 and spares the one
        // that shares its channel id.
        EXPECT_EQ(rows(db().connection, "SELECT channel, kind FROM conversation_v1"),
                  std::vector<std::string>{"g|1"});
        EXPECT_EQ(rows(db().connection, "SELECT channel FROM disbanded_group_v1"),
                  std::vector<std::string>{"g"});
        EXPECT_EQ(rows(db().connection, "SELECT count(*) FROM group_status_baseline_v1"),
                  std::vector<std::string>{"1"});
        auto groups = list_disbanded_groups(db());
        ASSERT_TRUE(groups);
        // The stored record has no kind, so the result supplies the group kind 2 itself.
        EXPECT_EQ(*groups, (std::unordered_set<ConversationKey>{{"g", 2}}));
        // Puts the databases back, so db_ holds the cache file again when the next pass and the
        // fixture's teardown use it.
        std::swap(*db_, *cache);
    }
}

}  // namespace
}  // namespace mirvok::core::cache::test

// Message rows and history pages on a real cache file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "cache_test_support.hpp"
#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/cache/transaction.hpp"
#include "testing/blocked_thread.hpp"
#include "testing/wait_until.hpp"

namespace mirvok::core::cache::test {
namespace {

// The raw SQL in these tests spells this same conversation as 's','a','p1',1. Key and literals
// must change together, or the inserted marks would hit another conversation and hide nothing.
const ConversationKey kChat{"p1", kPersonConversation};

// Builds a row the store accepts as long as the id is not empty and the sequence is above 0.
// Fields not set here keep their defaults, so a test sets just what it is about.
ChatMessage message(std::string id, std::uint64_t seq, std::string text = "hello",
                    std::string sender = "peer") {
    ChatMessage m;
    m.conversation = kChat;
    m.id = std::move(id);
    m.seq = seq;
    m.sender = std::move(sender);
    m.text = std::move(text);
    m.content_type = 1;
    return m;
}

// Keeps the order of the input, so comparing the result checks the order of a page as well as its
// content.
std::vector<std::string> ids(const std::vector<ChatMessage>& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages) {
        out.push_back(m.id);
    }
    return out;
}

class CacheMessagesTest : public CacheTest {
  protected:
    void SetUp() override { db_.emplace(open()); }
    CacheDb& db() { return *db_; }
    // The ASSERT ends only this helper. After a failed store the calling test runs on, with the
    // failure recorded.
    void store(std::vector<ChatMessage> messages) {
        auto stored = store_messages(db(), messages);
        ASSERT_TRUE(stored) << stored.error().text();
    }
    // A failed load is reported here and then looks like a missing row. Tests that use -> on the
    // result directly rely on the row being there.
    std::optional<ChatMessage> load(const std::string& id) {
        auto loaded = load_message(db(), kChat, id);
        EXPECT_TRUE(loaded) << loaded.error().text();
        return loaded ? *loaded : std::nullopt;
    }
    // A before_seq of 0 asks for the newest page; any other value asks for rows with a sequence
    // below it.
    std::vector<ChatMessage> page(std::uint64_t before_seq) {
        auto loaded = load_history_page(db(), kChat, before_seq);
        EXPECT_TRUE(loaded) << loaded.error().text();
        return loaded ? *loaded : std::vector<ChatMessage>{};
    }
    void sql(const std::string& text) { run(db().connection, text); }

    // Optional so that a test can close the connection early with reset() and look at the file
    // itself.
    std::optional<CacheDb> db_;
};

TEST_F(CacheMessagesTest, EveryFieldRoundTripsAndNoStoredTextIsInTheClear) {
    ChatMessage full = message("9001", 42, "secret-body-text-8812");
    full.content_type = 2;
    full.sent_at = 1700000000;
    full.edited = true;
    full.attachment = "file/secret-attachment-key-7731";
    full.group_invite = "secret-invite-5521";
    // The non-ASCII address takes UTF-8 text through the stored detail as well.
    full.detail = MessageDetail{MessageDetail::Location{31.5, 121.25, "secret-place-4410", "上海"}};
    full.bot_keyboard =
        BotKeyboardRows({{BotButton{"b1", "secret-button-3390", std::string("u9")}}});
    store({full});

    const auto back = load("9001");
    ASSERT_TRUE(back);
    // A field left at its default would pass here even if it were never stored, so a new field
    // needs a value of its own in the message above.
    EXPECT_EQ(*back, full);

    // A row read back is a confirmed message whatever the copy that was stored carried.
    ChatMessage uncertain = message("9002", 43);
    uncertain.send_uncertain = true;
    store({uncertain});
    EXPECT_FALSE(load("9002")->send_uncertain);

    db_.reset();  // closes the connection, so the log is folded in
    // In WAL mode, written pages can stay in the log until a checkpoint, so the log is searched as
    // well as the main file.
    const std::vector<std::filesystem::path> files = {cache_path(), cache_path() + "-wal"};
    // One marker for each field, so a failure names the field that leaked. Sender and id are not
    // looked for: they are plain columns, which other tests read and write with bare SQL.
    for (const char* clear : {"secret-body-text-8812", "secret-attachment-key-7731",
                              "secret-invite-5521", "secret-place-4410", "secret-button-3390"}) {
        EXPECT_FALSE(files_hold(files, clear)) << clear;
    }
}

TEST_F(CacheMessagesTest, UpsertWritesOnlyWhatTheRulesAllow) {
    // The last value is the sequence the clear reaches, so 1 to 10 are cleared. The delete mark
    // below names id 77, whatever its sequence.
    sql("INSERT INTO history_clear_v1 VALUES ('s','a','p1',1,10)");
    sql("INSERT INTO message_delete_v1 VALUES ('s','a','p1',1,'77')");
    ChatMessage failed = message("20", 20);
    failed.send_failed = true;
    ChatMessage outbox = message("21", 21);
    outbox.outbox_id = 5;
    ChatMessage huge = message("23", UINT64_MAX);
    // Dropped in turn: the empty id, sequence 0, the failed message, the outbox message, 10 and 9
    // at or below the clear, and the deleted 77. What stays is 23 and 11, the first sequence past
    // the boundary.
    store({message("", 22), message("24", 0), failed, outbox, message("10", 10), message("9", 9),
           message("77", 30), huge, message("11", 11)});
    // SQLite integers are signed 64-bit, so UINT64_MAX is stored as the largest of them,
    // 9223372036854775807, and does not wrap to a negative number. The CAST sorts the text ids as
    // numbers.
    EXPECT_EQ(rows(db().connection, "SELECT id, seq FROM message_v1 ORDER BY CAST(id AS INTEGER)"),
              (std::vector<std::string>{"11|11", "23|9223372036854775807"}));

    // A cleared message is not updated either.
    sql("INSERT INTO message_v1 (server,account,channel,kind,id,seq,sender,body) "
        "VALUES ('s','a','p1',1,'5',5,'x',x'00')");
    // The row was put in with bare SQL, as the store would have refused sequence 5. Had this call
    // updated it, the sender would now be "peer" and not "x".
    store({message("5", 5, "new")});
    EXPECT_EQ(rows(db().connection, "SELECT sender FROM message_v1 WHERE id='5'"),
              std::vector<std::string>{"x"});
}

TEST_F(CacheMessagesTest, ReplacingKeepsTheSentTimeAndAnUnchangedImagesDetail) {
    ChatMessage first = message("1", 1, "first");
    first.sent_at = 100;
    store({first});

    // Without replacing, the stored row stays whole.
    ChatMessage second = message("1", 2, "second");
    // The last argument turns replacing off: a row with the same id is then left as it is, new
    // sequence and text included, and the call still succeeds.
    auto kept = upsert_message(db().connection, db(), std::span(&second, 1), false);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*load("1"), first);

    store({second});
    // The second copy has no sent time. Its sequence and text win, but the 100 already stored must
    // survive, or a later copy without a time would erase it.
    ChatMessage expected = second;
    expected.sent_at = 100;
    EXPECT_EQ(*load("1"), expected);

    ChatMessage image = message("2", 3, "[图片]");
    image.content_type = 2;
    image.attachment = "file/a.png";
    image.detail = MessageDetail{MessageDetail::ImageThumbnail{"file/t.png"}};
    store({image});
    struct Case {
        const char* name;
        std::string attachment;
        std::uint16_t type;
        bool keeps;
    };
    // The cases run in order on one row, each on what the last one left. The second stores b.png
    // and so drops the detail; the third goes back to a.png but finds b.png stored and no detail
    // to keep.
    for (const Case& c : {Case{"same attachment", "file/a.png", 2, true},
                          Case{"other attachment", "file/b.png", 2, false},
                          Case{"back to the first, detail gone", "file/a.png", 2, false}}) {
        ChatMessage again = image;
        again.detail.reset();
        again.attachment = c.attachment;
        again.content_type = c.type;
        store({again});
        EXPECT_EQ(load("2")->detail.has_value(), c.keeps) << c.name;
    }
}

TEST_F(CacheMessagesTest, PagesComeNewestFirstInThirtiesWithoutHiddenRows) {
    std::vector<ChatMessage> many;
    for (int i = 1; i <= 40; ++i) {
        // Id 100+i goes with sequence i, so 101 has sequence 1 and 140 has sequence 40.
        many.push_back(message(std::to_string(100 + i), static_cast<std::uint64_t>(i)));
    }
    // Equal sequences: numeric ids descending, then ids that are not numbers by their text.
    many.push_back(message("9", 50));
    many.push_back(message("10", 50));
    many.push_back(message("b", 50));
    many.push_back(message("a", 50));
    store(many);
    // Both marks are made after the store, so the rows are still in the table and the page query
    // itself must leave them out: 140 by its id, 101 to 105 by their sequences.
    sql("INSERT INTO message_delete_v1 VALUES ('s','a','p1',1,'140')");
    sql("INSERT INTO history_clear_v1 VALUES ('s','a','p1',1,5)");
    // A stored sequence below 1 reads as 0 and is never hidden by a clear.
    sql("INSERT INTO message_v1 (server,account,channel,kind,id,seq,sender,body) "
        "SELECT server,account,channel,kind,'neg',-4,sender,body FROM message_v1 WHERE id='101'");
    // The row 'neg' has taken over the sender and sealed body of 101, so it can be read back like
    // a stored one. The original is no longer needed.
    sql("DELETE FROM message_v1 WHERE id='101'");

    const auto newest = page(0);
    // Four rows share sequence 50, and 139 down to 114 are 26 more, which makes 30. The hidden 140
    // takes no place on the page.
    ASSERT_EQ(newest.size(), 30u);
    const auto newest_ids = ids(newest);
    EXPECT_EQ(std::vector<std::string>(newest_ids.begin(), newest_ids.begin() + 6),
              (std::vector<std::string>{"10", "9", "b", "a", "139", "138"}));
    EXPECT_EQ(newest.back().id, "114");

    // The bound is exclusive: below 9 come 8, 7 and 6, then 5 to 1 are cleared, and 'neg' follows
    // with its sequence read as 0.
    EXPECT_EQ(ids(page(9)), (std::vector<std::string>{"108", "107", "106", "neg"}));
    EXPECT_EQ(page(9).back().seq, 0u);
    EXPECT_EQ(ids(page(1)), std::vector<std::string>{"neg"});
    // A bound beyond SQLite's signed range must still give a full page. 51 is just above the
    // highest sequence, so it gives the same page as 0.
    EXPECT_EQ(page(UINT64_MAX).size(), 30u);
    EXPECT_EQ(ids(page(51)), ids(newest));
}

// Rows sharing the page's last sequence: the tie-breaks decide which one the page keeps, and
// neither the order stored nor the scan's may.
TEST_F(CacheMessagesTest, TheTieBreaksDecideWhichRowOfTheLastSequenceThePageKeeps) {
    std::vector<ChatMessage> rows;
    // Sequences 101 to 129 fill 29 of the 30 places, leaving one for the two rows at sequence 100.
    for (int i = 1; i <= 29; ++i) {
        rows.push_back(message(std::to_string(100 + i), static_cast<std::uint64_t>(100 + i)));
    }
    // Stored before "5" on purpose: a page that followed insertion order would keep "a", while the
    // tie-break puts the numeric id first.
    rows.push_back(message("a", 100));
    rows.push_back(message("5", 100));
    store(rows);
    const auto newest = page(0);
    ASSERT_EQ(newest.size(), 30u);
    EXPECT_EQ(newest.front().id, "129");
    EXPECT_EQ(newest.back().id, "5");
    // Below 101 there is room for both, so the full tie order shows.
    EXPECT_EQ(ids(page(101)), (std::vector<std::string>{"5", "a"}));
}

// A clear boundary hides seqs 1..through of its own conversation only, and a local delete its own
// conversation's id only; another conversation's boundary or delete of the same id hides nothing.
TEST_F(CacheMessagesTest, ClearsAndDeletesHideOnlyTheirOwnConversationsRows) {
    sql("INSERT INTO history_clear_v1 VALUES ('s','a','other',1,10)");
    sql("INSERT INTO message_delete_v1 VALUES ('s','a','other',1,'3')");
    std::vector<ChatMessage> rows;
    for (int s = 1; s <= 6; ++s) {
        rows.push_back(message(std::to_string(s), static_cast<std::uint64_t>(s)));
    }
    store(rows);
    EXPECT_EQ(ids(page(0)), (std::vector<std::string>{"6", "5", "4", "3", "2", "1"}));
    sql("INSERT INTO history_clear_v1 VALUES ('s','a','p1',1,2)");
    sql("INSERT INTO message_delete_v1 VALUES ('s','a','p1',1,'5')");
    // The clear through 2 hides 1 and 2, and the delete hides 5. Id 3 stays, though the other
    // conversation has deleted that id.
    EXPECT_EQ(ids(page(0)), (std::vector<std::string>{"6", "4", "3"}));
    EXPECT_EQ(ids(page(4)), (std::vector<std::string>{"3"}));
}

TEST_F(CacheMessagesTest, ThePageQueryIsServedByTheHistoryIndex) {
    // The explained statement is put together from the column and tail constants, so a change to
    // either is checked here as well.
    auto plan =
        prepare(db().connection, "EXPLAIN QUERY PLAN SELECT " + std::string(kMessageColumns) +
                                     std::string(kHistoryPageTail));
    ASSERT_TRUE(plan);
    ASSERT_TRUE(plan->bind({"s", "a", "p1", 1, 100}));
    std::string details;
    while (*plan->step()) {
        // Column 3 of EXPLAIN QUERY PLAN holds the readable detail of a step.
        details += *plan->row().get<std::string>(3) + "\n";
    }
    // With seq<? among the index terms, SQLite seeks straight to the bound. Without it, each page
    // would walk the conversation's newer rows first.
    EXPECT_NE(details.find("message_v1_history (server=? AND account=? AND channel=? AND "
                           "kind=? AND seq<?)"),
              std::string::npos)
        << details;
}

TEST_F(CacheMessagesTest, UnreadableRowsFailWithTheCachesTextsExceptDetailAndKeyboard) {
    store({message("1", 1), message("2", 2)});
    // Undecodable detail and keyboard JSON: the row loads without them.
    auto junk = protect_text("{not json");
    ASSERT_TRUE(junk);
    // ?1 stands twice, so one bound value fills both columns. The junk is sealed like real text,
    // so opening it works and just the JSON parsing fails.
    auto update =
        prepare(db().connection, "UPDATE message_v1 SET detail=?1, bot_keyboard=?1 WHERE id='2'");
    ASSERT_TRUE(update && update->execute({*junk}));
    auto two = load("2");
    ASSERT_TRUE(two);
    EXPECT_FALSE(two->detail);
    EXPECT_FALSE(two->bot_keyboard);

    struct Case {
        const char* change;
        const char* text;
    };
    // The index in each text is the zero-based place in the select list: sender 2, body 3,
    // attachment 4, content_type 6. Reordering kMessageColumns changes these texts. 70000 is past
    // 65535, the most 16 bits hold.
    for (const Case& c : {
             Case{"content_type=70000", "Integer 70000 out of range at index 6"},
             Case{"content_type='x'", "Invalid column type Text at index: 6, name: content_type"},
             // The type is checked first: its failure is the row's even after an earlier column's.
             Case{"sender=x'00', content_type=-1", "Integer -1 out of range at index 6"},
             Case{"body=x'0102'", "Conversion error from type Blob at index: 3, "},
             // After the type, the first failing column in select order is the row's.
             Case{"attachment=x'0102', detail=x'03'",
                  "Conversion error from type Blob at index: 4, "},
             Case{"sender=x'00'", "Invalid column type Blob at index: 2, name: sender"},
         }) {
        // The savepoint undoes each change, so the next case starts from an intact row 1.
        sql("SAVEPOINT broken; UPDATE message_v1 SET " + std::string(c.change) + " WHERE id='1'");
        // Row 2 is still readable, but one bad row fails the whole page instead of being left out.
        auto failed = load_history_page(db(), kChat, 0);
        ASSERT_FALSE(failed) << c.change;
        // rfind from position 0 is a prefix test, as some expected texts give only the start of
        // the message.
        EXPECT_EQ(failed.error().text().rfind(c.text, 0), 0u) << failed.error().text();
        EXPECT_FALSE(load_message(db(), kChat, "1")) << c.change;
        // ROLLBACK TO undoes the change but keeps the savepoint open; RELEASE is what ends it and
        // its transaction.
        sql("ROLLBACK TO broken; RELEASE broken");
    }
}

TEST_F(CacheMessagesTest, HiddenTestsAndStoredEdits) {
    sql("INSERT INTO history_clear_v1 VALUES ('s','a','p1',1,5)");
    sql("INSERT INTO message_delete_v1 VALUES ('s','a','p1',1,'d')");
    struct Case {
        std::string id;
        std::uint64_t seq;
        bool hidden;
    };
    // The clear reaches 5 inclusive, so 5 is hidden and 6 is not. Sequence 0 is outside any clear,
    // yet "d" is hidden at 0 and at 9, since a delete goes by id alone.
    for (const Case& c : {Case{"x", 0, false}, Case{"d", 0, true}, Case{"x", 5, true},
                          Case{"x", 6, false}, Case{"d", 9, true}}) {
        auto hidden = is_message_hidden(db(), message(c.id, c.seq));
        ASSERT_TRUE(hidden);
        EXPECT_EQ(*hidden, c.hidden) << c.id << " " << c.seq;
    }
    EXPECT_FALSE(*is_cleared_through(db(), kChat, 0));

    ChatMessage edited = message("7", 7, "edited text");
    edited.edited = true;
    ChatMessage recalled = message("8", 8, std::string(kRecalledText));
    recalled.content_type = 0;
    store({edited, recalled, message("9", 9, "plain")});
    std::vector<ChatMessage> fetched = {message("7", 7, "old"), message("8", 8, "old"),
                                        message("9", 9, "old"), message("7", 70, "old")};
    fetched[1].content_type = 0;
    // The merge changes the fetched messages in place. Id and sequence must both match a stored
    // row, and that row must be edited or recalled.
    ASSERT_TRUE(merge_stored_edits(db().connection, db(), fetched));
    EXPECT_EQ(fetched[0].text, "edited text");
    EXPECT_TRUE(fetched[0].edited);
    // The stored copy was never marked edited; being recalled is enough for it to replace the
    // fetched text.
    EXPECT_TRUE(fetched[1].is_recalled());
    EXPECT_EQ(fetched[2].text, "old");  // stored unedited: nothing to fold in
    EXPECT_EQ(fetched[3].text, "old");  // another sequence is another message
}

TEST_F(CacheMessagesTest, PreviewQueries) {
    store({message("1", 1, "one"), message("2", 2, "two")});
    // Leaves exactly one conversation row. A null preview_id becomes SQL NULL, which is not the
    // same as the empty string. Unread 4 and time 55 are there to show what a refresh changes.
    auto conversation = [&](const std::string& preview, const char* preview_id) {
        sql("DELETE FROM conversation_v1");
        auto sealed = protect_text(preview);
        auto insert = prepare(db().connection,
                              "INSERT INTO conversation_v1 (server,account,channel,kind,title,"
                              "preview,unread,position,preview_message_id,last_activity_at) "
                              "VALUES ('s','a','p1',1,?1,?1,4,0,?2,55)");
        ASSERT_TRUE(insert && insert->execute(
                                  {*sealed, preview_id == nullptr ? Value() : Value(preview_id)}));
    };
    struct Case {
        const char* preview;
        const char* recorded;
        std::optional<std::string> expected;
    };
    // With no recorded id the preview text decides, and only against the newest message: "two"
    // finds 2, while "one" matches an older message and finds none. A recorded id wins without
    // looking at the text, and an empty one means there is no message.
    for (const Case& c : {Case{"two", nullptr, "2"}, Case{"one", nullptr, std::nullopt},
                          Case{"x", "", std::nullopt}, Case{"x", "1", "1"}}) {
        conversation(c.preview, c.recorded);
        auto id = current_preview_message_id(db().connection, db(), kChat);
        ASSERT_TRUE(id);
        EXPECT_EQ(*id, c.expected) << c.preview;
    }
    EXPECT_FALSE(*current_preview_message_id(db().connection, db(), {"none", 1}));

    conversation("stale", "1");
    // The result is the number of conversation rows updated. Unread stays 4 although the reset is
    // asked for, because visible messages remain. The time 55 becomes NULL, as message 2 has no
    // sent time.
    ASSERT_EQ(*refresh_conversation_preview(db().connection, db(), kChat, true), 1);
    EXPECT_EQ(rows(db().connection,
                   "SELECT preview_message_id, last_activity_at, unread FROM conversation_v1"),
              std::vector<std::string>{"2|NULL|4"});
    EXPECT_EQ(clear_texts(db().connection, "SELECT preview FROM conversation_v1"),
              std::vector<std::string>{"two"});

    // Without visible messages: empty preview, no time, unread reset only when asked.
    sql("INSERT INTO history_clear_v1 VALUES ('s','a','p1',1,9)");
    // False must come first: after the reset, unread is 0 and a second pass could not show that it
    // had been kept.
    for (bool reset : {false, true}) {
        ASSERT_EQ(*refresh_conversation_preview(db().connection, db(), kChat, reset), 1);
        EXPECT_EQ(rows(db().connection,
                       "SELECT preview_message_id, last_activity_at, unread FROM conversation_v1"),
                  std::vector<std::string>{reset ? "|NULL|0" : "|NULL|4"});
        EXPECT_EQ(clear_texts(db().connection, "SELECT preview FROM conversation_v1"),
                  std::vector<std::string>{""});
    }
    EXPECT_EQ(*refresh_conversation_preview(db().connection, db(), {"none", 1}, true), 0);
}

TEST_F(CacheMessagesTest, ABatchIsStoredWholeAndWaitsForAnotherWriter) {
    store({message("1", 1)});
    // A second connection on the same file holds the write lock until the store waits for it
    // (asleep in its busy handler), then 300 ms more: that long the store must wait.
    CacheDb other = open();
    // IMMEDIATE takes the write lock now; a plain BEGIN would wait for the first write and hold up
    // nobody.
    ASSERT_TRUE(execute_batch(other.connection, "BEGIN IMMEDIATE"));
    // The capture is evaluated on the test's thread, so gettid() names the thread that will store
    // and not the holder.
    std::thread holder([&other, store_thread = ::gettid()] {
        // EXPECT and not ASSERT: if the wait times out, the COMMIT below must still run to free
        // the lock.
        EXPECT_TRUE(mirvok::testing::wait_until(
            [&] { return mirvok::testing::thread_sleeping(store_thread); },
            std::chrono::seconds(30), std::chrono::milliseconds(1)));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        (void)execute_batch(other.connection, "COMMIT");
    });
    const auto started = std::chrono::steady_clock::now();
    auto stored = store_messages(db(), std::vector<ChatMessage>{message("3", 3)});
    // Joined before the ASSERT, since a failed ASSERT returns at once and destroying a joinable
    // std::thread ends the process.
    holder.join();
    ASSERT_TRUE(stored) << stored.error().text();
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
    EXPECT_EQ(page(0).size(), 2u);

    // A failing statement in the middle leaves nothing of the batch.
    sql("CREATE TRIGGER refuse BEFORE INSERT ON message_v1 WHEN NEW.id='5' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Message 4 goes in before 5 is refused. RAISE(ABORT) undoes only its own statement, so 4
    // disappears only because the store rolls back its transaction.
    auto failed = store_messages(db(), std::vector<ChatMessage>{message("4", 4), message("5", 5)});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "refused");
    EXPECT_FALSE(db().connection.in_transaction());
    EXPECT_EQ(page(0).size(), 2u);
}

}  // namespace
}  // namespace mirvok::core::cache::test

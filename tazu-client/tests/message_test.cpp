// Messages through the exported interface, on real files, plain and protected: writing, reading
// and changing them, history pages and text search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "store/store.hpp"
#include "store_test_support.hpp"

namespace qv::im::store {
namespace {

using testing::collect_message;
using testing::RawDb;
using testing::StoreFileTest;
using testing::TestMessage;
using testing::text_content;

// The rows keep their order, so comparing the result with a list of keys checks both which
// messages came back and how they were sorted.
std::vector<std::string> keys_of(const std::vector<MessageRecord>& rows) {
    std::vector<std::string> keys;
    for (const auto& row : rows) {
        keys.push_back(row.client_msg_no);
    }
    return keys;
}

// Stands in for a client that listens for changes. The store is handed a plain function and an
// untyped pointer to the log, so the log has to outlive the last change made while it is
// registered.
struct ChangeLog {
    std::vector<std::int64_t> ids;
    static void record(std::int64_t id, void* log) {
        static_cast<ChangeLog*>(log)->ids.push_back(id);
    }
};

// Each test below runs once per storage mode. GetParam() is true for a protected store, and a test
// that does not look at it expects the same behaviour from both modes.
class Messages : public StoreFileTest {
  protected:
    // Reads one page of a channel of type 2 and insists on success. A before_seq of 0 sets no
    // upper bound, and visible picks the call that leaves out messages not meant to be shown.
    std::vector<MessageRecord> history(std::uint32_t before_seq, std::int32_t limit,
                                       bool visible = false, const char* channel = "g") {
        std::vector<MessageRecord> rows;
        // Starts at a value no successful read can give, so a call that forgot to write the count
        // would fail the comparison below.
        std::int32_t count = -1;
        const auto read = visible ? tazu_store_visible_history : tazu_store_history;
        EXPECT_EQ(read(store(), channel, 2, before_seq, limit, collect_message, &rows, &count),
                  TAZU_OK);
        EXPECT_EQ(count, static_cast<std::int32_t>(rows.size()));
        return rows;
    }
    // A null channel searches all channels. The query is added to the failure text because tests
    // call this in a loop over many queries.
    std::vector<std::string> search(const char* query, const char* channel = nullptr,
                                    std::int32_t limit = 100, std::int32_t offset = 0) {
        std::vector<MessageRecord> rows;
        std::int32_t count = -1;
        EXPECT_EQ(tazu_store_search_text(store(), channel, 2, query, limit, offset, collect_message,
                                         &rows, &count),
                  TAZU_OK)
            << query;
        EXPECT_EQ(count, static_cast<std::int32_t>(rows.size()));
        return keys_of(rows);
    }
    // Returns a copy, since the texts in the filled record are only good until the next get and
    // tests compare several messages.
    MessageRecord get(const char* key, const char* channel = "g") {
        tazu_message out{};
        EXPECT_EQ(tazu_store_get_message(store(), channel, 2, key, &out), TAZU_OK) << key;
        return testing::copy_of(out);
    }
};

// The two puts share channel and client number, which together name the row, while id and sequence
// differ. The second put must therefore update the row, taking over the new base values and
// keeping what revoke, edit, read state and delete had set.
TEST_P(Messages, PutAgainReplacesTheBaseButNeverUndoesChanges) {
    ChangeLog log;
    tazu_store_on_message_changed(store(), ChangeLog::record, &log);
    put({.client_msg_no = "a",
         .message_id = 7,
         .message_seq = 3,
         .content_json = "{\"v\":1}",
         .timestamp = 100});
    // These four changes find the row by message id 7, so they have to come before the second put,
    // which moves the row to id 8.
    ASSERT_EQ(tazu_store_revoke_message(store(), 7, "admin"), TAZU_OK);
    ASSERT_EQ(tazu_store_edit_message(store(), 7, "{\"v\":\"edited\"}"), TAZU_OK);
    ASSERT_EQ(tazu_store_set_message_read_state(store(), 7, 9, 4), TAZU_OK);
    ASSERT_EQ(tazu_store_delete_message(store(), 7), TAZU_OK);
    // One entry for each of the four calls, carrying the id that was passed in.
    EXPECT_EQ(log.ids, (std::vector<std::int64_t>{7, 7, 7, 7}));

    put({.client_msg_no = "a",
         .message_id = 8,
         .message_seq = 4,
         .from_uid = "other",
         .content_type = 3,
         .content_json = "{\"v\":2}",
         .timestamp = 200,
         .status = 2});
    // Everything up to the status comes from the second put. The flags and texts after it come
    // from the four changes, although the second put names none of them.
    const MessageRecord row = get("a");
    EXPECT_EQ(row.message_id, 8);
    EXPECT_EQ(row.message_seq, 4u);
    EXPECT_EQ(row.from_uid, "other");
    EXPECT_EQ(row.content_type, 3);
    EXPECT_EQ(row.content_json, "{\"v\":2}");
    EXPECT_EQ(row.timestamp, 200);
    EXPECT_EQ(row.status, 2);
    EXPECT_TRUE(row.revoked);
    EXPECT_EQ(row.revoker, "admin");
    EXPECT_TRUE(row.edited);
    EXPECT_EQ(row.content_edited, "{\"v\":\"edited\"}");
    EXPECT_TRUE(row.deleted) << "a deleted message is still found";
    EXPECT_TRUE(row.readed);
    // The last argument of the read state call above, 4, is what ends up as the count.
    EXPECT_EQ(row.readed_count, 4);
    EXPECT_EQ(tazu_store_message_count(store(), "g", 2), 1) << "deleted rows count";
    EXPECT_EQ(log.ids.size(), 4u) << "putting a message fires no callback";
}

// Changes name no channel, so one edit of id 5 touches the rows in both g and h. It still notifies
// once, because the callback follows the call and not the number of rows, which is also why an id
// that matches nothing is reported.
TEST_P(Messages, ChangesByIdReachEveryChannelAndUnknownIdsStillNotify) {
    ChangeLog log;
    tazu_store_on_message_changed(store(), ChangeLog::record, &log);
    put({.channel_id = "g", .client_msg_no = "a", .message_id = 5, .message_seq = 1});
    put({.channel_id = "h", .client_msg_no = "b", .message_id = 5, .message_seq = 1});
    // Empty text is a valid edit: the row counts as edited and its edited text is empty. A null
    // text is refused instead.
    ASSERT_EQ(tazu_store_edit_message(store(), 5, ""), TAZU_OK);
    for (const char* channel : {"g", "h"}) {
        const auto row = get(channel[0] == 'g' ? "a" : "b", channel);
        EXPECT_TRUE(row.edited) << channel;
        EXPECT_EQ(row.content_edited, "");
    }
    ASSERT_EQ(tazu_store_delete_message(store(), 404), TAZU_OK);
    // Neither a negative id nor a null revoker is an error here.
    ASSERT_EQ(tazu_store_revoke_message(store(), -1, nullptr), TAZU_OK);
    EXPECT_EQ(log.ids, (std::vector<std::int64_t>{5, 404, -1}));
}

TEST_P(Messages, AFailedChangeReportsSevenAndNotifiesNobody) {
    ChangeLog log;
    tazu_store_on_message_changed(store(), ChangeLog::record, &log);
    // The row must exist for the test to work. SQLite fires the trigger below per updated row, so
    // a change that matched nothing would succeed.
    put({.client_msg_no = "a", .message_id = 5, .message_seq = 1});
    raw().must(
        "CREATE TRIGGER refuse BEFORE UPDATE ON messages BEGIN SELECT RAISE(ABORT, 'no'); END");
    EXPECT_EQ(tazu_store_delete_message(store(), 5), TAZU_ERR_FAILED);
    EXPECT_EQ(tazu_store_edit_message(store(), 5, "x"), TAZU_ERR_FAILED);
    EXPECT_EQ(tazu_store_revoke_message(store(), 5, "x"), TAZU_ERR_FAILED);
    EXPECT_EQ(tazu_store_set_message_read_state(store(), 5, 1, 1), TAZU_ERR_FAILED);
    // The callback may run only after the write has succeeded, or listeners would reload a message
    // that did not change.
    EXPECT_TRUE(log.ids.empty());
    EXPECT_FALSE(get("a").deleted);
}

TEST_P(Messages, ClearedAndHiddenMessagesAreNotStored) {
    // The boundary includes its own sequence: with 10 cleared, the message at 10 is dropped and
    // the one at 11 is stored.
    raw().must("INSERT INTO history_boundaries VALUES ('g', 2, 10)");
    put({.client_msg_no = "cleared", .message_id = 1, .message_seq = 10});
    put({.client_msg_no = "kept", .message_id = 2, .message_seq = 11});
    ASSERT_EQ(tazu_store_hide_message(store(), "g", 2, 2), TAZU_OK);
    ASSERT_EQ(tazu_store_hide_message(store(), "g", 2, 2), TAZU_OK) << "hiding twice is fine";
    // A new client number and a sequence above the boundary leave the hidden id 2 as the one
    // reason to keep this message out.
    put({.client_msg_no = "hidden-again", .message_id = 2, .message_seq = 12});
    // Key and deleted flag are joined into one text, so "kept1" means that the row stayed in the
    // table and that hiding it set its deleted flag to 1.
    EXPECT_EQ(raw().column("SELECT client_msg_no || deleted FROM messages"),
              (std::vector<std::string>{"kept1"}));

    struct Case {
        const char* channel;
        std::uint8_t type;
        std::int64_t id;
    };
    // One bad value per case: null channel, empty channel, type 0 and id 0.
    for (const Case& c : {Case{nullptr, 2, 1}, Case{"", 2, 1}, Case{"g", 0, 1}, Case{"g", 2, 0}}) {
        EXPECT_EQ(tazu_store_hide_message(store(), c.channel, c.type, c.id),
                  TAZU_ERR_INVALID_ARGUMENT);
    }
    // A single row shows that hiding the same message twice added no duplicate and that the
    // refused calls wrote nothing.
    EXPECT_EQ(raw().number("SELECT count(*) FROM hidden_messages"), 1);
}

TEST_P(Messages, GetReportsMissingMessagesAndKeepsItsTextsUntilTheNextGet) {
    tazu_message out{};
    EXPECT_EQ(tazu_store_get_message(store(), "g", 2, "none", &out), TAZU_ERR_NOT_FOUND);
    put({.client_msg_no = "a", .content_json = "{\"first\":1}"});
    put({.client_msg_no = "b", .content_json = "{\"second\":1}"});
    ASSERT_EQ(tazu_store_get_message(store(), "g", 2, "a", &out), TAZU_OK);
    std::vector<MessageRecord> page;
    // A history read falls between the get and the check on purpose, as the texts of the fetched
    // record must survive other calls. The count pointer may be null.
    ASSERT_EQ(tazu_store_history(store(), "g", 2, 0, 0, collect_message, &page, nullptr), TAZU_OK);
    EXPECT_STREQ(out.content_json, "{\"first\":1}") << "other calls leave the record alone";
    tazu_message again{};
    // This get ends the life of the texts in the first record, so from here on the test reads the
    // second record only.
    ASSERT_EQ(tazu_store_get_message(store(), "g", 2, "b", &again), TAZU_OK);
    EXPECT_STREQ(again.content_json, "{\"second\":1}");

    // A value that cannot be opened fails the read instead of passing as content.
    if (GetParam()) {
        // Four bytes that are not sealed content. The plain mode is skipped because it does not
        // seal its values and so has nothing to open.
        raw().must("UPDATE messages SET content_json = x'00112233' WHERE client_msg_no = 'a'");
        EXPECT_EQ(tazu_store_get_message(store(), "g", 2, "a", &out), TAZU_ERR_NOT_FOUND);
        std::int32_t count = -1;
        EXPECT_EQ(tazu_store_history(store(), "g", 2, 0, 0, collect_message, &page, &count),
                  TAZU_ERR_FAILED);
        // The row b still opens and would sort before a, yet the count is 0: one unreadable row
        // fails the whole page.
        EXPECT_EQ(count, 0);
    }
}

TEST_P(Messages, HistoryPagesRunNewestFirstBelowTheGivenSequence) {
    // Ids equal sequences here, so m5 has id 5 and sorts ahead of the two rows added below with
    // the same sequence and id 1.
    for (std::uint32_t seq = 1; seq <= 30; ++seq) {
        put({.client_msg_no = "m" + std::to_string(seq), .message_id = seq, .message_seq = seq});
    }
    // Ties on the sequence go by message id, then client number, both descending.
    put({.client_msg_no = "tie-low", .message_id = 1, .message_seq = 5});
    put({.client_msg_no = "tie-z", .message_id = 1, .message_seq = 5});
    // Sequence 0 marks a message without a confirmed place in the channel. It sorts last, after
    // m1.
    put({.client_msg_no = "unsent", .message_seq = 0});
    // Sequence 8 lies inside the range read below, so this row would show up if a page ignored the
    // channel.
    put({.channel_id = "other", .client_msg_no = "x", .message_id = 99, .message_seq = 8});

    // A limit of 0 is not an empty page but the default size, 20 of the 33 rows.
    EXPECT_EQ(history(0, 0).size(), 20u);
    EXPECT_EQ(keys_of(history(0, 2)), (std::vector<std::string>{"m30", "m29"}));
    // The bound is exclusive: 7 starts the page at m6. Nine rows lie below it, fewer than the
    // limit of 100, so the page runs to the end.
    EXPECT_EQ(keys_of(history(7, 100)),
              (std::vector<std::string>{"m6", "m5", "tie-z", "tie-low", "m4", "m3", "m2", "m1",
                                        "unsent"}));
    EXPECT_EQ(history(1, 100).size(), 1u) << "only the unconfirmed row lies below 1";
    // A page cut inside a group of equal sequences, or just above one, still takes the group's
    // rows in the tie-break order.
    EXPECT_EQ(keys_of(history(6, 2)), (std::vector<std::string>{"m5", "tie-z"}));
    EXPECT_EQ(keys_of(history(7, 2)), (std::vector<std::string>{"m6", "m5"}));
    EXPECT_EQ(keys_of(history(8, 2)), (std::vector<std::string>{"m7", "m6"}));
    // 30 numbered rows, two ties and the unsent one. The row of the other channel does not count.
    EXPECT_EQ(tazu_store_message_count(store(), "g", 2), 33);
    // The type is part of a channel's identity, so g with type 1 is another, empty channel.
    EXPECT_EQ(tazu_store_message_count(store(), "g", 1), 0);
}

// Each row but the first has one property that might keep it out, so the expected list shows
// exactly which properties do.
TEST_P(Messages, VisibleHistoryLeavesOutDeletedHiddenAndUnconfirmedMessages) {
    put({.client_msg_no = "plain", .message_id = 1, .message_seq = 1});
    put({.client_msg_no = "recalled", .message_id = 2, .message_seq = 2});
    put({.client_msg_no = "deleted", .message_id = 3, .message_seq = 3});
    put({.client_msg_no = "hidden", .message_id = 4, .message_seq = 4});
    // These two rows separate the conditions: one has a sequence but no id, the other an id but no
    // sequence. Lacking either is enough to be left out.
    put({.client_msg_no = "no-id", .message_id = 0, .message_seq = 5});
    put({.client_msg_no = "no-seq", .message_id = 6, .message_seq = 0});
    ASSERT_EQ(tazu_store_revoke_message(store(), 2, "u"), TAZU_OK);
    ASSERT_EQ(tazu_store_delete_message(store(), 3), TAZU_OK);
    ASSERT_EQ(tazu_store_hide_message(store(), "g", 2, 4), TAZU_OK);
    // A revoked message stays in the visible history, unlike a deleted or hidden one.
    EXPECT_EQ(keys_of(history(0, 0, true)), (std::vector<std::string>{"recalled", "plain"}));
    // The plain history returns all six rows, since hiding and deleting mark a row and do not
    // remove it.
    EXPECT_EQ(history(0, 0, false).size(), 6u);
}

// The callback reads and changes the same store while the page is being handed out. This must
// neither block nor cut the page short.
TEST_P(Messages, PageCallbacksMayUseTheHandle) {
    put({.client_msg_no = "a", .message_id = 1, .message_seq = 1});
    put({.client_msg_no = "b", .message_id = 2, .message_seq = 2});
    struct Context {
        tazu_store* store;
        int seen = 0;
    } context{store()};
    // It captures nothing, because only such a lambda converts to the plain function pointer the
    // interface takes. The context travels through the user pointer instead.
    auto callback = [](const tazu_message* m, void* user) {
        auto* c = static_cast<Context*>(user);
        // Copied first, so the key passed to the nested get does not depend on memory that the
        // store might reuse during that call.
        const std::string key = m->client_msg_no;
        tazu_message again{};
        EXPECT_EQ(tazu_store_get_message(c->store, "g", 2, key.c_str(), &again), TAZU_OK);
        EXPECT_EQ(tazu_store_delete_message(c->store, m->message_id), TAZU_OK);
        ++c->seen;
    };
    ASSERT_EQ(tazu_store_history(store(), "g", 2, 0, 0, callback, &context, nullptr), TAZU_OK);
    // Both rows arrive although the callback marks each one deleted before the next is delivered.
    EXPECT_EQ(context.seen, 2);
    EXPECT_EQ(raw().number("SELECT sum(deleted) FROM messages"), 2);
}

// Queries are matched as plain text without regard to ASCII case, and only in messages of the text
// type.
TEST_P(Messages, SearchMatchesLiteralTextOfVisibleTextMessages) {
    struct Row {
        const char* key;
        const char* content;
        // Type 1 is text. The image row has type 2 and the same abc, so nothing but its type keeps
        // it out of the results.
        std::int32_t type = 1;
    };
    const Row rows[] = {
        {"lower", "say abc here"},    {"upper", "SAY ABC"},      {"percent", "100% sure"},
        {"underscore", "snake_case"}, {"umlaut-upper", "ÄRGER"}, {"umlaut-lower", "ärger"},
        {"image", "abc", 2},
    };
    std::int64_t id = 0;
    for (const Row& row : rows) {
        ++id;
        // Timestamps rise with the id and results run newest first, which is why upper at 1002
        // precedes lower at 1001 in the cases below.
        put({.client_msg_no = row.key,
             .message_id = id,
             .message_seq = std::uint32_t(id),
             .content_type = row.type,
             .content_json = text_content(row.content),
             .timestamp = 1000 + id});
    }
    // The raw content contains abc but is not valid JSON. Searches for abc must pass over it and
    // still succeed.
    put({.client_msg_no = "not-json",
         .message_id = 50,
         .message_seq = 50,
         .content_json = "abc {",
         .timestamp = 1});

    struct Case {
        const char* query;
        std::vector<std::string> keys;
    };
    // The characters % and _ are wildcards in an SQL LIKE pattern. Taken that way, "%" would match
    // every text, but here each must find the one row that contains it. Case folding stops at
    // ASCII, so ä and Ä find different rows.
    const Case cases[] = {
        {"ABC", {"upper", "lower"}}, {"aBc", {"upper", "lower"}},
        {"%", {"percent"}},          {"_", {"underscore"}},
        {"0% s", {"percent"}},       {"ä", {"umlaut-lower"}},
        {"Ä", {"umlaut-upper"}},     {"nothing", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(search(c.query), c.keys) << c.query;
    }
}

// Six messages contain the word, but four of them are recalled, deleted, hidden or unconfirmed. A
// recalled message is absent from search even though the visible history keeps it.
TEST_P(Messages, SearchFindsEditedTextOnlyAndSkipsWhatIsNotShown) {
    put({.client_msg_no = "edited",
         .message_id = 1,
         .message_seq = 1,
         .content_json = text_content("old words"),
         .timestamp = 10});
    put({.client_msg_no = "recalled",
         .message_id = 2,
         .message_seq = 2,
         .content_json = text_content("word"),
         .timestamp = 11});
    put({.client_msg_no = "deleted",
         .message_id = 3,
         .message_seq = 3,
         .content_json = text_content("word"),
         .timestamp = 12});
    put({.client_msg_no = "hidden",
         .message_id = 4,
         .message_seq = 4,
         .content_json = text_content("word"),
         .timestamp = 13});
    put({.client_msg_no = "unsent",
         .message_id = 0,
         .message_seq = 0,
         .content_json = text_content("word"),
         .timestamp = 14});
    put({.client_msg_no = "shown",
         .message_id = 6,
         .message_seq = 6,
         .content_json = text_content("word"),
         .timestamp = 15});
    ASSERT_EQ(tazu_store_edit_message(store(), 1, text_content("new word").c_str()), TAZU_OK);
    ASSERT_EQ(tazu_store_revoke_message(store(), 2, "u"), TAZU_OK);
    ASSERT_EQ(tazu_store_delete_message(store(), 3), TAZU_OK);
    ASSERT_EQ(tazu_store_hide_message(store(), "g", 2, 4), TAZU_OK);
    // Both the old and the new text of the edited message contain "word", so this result alone
    // does not tell which one was searched. The query for "old" does: it finds nothing.
    EXPECT_EQ(search("word"), (std::vector<std::string>{"shown", "edited"}));
    EXPECT_EQ(search("old"), std::vector<std::string>{});
    // A message stored before its range was cleared would not be shown either; the boundary is
    // written beside the store here, so the schema's own cleanup does not run.
    raw().must("DROP TRIGGER apply_history_boundary");
    // Boundary 6 covers sequence 1 of the edited message and 6 of the shown one. Both rows are
    // still in the table, so the search itself has to apply the boundary.
    raw().must("INSERT INTO history_boundaries VALUES ('g', 2, 6)");
    EXPECT_EQ(search("word"), std::vector<std::string>{});
}

// Results run by timestamp, newest first. g-a and g-b tie on timestamp 20 and id 3, and the higher
// sequence, 3 against 2, puts g-a ahead although its client number is the lower one.
TEST_P(Messages, SearchOrdersPagesAndScopesByChannel) {
    put({.channel_id = "g",
         .client_msg_no = "g-old",
         .message_id = 1,
         .message_seq = 1,
         .content_json = text_content("hit"),
         .timestamp = 10});
    put({.channel_id = "h",
         .client_msg_no = "h-new",
         .message_id = 2,
         .message_seq = 1,
         .content_json = text_content("hit"),
         .timestamp = 30});
    put({.channel_id = "g",
         .client_msg_no = "g-b",
         .message_id = 3,
         .message_seq = 2,
         .content_json = text_content("hit"),
         .timestamp = 20});
    put({.channel_id = "g",
         .client_msg_no = "g-a",
         .message_id = 3,
         .message_seq = 3,
         .content_json = text_content("hit"),
         .timestamp = 20});
    EXPECT_EQ(search("hit"), (std::vector<std::string>{"h-new", "g-a", "g-b", "g-old"}));
    // An offset of 1 skips h-new and a limit of 2 then takes the tied pair, so paging follows the
    // same order as the full result.
    EXPECT_EQ(search("hit", nullptr, 2, 1), (std::vector<std::string>{"g-a", "g-b"}));
    EXPECT_EQ(search("hit", "g"), (std::vector<std::string>{"g-a", "g-b", "g-old"}));
    // An offset just past the three hits gives an empty page and success, not an error.
    EXPECT_EQ(search("hit", "g", 100, 3), std::vector<std::string>{});

    struct Case {
        const char* query;
        std::int32_t limit;
        std::int32_t offset;
        tazu_message_row_fn callback;
    };
    // Every entry breaks one rule. Limits run from 1 to 100, so 0 is refused here while the
    // history calls read it as their default size.
    const Case invalid[] = {{"hit", 0, 0, collect_message},    {"hit", 101, 0, collect_message},
                            {"hit", 10, -1, collect_message},  {"", 10, 0, collect_message},
                            {nullptr, 10, 0, collect_message}, {"hit", 10, 0, nullptr}};
    for (const Case& c : invalid) {
        std::vector<MessageRecord> rows;
        // Preset to a wrong value to show that a refused call still sets the count to 0.
        std::int32_t count = 5;
        EXPECT_EQ(tazu_store_search_text(store(), nullptr, 2, c.query, c.limit, c.offset,
                                         c.callback, &rows, &count),
                  TAZU_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(rows.empty());
    }
}

// Looks at the raw column values next to the store, since the exported calls return readable text
// in both modes.
TEST_P(Messages, ContentIsSealedInTheFileOfAProtectedStore) {
    put({.client_msg_no = "a",
         .message_id = 1,
         .message_seq = 1,
         .content_json = text_content("secret words")});
    ASSERT_EQ(tazu_store_edit_message(store(), 1, text_content("edited secret").c_str()), TAZU_OK);
    // Builds one text from the types of both columns and the number of them that contain "secret".
    // The casts to BLOB make instr compare bytes, so it works on text and sealed values alike. A
    // plain store gives 1 + 1 = 2, a protected one 0.
    const auto stored = raw().text(
        "SELECT typeof(content_json) || ' ' || typeof(content_edited) || ' ' || "
        "((instr(CAST(content_json AS BLOB), CAST('secret' AS BLOB)) > 0) + "
        "(instr(CAST(content_edited AS BLOB), CAST('secret' AS BLOB)) > 0)) FROM messages");
    EXPECT_EQ(stored, GetParam() ? "blob blob 0" : "text text 2");
    // Search still finds the message in a protected store, so it has to open the values before it
    // compares them.
    EXPECT_EQ(search("SECRET"), (std::vector<std::string>{"a"}));
}

TEST_P(Messages, NullArgumentsAreRefused) {
    tazu_message out{};
    const TestMessage valid{.client_msg_no = "a"};
    // Each copy is valid except for the one field set to null, so the refusal can only be due to
    // that field.
    tazu_message no_channel = valid.view();
    no_channel.channel_id = nullptr;
    tazu_message no_key = valid.view();
    no_key.client_msg_no = nullptr;
    EXPECT_EQ(tazu_store_put_message(nullptr, &out), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_put_message(store(), nullptr), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_put_message(store(), &no_channel), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_put_message(store(), &no_key), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_get_message(store(), "g", 2, nullptr, &out), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_get_message(store(), "g", 2, "a", nullptr), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_edit_message(store(), 1, nullptr), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_delete_message(nullptr, 1), TAZU_ERR_INVALID_ARGUMENT);
    // This call returns the count itself and has no separate status. Bad arguments therefore give
    // -1, which stays apart from the 0 of an empty channel.
    EXPECT_EQ(tazu_store_message_count(store(), nullptr, 2), -1);
    EXPECT_EQ(tazu_store_message_count(nullptr, "g", 2), -1);
    std::int32_t count = 5;
    EXPECT_EQ(tazu_store_history(store(), nullptr, 2, 0, 0, collect_message, nullptr, &count),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(tazu_store_visible_history(store(), "g", 2, 0, 0, nullptr, nullptr, nullptr),
              TAZU_ERR_INVALID_ARGUMENT);
    // Empty keys are keys like any other.
    const TestMessage empty{.channel_id = "", .client_msg_no = ""};
    // Only null is refused here. Hiding a message is stricter and also rejects an empty channel.
    put(empty);
    EXPECT_EQ(tazu_store_get_message(store(), "", 2, "", &out), TAZU_OK);
}

INSTANTIATE_TEST_SUITE_P(Modes, Messages, ::testing::Bool(), testing::mode_name);

// The repository on its own, for what the exported functions cannot show.
class MessageRepositoryTest : public ::testing::Test {
  protected:
    // An in-memory database belongs to the connection that opened it, so the raw access must share
    // the store's own handle. That handle exists only after the open, hence the optional.
    void SetUp() override {
        ASSERT_TRUE(store_.open(":memory:", false).has_value());
        raw_.emplace(store_.database().handle());
    }
    MessageRepository& messages() { return store_.messages(); }
    RawDb& db() { return *raw_; }

    // Fills in what names a message and leaves the other fields at their defaults. All records
    // share one channel, g with type 2.
    static MessageRecord record(std::string key, std::int64_t id, std::uint32_t seq) {
        MessageRecord r;
        r.channel_id = "g";
        r.channel_type = 2;
        r.client_msg_no = std::move(key);
        r.message_id = id;
        r.message_seq = seq;
        return r;
    }

    // Declared before raw_ and so destroyed after it: the raw access goes away while the
    // connection it borrows is still open.
    Store store_;
    std::optional<RawDb> raw_;
};

// The history page walks the channel's sequence index instead of sorting the channel.
TEST_F(MessageRepositoryTest, HistoryPagesUseTheChannelSequenceIndex) {
    // Collects the SQL that the repository really runs, so the plans checked below cannot drift
    // away from a copy of the query kept in the test.
    std::vector<std::string> statements;
    sqlite3_trace_v2(
        store_.database().handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* seen, void* stmt, void*) {
            static_cast<std::vector<std::string>*>(seen)->push_back(
                sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
            return 0;
        },
        &statements);
    // Covers both forms of the page: without a bound and with everything, then below sequence 500
    // with visible messages only.
    ASSERT_TRUE(messages().page({"g", 2}, 0, 30, false));
    ASSERT_TRUE(messages().page({"g", 2}, 500, 30, true));
    // Tracing must stop before the loop. The statements run there would otherwise be appended to
    // the very vector being iterated.
    sqlite3_trace_v2(store_.database().handle(), 0, nullptr, nullptr);
    ASSERT_EQ(statements.size(), 2u);
    for (const auto& sql : statements) {
        sqlite3_stmt* stmt = nullptr;
        // The parameters stay unbound, as SQLite can explain a plan without their values. Column 3
        // of each result row holds the description.
        ASSERT_EQ(sqlite3_prepare_v2(db().get(), ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &stmt,
                                     nullptr),
                  SQLITE_OK);
        std::string details;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            details += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3));
            details += "\n";
        }
        sqlite3_finalize(stmt);
        EXPECT_NE(details.find("USING INDEX idx_messages_channel_seq (channel_id=? AND "
                               "channel_type=? AND message_seq"),
                  std::string::npos)
            << details;
        // This text appears when SQLite sorts all the rows. Sorting only the last terms within
        // equal sequences is described in other words and is allowed, since the tie-break goes
        // beyond the index.
        EXPECT_EQ(details.find("USE TEMP B-TREE FOR ORDER BY"), std::string::npos) << details;
    }
}

TEST_F(MessageRepositoryTest, InsertIfNewWritesOnlyWhatTheHistoryLacks) {
    // Three stored rows, one confirmed with id 10 and two without an id, plus a boundary at 3 and
    // the hidden id 20. Each case below meets at most one of them.
    db().must(R"(
        INSERT INTO messages (channel_id, channel_type, client_msg_no, message_id, message_seq,
                              readed, readed_count)
            VALUES ('g', 2, 'confirmed', 10, 5, 1, 2), ('g', 2, 'unconfirmed', 0, 0, 0, 0),
                   ('g', 2, 'pending', 0, 0, 0, 0);
        INSERT INTO history_boundaries VALUES ('g', 2, 3);
        INSERT INTO hidden_messages VALUES ('g', 2, 20);)");
    struct Case {
        MessageRecord record;
        bool imported;
    };
    auto read = record("fresh-read", 14, 10);
    read.readed = true;
    read.readed_count = 3;
    const Case cases[] = {
        {record("fresh", 11, 6), false},        // stored
        {record("same-id", 10, 7), false},      // the id is stored already
        {record("confirmed", 12, 8), false},    // a confirmed row holds the number
        {record("unconfirmed", 13, 9), false},  // takes over the unconfirmed row
        {record("pending", 15, 11), true},      // imported: any row of the number counts
        {record("cleared", 16, 3), false},      // covered by the boundary
        {record("hidden", 20, 12), false},      // hidden
        {read, true},                           // stored with its read state
    };
    for (const Case& c : cases) {
        // Skipping a message is a success too, so the return value only rules out database errors.
        // What was written shows in the table.
        EXPECT_TRUE(messages().insert_if_new(c.record, c.imported)) << c.record.client_msg_no;
    }
    // The last three digits are imported, readed and readed_count, so 113 is an imported row,
    // read, with count 3. The unconfirmed row keeps its place in rowid order because it was
    // updated where it stood, while the pending row is untouched.
    EXPECT_EQ(
        db().column("SELECT client_msg_no || ':' || message_id || ':' || message_seq || ':' "
                    "|| imported || readed || readed_count FROM messages ORDER BY rowid"),
        (std::vector<std::string>{"confirmed:10:5:012", "unconfirmed:13:9:000", "pending:0:0:000",
                                  "fresh:11:6:000", "fresh-read:14:10:113"}));
}

TEST_F(MessageRepositoryTest, ExistenceSuppressionAndBoundaries) {
    db().must(R"(
        INSERT INTO messages (channel_id, channel_type, client_msg_no, message_id, message_seq,
                              imported)
            VALUES ('g', 2, 'live', 1, 1, 0), ('g', 2, 'copy', 2, 2, 1), ('g', 2, 'unsent', 0, 0, 0);
        INSERT INTO hidden_messages VALUES ('g', 2, 9);)");
    // The client number alone identifies this row, as the record carries neither id nor sequence.
    EXPECT_TRUE(messages().exists(record("live", 0, 0)));
    EXPECT_TRUE(messages().exists(record("renamed", 2, 2))) << "an imported row by its id";
    EXPECT_FALSE(messages().exists(record("renamed", 1, 1))) << "a live row only by its number";

    // A boundary of 0 covers nothing, so no row is written for it.
    ASSERT_TRUE(messages().advance_history_boundary({"g", 2}, 0));
    EXPECT_EQ(db().number("SELECT count(*) FROM history_boundaries"), 0);
    ASSERT_TRUE(messages().advance_history_boundary({"g", 2}, 1));
    ASSERT_TRUE(messages().advance_history_boundary({"g", 2}, 2));
    ASSERT_TRUE(messages().advance_history_boundary({"g", 2}, 1)) << "lowering is ignored";
    EXPECT_EQ(db().number("SELECT through_seq FROM history_boundaries"), 2);
    // Advancing to 2 also removed the messages at sequences 1 and 2. The unsent one stays: its
    // sequence 0 means unconfirmed and not older than the boundary.
    EXPECT_EQ(db().column("SELECT client_msg_no FROM messages"),
              (std::vector<std::string>{"unsent"}));

    // Sequence 2 lies on the boundary and is covered, 3 is not, and 0 never counts as cleared. Id
    // 9 is suppressed by the hidden entry whatever its sequence.
    EXPECT_TRUE(messages().is_suppressed(record("x", 0, 2)));
    EXPECT_FALSE(messages().is_suppressed(record("x", 0, 3)));
    EXPECT_TRUE(messages().is_suppressed(record("x", 9, 0)));
    EXPECT_FALSE(messages().is_suppressed(record("x", 0, 0)));
    // Sequence 1 and id 9 would both be suppressed in type 2. Neither the boundary nor the hidden
    // entry carries over to the same channel id with type 1.
    auto other_channel = record("x", 9, 1);
    other_channel.channel_type = 1;
    EXPECT_FALSE(messages().is_suppressed(other_channel));
}

}  // namespace
}  // namespace qv::im::store

// Reactions through the exported interface, on real files, plain and protected: local writes,
// the guarded merge of synced pages (older server states never win, a synced emoji replaces the
// user's others), the growing sync cursor, the listings, the summary and the callbacks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store_test_support.hpp"

namespace qv::im::store {
namespace {

using testing::StoreFileTest;

// One reaction row as "uid/emoji ts=T del=D seq=S".
std::string row_text(const std::string& uid, const std::string& emoji, std::int64_t timestamp,
                     int deleted, std::int64_t seq) {
    return uid + "/" + emoji + " ts=" + std::to_string(timestamp) +
           " del=" + std::to_string(deleted) + " seq=" + std::to_string(seq);
}

// The active listing is printed with a fixed 0 for the sequence, so "seq=0" in an expectation
// built from it says nothing about the stored server_seq. A row merged at sequence 8 still reads
// "g:s/A ts=5 del=0 seq=0".
void collect_active(const tazu_reaction* r, void* out) {
    static_cast<std::vector<std::string>*>(out)->push_back(
        std::string(r->channel_id) + ":" + row_text(r->uid, r->emoji, r->timestamp, r->deleted, 0));
}

void collect_synced(const tazu_synced_reaction* r, void* out) {
    static_cast<std::vector<std::string>*>(out)->push_back(
        row_text(r->uid, r->emoji, r->timestamp, r->deleted, r->server_seq));
}

// The emoji is copied into a string at once, because the pointer holds its text just until the
// next summary row.
void collect_count(const tazu_reaction_count* c, void* out) {
    static_cast<std::vector<std::string>*>(out)->push_back(std::string(c->emoji) + "=" +
                                                           std::to_string(c->count));
}

// Ids are appended as they come, repeats included, so a test can check the order and the number of
// calls as well as which messages were named.
void count_call(int64_t message_id, void* calls) {
    static_cast<std::vector<std::int64_t>*>(calls)->push_back(message_id);
}

// A synced record that owns its strings. The defaults make a valid reaction in channel "g", type
// 2, so a test names just the fields it cares about. Designated initializers must follow the
// declaration order, which is why server_seq and deleted come before timestamp here, unlike in the
// exported record.
struct Synced {
    std::int64_t message_id = 1;
    std::string uid = "u";
    std::string emoji = "a";
    std::int64_t server_seq = 1;
    std::uint8_t deleted = 0;
    std::int64_t timestamp = 100;
    std::string channel_id = "g";
    std::uint8_t channel_type = 2;
};

class Reactions : public StoreFileTest {
  protected:
    void SetUp() override {
        StoreFileTest::SetUp();
        // The registration needs store(), so it follows the base set-up. The address of calls_ is
        // handed over, so tests empty that vector in place.
        tazu_store_on_reaction_changed(store(), count_call, &calls_);
    }
    // Writes one local reaction in channel "g", type 2. There is no sequence to pass: a local
    // write carries none, and a new row shows seq=0.
    tazu_err put(std::int64_t message_id, const char* uid, const char* emoji,
                 std::int64_t timestamp = 100, std::uint8_t deleted = 0) {
        const tazu_reaction r{message_id, "g", 2, uid, emoji, timestamp, deleted};
        return tazu_store_put_reaction(store(), &r);
    }
    // The channel and type given here describe the page, while each record brings its own. Keeping
    // them apart lets a test send a record that does not belong to the page's conversation.
    tazu_err merge(const std::vector<Synced>& page, std::int64_t cursor = 0,
                   const char* channel = "g", std::uint8_t type = 2) {
        std::vector<tazu_synced_reaction> records;
        for (const Synced& s : page) {
            // The records borrow the strings in page, which the caller keeps alive until the call
            // returns. Iterating by reference matters: a copied s would die at the end of each
            // round and leave dangling pointers.
            records.push_back({s.message_id, s.channel_id.c_str(), s.channel_type, s.uid.c_str(),
                               s.emoji.c_str(), s.timestamp, s.deleted, s.server_seq});
        }
        return tazu_store_merge_synced_reactions(store(), channel, type, records.data(),
                                                 static_cast<int32_t>(records.size()), cursor);
    }
    // Every row of the message, taken back and local ones included, by uid and emoji.
    std::vector<std::string> rows(std::int64_t message_id = 1) {
        // The table is read directly, since the listings leave out rows or columns. The SQL spells
        // the same text as row_text, so the two formats have to change together.
        return raw().column(
            "SELECT uid || '/' || emoji || ' ts=' || timestamp || ' del=' || deleted || "
            "' seq=' || server_seq FROM reactions WHERE message_id = " +
            std::to_string(message_id) + " ORDER BY uid, emoji");
    }
    std::vector<std::string> active(std::int64_t message_id = 1) {
        std::vector<std::string> out;
        // The count starts at -1, which no vector size equals, so a call that never sets it fails
        // the comparison below.
        std::int32_t count = -1;
        EXPECT_EQ(tazu_store_list_reactions(store(), message_id, collect_active, &out, &count),
                  TAZU_OK);
        EXPECT_EQ(count, static_cast<std::int32_t>(out.size()));
        return out;
    }
    std::vector<std::string> synced(std::int64_t message_id = 1) {
        std::vector<std::string> out;
        EXPECT_EQ(tazu_store_list_synced_reactions(store(), message_id, collect_synced, &out),
                  TAZU_OK);
        return out;
    }
    std::int64_t cursor(const char* channel = "g", std::uint8_t type = 2) {
        // Starting at -1 makes the 0 of a conversation that was never synced a value the call
        // really wrote.
        std::int64_t value = -1;
        EXPECT_EQ(tazu_store_reaction_sync_cursor(store(), channel, type, &value), TAZU_OK);
        return value;
    }

    std::vector<std::int64_t> calls_;
};

// Each case starts on an empty store, writes its steps in order and ends with the message's rows.
TEST_P(Reactions, WritesFollowTheGuardedUpsert) {
    struct Step {
        bool local;  // a local put, else a synced page of one record
        Synced record;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> expected;
    };
    // A synced record loses just to a strictly higher sequence: 7 after 9 is ignored, while 9
    // after 9 applies. The comparison also spans the user's other emojis. In the last case a at 6
    // replaces b at 4, and b at 5 is then refused because of a, although b's own row is already
    // gone.
    const Case cases[] = {
        {"a synced emoji replaces the user's local one",
         {{true, {.emoji = "a", .server_seq = 0}}, {false, {.emoji = "b", .server_seq = 5}}},
         {"u/b ts=100 del=0 seq=5"}},
        {"an older synced emoji does not replace a newer one",
         {{false, {.emoji = "a", .server_seq = 9}}, {false, {.emoji = "b", .server_seq = 5}}},
         {"u/a ts=100 del=0 seq=9"}},
        {"an older synced state of the same emoji is ignored",
         {{false, {.server_seq = 9}}, {false, {.server_seq = 7, .deleted = 1, .timestamp = 7}}},
         {"u/a ts=100 del=0 seq=9"}},
        {"the same synced state takes it back",
         {{false, {.server_seq = 9}}, {false, {.server_seq = 9, .deleted = 1, .timestamp = 9}}},
         {"u/a ts=9 del=1 seq=9"}},
        {"a newer synced state takes it back",
         {{false, {.server_seq = 9}}, {false, {.server_seq = 10, .deleted = 1, .timestamp = 10}}},
         {"u/a ts=10 del=1 seq=10"}},
        {"a local write over a synced row keeps its sequence",
         {{false, {.server_seq = 9}}, {true, {.server_seq = 0, .deleted = 1, .timestamp = 200}}},
         {"u/a ts=200 del=1 seq=9"}},
        {"a local write always applies, beside newer synced emojis",
         {{false, {.emoji = "a", .server_seq = 9}}, {true, {.emoji = "b", .server_seq = 0}}},
         {"u/a ts=100 del=0 seq=9", "u/b ts=100 del=0 seq=0"}},
        {"other users and messages are untouched",
         {{true, {.uid = "v", .emoji = "a", .server_seq = 0}},
          {true, {.message_id = 2, .emoji = "a", .server_seq = 0}},
          {false, {.emoji = "b", .server_seq = 3}}},
         {"u/b ts=100 del=0 seq=3", "v/a ts=100 del=0 seq=0"}},
        {"a newer synced emoji of the user is kept when an older one arrives",
         {{false, {.emoji = "b", .server_seq = 4}},
          {false, {.emoji = "a", .server_seq = 6}},
          {false, {.emoji = "b", .server_seq = 5}}},
         {"u/a ts=100 del=0 seq=6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so the rows of the case before must go first. Cursors need no
        // reset, because these merges all pass position 0.
        ASSERT_TRUE(raw().exec("DELETE FROM reactions"));
        for (const Step& step : c.steps) {
            const Synced& r = step.record;
            if (step.local) {
                // The step's server_seq is not passed on for a local write. The 9 expected after a
                // local write over a synced row is therefore the one already stored.
                ASSERT_EQ(put(r.message_id, r.uid.c_str(), r.emoji.c_str(), r.timestamp, r.deleted),
                          TAZU_OK);
            } else {
                ASSERT_EQ(merge({r}), TAZU_OK) << "an older state is ignored without error";
            }
        }
        // Message 1 alone is read back, so the local row written for message 2 does not appear in
        // the expected list.
        EXPECT_EQ(rows(), c.expected);
    }
}

TEST_P(Reactions, ListsLeaveOutWhatTheyShouldAndSummariseByCount) {
    ASSERT_EQ(put(1, "w", "B", 30), TAZU_OK);
    ASSERT_EQ(put(1, "v", "A", 20), TAZU_OK);
    ASSERT_EQ(put(1, "u", "A", 20), TAZU_OK);
    ASSERT_EQ(put(1, "x", "C", 10), TAZU_OK);
    ASSERT_EQ(tazu_store_remove_reaction(store(), 1, "x", "C"), TAZU_OK);
    // These two records separate the orders: t has the lower sequence, 3 against 8, but the later
    // timestamp, 6 against 5. The empty emoji is accepted because the record is taken back.
    ASSERT_EQ(merge({{.uid = "s", .emoji = "A", .server_seq = 8, .timestamp = 5},
                     {.uid = "t", .emoji = "", .server_seq = 3, .deleted = 1, .timestamp = 6}}),
              TAZU_OK);
    ASSERT_EQ(put(2, "u", "Z"), TAZU_OK);

    // Rows come by timestamp. At the tie of 20, u precedes v although v was written first. The
    // removed C, t's taken back record and message 2's Z are left out.
    EXPECT_EQ(active(),
              (std::vector<std::string>{"g:s/A ts=5 del=0 seq=0", "g:u/A ts=20 del=0 seq=0",
                                        "g:v/A ts=20 del=0 seq=0", "g:w/B ts=30 del=0 seq=0"}));
    // The synced listing keeps the taken back row, and t comes before s by sequence although its
    // timestamp is later.
    EXPECT_EQ(synced(), (std::vector<std::string>{"t/ ts=6 del=1 seq=3", "s/A ts=5 del=0 seq=8"}));
    std::vector<std::string> counts;
    std::int32_t n = -1;
    ASSERT_EQ(tazu_store_reaction_summary(store(), 1, collect_count, &counts, &n), TAZU_OK);
    // A is counted for s, u and v, local and synced alike. C has no active row left, so it gets no
    // entry, not even one of 0.
    EXPECT_EQ(counts, (std::vector<std::string>{"A=3", "B=1"}));
    EXPECT_EQ(n, 2);

    // "0" has the latest timestamp but sorts before "B" in byte order, so the tie at one reaction
    // each cannot be explained by time.
    ASSERT_EQ(put(1, "y", "0", 40), TAZU_OK);
    counts.clear();
    // The count pointer is optional here: passing null still delivers the rows.
    ASSERT_EQ(tazu_store_reaction_summary(store(), 1, collect_count, &counts, nullptr), TAZU_OK);
    EXPECT_EQ(counts, (std::vector<std::string>{"A=3", "0=1", "B=1"})) << "equal counts by emoji";
    EXPECT_TRUE(active(3).empty());
    EXPECT_TRUE(synced(2).empty()) << "local rows are not synced ones";

    // Synced rows come by server sequence whatever order they were written in.
    ASSERT_EQ(merge({{.message_id = 4, .uid = "a", .server_seq = 2},
                     {.message_id = 4, .uid = "b", .server_seq = 5},
                     {.message_id = 5, .uid = "a", .server_seq = 2},
                     {.message_id = 5, .uid = "b", .server_seq = 9}}),
              TAZU_OK);
    // Sequence 5 arrives in a later page than 9 and must still be listed between 2 and 9.
    ASSERT_EQ(merge({{.message_id = 5, .uid = "c", .server_seq = 5}}), TAZU_OK);
    EXPECT_EQ(synced(4),
              (std::vector<std::string>{"a/a ts=100 del=0 seq=2", "b/a ts=100 del=0 seq=5"}));
    EXPECT_EQ(synced(5),
              (std::vector<std::string>{"a/a ts=100 del=0 seq=2", "c/a ts=100 del=0 seq=5",
                                        "b/a ts=100 del=0 seq=9"}));
}

TEST_P(Reactions, TheSyncCursorOnlyGrows) {
    EXPECT_EQ(cursor(), 0) << "never synced";
    ASSERT_EQ(merge({{.server_seq = 40}}, 40), TAZU_OK);
    // Both the record and the position lag behind the first page. The call still succeeds, and the
    // cursor stays at 40 instead of dropping to 30.
    ASSERT_EQ(merge({{.server_seq = 30}}, 30), TAZU_OK) << "an older page is ignored";
    EXPECT_EQ(cursor(), 40);
    ASSERT_EQ(merge({}, 50), TAZU_OK);
    EXPECT_EQ(cursor(), 50) << "an empty page still moves it";
    // Position 0 is a valid argument that leaves the stored 50 alone.
    ASSERT_EQ(merge({}, 0), TAZU_OK);
    EXPECT_EQ(cursor(), 50);
    EXPECT_EQ(cursor("g", 1), 0) << "cursors are per conversation";
    reopen();
    EXPECT_EQ(cursor(), 50);
}

TEST_P(Reactions, ABadRecordRejectsTheWholePage) {
    struct Case {
        const char* name;
        Synced bad;
    };
    // Each entry changes one field of an otherwise valid record, so the refusal can be put down to
    // that field.
    const Case cases[] = {
        {"an emoji of 65 bytes", {.emoji = std::string(65, 'e')}},
        {"another channel", {.channel_id = "h"}},
        {"another channel type", {.channel_type = 1}},
        {"server_seq 0", {.server_seq = 0}},
        {"message_id 0", {.message_id = 0}},
        {"an empty uid", {.uid = ""}},
        {"an empty emoji not taken back", {.emoji = ""}},
    };
    for (const Case& c : cases) {
        // The valid record comes first and the page carries position 9. The checks after the loop
        // would therefore show a row, a moved cursor or a callback if anything were applied before
        // the whole page was checked.
        EXPECT_EQ(merge({{.uid = "good", .server_seq = 2}, c.bad}, 9), TAZU_ERR_INVALID_ARGUMENT)
            << c.name;
    }
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(cursor(), 0);
    EXPECT_TRUE(calls_.empty());

    // The accepted side of two limits: 64 bytes pass where 65 fail, and an empty emoji passes once
    // deleted is 1. The records belong to different users, so both rows stay.
    EXPECT_EQ(merge({{.emoji = std::string(64, 'e')}, {.uid = "v", .emoji = "", .deleted = 1}}),
              TAZU_OK);
    EXPECT_EQ(rows().size(), 2u);
    // A null array is refused with a count of 1 but accepted with 0, which is how an empty page
    // may arrive.
    EXPECT_EQ(tazu_store_merge_synced_reactions(store(), "g", 2, nullptr, 1, 0),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_merge_synced_reactions(store(), "g", 2, nullptr, 0, 0), TAZU_OK);
    // Each entry spoils one argument of the accepted call above: type 3, type 0, an empty channel,
    // a negative count, a negative position. The first element names std::tuple to fix the type
    // for the others.
    for (const auto& [channel, type, count, position] : {std::tuple{"g", 3, 0, 0},
                                                         {"g", 0, 0, 0},
                                                         {"", 2, 0, 0},
                                                         {"g", 2, -1, 0},
                                                         {"g", 2, 0, -1}}) {
        EXPECT_EQ(tazu_store_merge_synced_reactions(store(), channel, static_cast<uint8_t>(type),
                                                    nullptr, count, position),
                  TAZU_ERR_INVALID_ARGUMENT);
    }
}

// A page that fails part way leaves nothing of itself behind.
TEST_P(Reactions, AFailedPageIsRolledBackWhole) {
    ASSERT_EQ(put(1, "u", "a"), TAZU_OK);
    // The trigger refuses user "bad" as the row is inserted, after argument checking has passed.
    // The record before it has then been handled already, which gives the rollback something to
    // undo.
    raw().must(
        "CREATE TRIGGER refuse_reaction BEFORE INSERT ON reactions WHEN NEW.uid = 'bad' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    calls_.clear();
    EXPECT_EQ(merge({{.emoji = "b", .server_seq = 5}, {.uid = "bad", .server_seq = 6}}, 7),
              TAZU_ERR_FAILED);
    // Applying b at sequence 5 would have removed u's local a, so finding a again shows that the
    // removal was undone along with the insert.
    EXPECT_EQ(rows(), (std::vector<std::string>{"u/a ts=100 del=0 seq=0"}));
    EXPECT_EQ(cursor(), 0);
    // The same check for local batches: v's row is acceptable by itself and must still disappear
    // with the failing one.
    const tazu_reaction local[] = {{1, "g", 2, "v", "x", 1, 0}, {1, "g", 2, "bad", "x", 1, 0}};
    EXPECT_EQ(tazu_store_put_reactions(store(), local, 2), TAZU_ERR_FAILED);
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_TRUE(calls_.empty()) << "no callback for a failed write";
}

TEST_P(Reactions, EveryWriteCallsBackPerRecordAndChecksItsArguments) {
    const tazu_reaction batch[] = {
        {7, "g", 2, "u", "a", 1, 0}, {7, nullptr, 2, "v", "a", 1, 0}, {8, "g", 2, "u", "b", 1, 0}};
    ASSERT_EQ(tazu_store_put_reactions(store(), batch, 3), TAZU_OK);
    // One call per record, not per message: the two records for message 7 give two calls.
    EXPECT_EQ(calls_, (std::vector<std::int64_t>{7, 7, 8}));
    // In SQLite, joining text with NULL gives NULL, so the brackets tell an empty string from
    // NULL. The null channel_id was stored as an empty string.
    EXPECT_EQ(raw().text("SELECT '[' || channel_id || ']' FROM reactions WHERE uid = 'v'"), "[]");
    // Removing a reaction that does not exist succeeds and still calls back, which accounts for
    // the 99 below.
    EXPECT_EQ(tazu_store_remove_reaction(store(), 99, "nobody", "a"), TAZU_OK);
    EXPECT_EQ(put(7, "u", "a"), TAZU_OK);
    EXPECT_EQ(merge({{.message_id = 5, .server_seq = 2}, {.message_id = 6, .server_seq = 3}}),
              TAZU_OK);
    // Sequence 1 is older than the stored 2, so the row stays as it is, yet message 5 is reported
    // a second time.
    EXPECT_EQ(merge({{.message_id = 5, .server_seq = 1}}), TAZU_OK)
        << "also when it changed nothing";
    EXPECT_EQ(calls_, (std::vector<std::int64_t>{7, 7, 8, 99, 7, 5, 6, 5}));
    EXPECT_EQ(tazu_store_put_reactions(store(), nullptr, 0), TAZU_OK);
    // A local batch with a negative count succeeds as an empty one, whereas the synced merge
    // refuses a count of -1.
    EXPECT_EQ(tazu_store_put_reactions(store(), batch, -2), TAZU_OK);

    calls_.clear();
    const auto stored = rows(7);
    const tazu_reaction no_uid{1, "g", 2, nullptr, "a", 1, 0};
    const tazu_reaction no_emoji{1, "g", 2, "u", nullptr, 1, 0};
    // The valid record stands first, so comparing rows(7) with the earlier copy shows that a batch
    // is checked in full before anything is written.
    const tazu_reaction mixed[] = {{7, "g", 2, "w", "a", 1, 0}, no_emoji};
    EXPECT_EQ(tazu_store_put_reaction(nullptr, &batch[0]), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_put_reaction(store(), nullptr), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_put_reaction(store(), &no_uid), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_put_reaction(store(), &no_emoji), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_put_reactions(nullptr, batch, 1), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_put_reactions(store(), nullptr, 1), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_put_reactions(store(), mixed, 2), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_remove_reaction(nullptr, 1, "u", "a"), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_remove_reaction(store(), 1, nullptr, "a"), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_remove_reaction(store(), 1, "u", nullptr), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(rows(7), stored) << "not even the valid record of a mixed batch was written";

    std::int32_t n = -1;
    std::int64_t position = -1;
    EXPECT_EQ(tazu_store_list_reactions(store(), 7, nullptr, nullptr, &n),
              TAZU_ERR_INVALID_ARGUMENT);
    // A refused listing still sets the count to 0, so a caller never reads a stale number.
    // Resetting n to -1 makes the next check prove the same for the summary.
    EXPECT_EQ(n, 0);
    n = -1;
    EXPECT_EQ(tazu_store_reaction_summary(nullptr, 7, collect_count, nullptr, &n),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(tazu_store_list_synced_reactions(store(), 0, collect_synced, nullptr),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_list_synced_reactions(store(), 5, nullptr, nullptr),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_reaction_sync_cursor(store(), "g", 3, &position),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_reaction_sync_cursor(store(), "", 2, &position),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_reaction_sync_cursor(store(), "g", 2, nullptr), TAZU_ERR_INVALID_ARGUMENT);
}

// The summary's emoji lives in the handle until the next summary row.
TEST_P(Reactions, TheSummaryEmojiStaysUntilTheNextRow) {
    ASSERT_EQ(put(1, "u", "A"), TAZU_OK);
    const char* seen = nullptr;
    // The callback keeps the bare pointer instead of copying the text, so the comparison below
    // reads the handle's own storage after the call has returned.
    ASSERT_EQ(tazu_store_reaction_summary(
                  store(), 1,
                  [](const tazu_reaction_count* c, void* out) {
                      *static_cast<const char**>(out) = c->emoji;
                  },
                  &seen, nullptr),
              TAZU_OK);
    // A write on the same handle comes between, and the text must survive it. It still reads "A",
    // since no new summary row was produced.
    ASSERT_EQ(put(1, "u", "B"), TAZU_OK);
    ASSERT_NE(seen, nullptr);
    EXPECT_STREQ(seen, "A");
}

// Bool() runs each test twice, with the parameter false and then true.
INSTANTIATE_TEST_SUITE_P(Modes, Reactions, ::testing::Bool(), testing::mode_name);

}  // namespace
}  // namespace qv::im::store

// Reminders through the exported interface, on real files, plain and protected: their order,
// moves between channels, done marks, the undone count and the one callback per write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store_test_support.hpp"

namespace qv::im::store {
namespace {

using testing::StoreFileTest;

// Each test here builds C-style reminders, sends them through the store's exported functions and
// copies what the listing callback hands back into rows that can be compared whole. The fixture
// registers a change callback before the test body runs, and that callback raises a shared
// counter, so a test can tell from the counter whether a call notified. Listings go through
// helpers fixed to channel type 2, while the undone count is asked for directly. Failing writes
// are produced with a raw SQL trigger.
struct ListedReminder {
    std::int64_t id;
    std::string channel_id, uid, text, data_json;
    int channel_type, reminder_type;
    std::uint32_t seq;
    int done;
    bool operator==(const ListedReminder&) const = default;
};

// The braces fill ListedReminder in its own field order, which differs from that of tazu_reminder.
// Building the strings copies the text and needs non-null pointers, so the listing must hand back
// "" for a text that was put as null.
void collect_reminder(const tazu_reminder* r, void* out) {
    static_cast<std::vector<ListedReminder>*>(out)->push_back(
        {r->reminder_id, r->channel_id, r->uid, r->text, r->data_json, r->channel_type,
         r->reminder_type, r->message_seq, r->done});
}

// The values are positional: channel type 2, reminder type 1, then the sequence, uid, text, done
// mark and data. The channel pointer is borrowed, so it must stay valid until the put.
tazu_reminder reminder(std::int64_t id, std::uint32_t seq, const char* channel = "g",
                       std::uint8_t done = 0) {
    return tazu_reminder{id, channel, 2, 1, seq, "u1", "@you", done, "{}"};
}

class Reminders : public StoreFileTest {
  protected:
    void SetUp() override {
        StoreFileTest::SetUp();
        // A lambda without captures converts to the plain function pointer a C interface takes.
        // Its parameter hides the member of the same name; the counter arrives through the last
        // argument.
        tazu_store_on_reminder_changed(
            store(), [](void* calls) { ++*static_cast<int*>(calls); }, &calls);
    }
    // The channel type is fixed to 2, so a reminder stored for the same channel id under type 1
    // does not appear here.
    std::vector<ListedReminder> list(const char* channel, bool undone_only, int32_t limit,
                                     int32_t* count = nullptr) {
        std::vector<ListedReminder> rows;
        EXPECT_EQ(tazu_store_list_reminders(store(), channel, 2, undone_only ? 1 : 0, limit,
                                            collect_reminder, &rows, count),
                  TAZU_OK);
        return rows;
    }
    std::vector<std::uint32_t> seqs(const char* channel, bool undone_only, int32_t limit) {
        std::vector<std::uint32_t> out;
        for (const ListedReminder& r : list(channel, undone_only, limit)) {
            out.push_back(r.seq);
        }
        return out;
    }

    int calls = 0;
};

TEST_P(Reminders, ListInMessageOrderWithinTheLimit) {
    // Ids and sequences are in different orders on purpose: sorting by id would give 30, 10, 20
    // and not the expected 10, 20, 30.
    const tazu_reminder batch[] = {reminder(1, 30), reminder(2, 10), reminder(3, 20),
                                   reminder(4, 5, "other")};
    ASSERT_EQ(tazu_store_put_reminders(store(), batch, 4), TAZU_OK);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seqs("g", false, 0), (std::vector<std::uint32_t>{10, 20, 30}));
    // Starting at -1 shows that the call writes the count. It reports the rows delivered under the
    // limit, 2, not the 3 that match.
    int32_t count = -1;
    EXPECT_EQ(list("g", false, 2, &count).size(), 2u);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(seqs("g", false, 2), (std::vector<std::uint32_t>{10, 20}));
    // A negative limit means no limit, as 0 does. Id 2 comes first because its sequence, 10, is
    // the lowest.
    EXPECT_EQ(list("g", false, -3).front(),
              (ListedReminder{2, "g", "u1", "@you", "{}", 2, 1, 10, 0}));

    // Null texts come back empty; done 7 is stored as 1.
    const tazu_reminder sparse{9, "g", 2, 4, 40, nullptr, nullptr, 7, nullptr};
    ASSERT_EQ(tazu_store_put_reminder(store(), &sparse), TAZU_OK);
    EXPECT_EQ(list("g", false, 0).back(), (ListedReminder{9, "g", "", "", "", 2, 4, 40, 1}));
    EXPECT_EQ(calls, 2);
}

TEST_P(Reminders, DoneMarksAndTheUndoneCount) {
    // The last reminder shares the channel id "g" but has type 1, so it counts apart from the two
    // of type 2.
    const tazu_reminder batch[] = {reminder(1, 1), reminder(2, 2), reminder(3, 3, "other"),
                                   tazu_reminder{4, "g", 1, 0, 4, "", "", 0, ""}};
    ASSERT_EQ(tazu_store_put_reminders(store(), batch, 4), TAZU_OK);
    EXPECT_EQ(tazu_store_undone_reminder_count(store(), "g", 2), 2);
    EXPECT_EQ(tazu_store_undone_reminder_count(store(), "g", 1), 1);
    // A null or empty channel counts the whole store and ignores the type: all 4 reminders, even
    // with type 7, which none of them has.
    EXPECT_EQ(tazu_store_undone_reminder_count(store(), nullptr, 2), 4);
    EXPECT_EQ(tazu_store_undone_reminder_count(store(), "", 7), 4);

    // The batch put above has already raised the counter, so it is reset to count the marks alone.
    calls = 0;
    ASSERT_EQ(tazu_store_mark_reminder_done(store(), 1), TAZU_OK);
    EXPECT_EQ(tazu_store_mark_reminder_done(store(), 999), TAZU_OK) << "an unknown number";
    // Marking the unknown number 999 succeeds and notifies too, hence 2 calls for one changed
    // reminder.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(seqs("g", true, 0), (std::vector<std::uint32_t>{2}));
    const auto all = list("g", false, 0);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].done, 1);
    EXPECT_EQ(tazu_store_undone_reminder_count(store(), "g", 2), 1);
    EXPECT_EQ(tazu_store_undone_reminder_count(store(), nullptr, 0), 3);

    // Only a put with done 0 takes a reminder back to not done.
    const tazu_reminder again = reminder(1, 1);
    ASSERT_EQ(tazu_store_put_reminder(store(), &again), TAZU_OK);
    EXPECT_EQ(seqs("g", true, 0), (std::vector<std::uint32_t>{1, 2}));
}

TEST_P(Reminders, PutUnderAKnownNumberMovesTheReminder) {
    const tazu_reminder first = reminder(5, 10, "g");
    const tazu_reminder moved = reminder(5, 11, "h");
    ASSERT_EQ(tazu_store_put_reminder(store(), &first), TAZU_OK);
    ASSERT_EQ(tazu_store_put_reminder(store(), &moved), TAZU_OK);
    EXPECT_TRUE(list("g", false, 0).empty());
    EXPECT_EQ(seqs("h", false, 0), (std::vector<std::uint32_t>{11}));
    // Counting after reopen() checks that the move is in the file and not just in the open store's
    // state.
    reopen();
    EXPECT_EQ(tazu_store_undone_reminder_count(store(), "h", 2), 1);
}

TEST_P(Reminders, BatchesAreAllOrNothingWithOneCallback) {
    std::vector<tazu_reminder> hundred;
    for (int i = 1; i <= 100; ++i) {
        hundred.push_back(reminder(i, static_cast<std::uint32_t>(i)));
    }
    ASSERT_EQ(tazu_store_put_reminders(store(), hundred.data(), 100), TAZU_OK);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(tazu_store_undone_reminder_count(store(), "g", 2), 100);

    EXPECT_EQ(tazu_store_put_reminders(store(), hundred.data(), 0), TAZU_OK);
    // An empty batch succeeds even with a null array and a negative count. It makes no callback,
    // which is why the counter is still 1 below.
    EXPECT_EQ(tazu_store_put_reminders(store(), nullptr, -1), TAZU_OK);
    // The valid reminder 200 comes before the broken one, so a total that stays at 100 shows that
    // it was not kept either.
    const tazu_reminder broken[] = {reminder(200, 1),
                                    tazu_reminder{201, nullptr, 2, 0, 2, "", "", 0, ""}};
    EXPECT_EQ(tazu_store_put_reminders(store(), broken, 2), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_put_reminders(store(), nullptr, 1), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(tazu_store_undone_reminder_count(store(), nullptr, 0), 100);

    // A reminder that cannot be written rolls the batch back, with no callback.
    raw().must(
        "CREATE TRIGGER refuse BEFORE INSERT ON reminders WHEN NEW.reminder_id = 301 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // The trigger lets 300 in and aborts on 301, so the batch fails after its first insert and the
    // unchanged total proves the rollback.
    const tazu_reminder failing[] = {reminder(300, 1), reminder(301, 2)};
    EXPECT_EQ(tazu_store_put_reminders(store(), failing, 2), TAZU_ERR_FAILED);
    EXPECT_EQ(tazu_store_put_reminder(store(), &failing[1]), TAZU_ERR_FAILED);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(tazu_store_undone_reminder_count(store(), nullptr, 0), 100);
}

TEST_P(Reminders, NullArgumentsAreRefused) {
    const tazu_reminder no_channel{1, nullptr, 2, 0, 1, "", "", 0, ""};
    // Starting at 3 shows that a refused listing still sets the count to 0.
    int32_t count = 3;
    EXPECT_EQ(tazu_store_put_reminder(store(), &no_channel), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_put_reminder(store(), nullptr), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_put_reminder(nullptr, &no_channel), TAZU_ERR_INVALID_ARGUMENT);
    // An empty batch is fine on an open store, but a null store is refused before the count
    // matters.
    EXPECT_EQ(tazu_store_put_reminders(nullptr, nullptr, 0), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_list_reminders(store(), "g", 2, 0, 0, nullptr, nullptr, &count),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(
        tazu_store_list_reminders(store(), nullptr, 2, 0, 0, collect_reminder, nullptr, nullptr),
        TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_mark_reminder_done(nullptr, 1), TAZU_ERR_INVALID_ARGUMENT);
    // This function returns the count itself, so -1 stands for an error, where 0 would read as no
    // undone reminders.
    EXPECT_EQ(tazu_store_undone_reminder_count(nullptr, "g", 2), -1);
    EXPECT_EQ(calls, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, Reminders, ::testing::Bool(), testing::mode_name);

}  // namespace
}  // namespace qv::im::store

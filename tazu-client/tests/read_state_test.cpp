// Read receipts and the read-report queue through the exported interface, on real files, plain
// and protected: counts that never go back and wait for their message, the queue's new-report
// counting and sequence numbers, batches that take turns between conversations, obsolete
// reports dropped on the way, and cancelling.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "store_test_support.hpp"

namespace qv::im::store {
namespace {

using testing::StoreFileTest;
using testing::TestMessage;

// One handed-out batch, owning its data. The defaulted comparison covers the order of the ids too,
// so {2, 3} and {3, 2} count as different.
struct Batch {
    std::string channel_id;
    int channel_type;
    std::vector<std::int64_t> ids;
    bool operator==(const Batch&) const = default;
};

// The ids are copied while the callback runs, so a batch can be compared or cancelled later
// without relying on the store's array.
void collect_batch(const char* channel_id, uint8_t channel_type, const int64_t* ids, int32_t count,
                   void* out) {
    static_cast<std::vector<Batch>*>(out)->push_back(
        {channel_id, channel_type, std::vector<std::int64_t>(ids, ids + count)});
}

// Both ends are included: 1 to 250 gives 250 ids. A first above last gives an empty list.
std::vector<std::int64_t> id_range(std::int64_t first, std::int64_t last) {
    std::vector<std::int64_t> ids;
    for (std::int64_t id = first; id <= last; ++id) {
        ids.push_back(id);
    }
    return ids;
}

class ReadState : public StoreFileTest {
  protected:
    std::int32_t receipt(std::int64_t message_id, const char* channel = "g", uint8_t type = 2) {
        // The -1 is never an expected result, so a 0 returned here was written by the call and not
        // left over.
        std::int32_t count = -1;
        EXPECT_EQ(tazu_store_get_read_receipt(store(), channel, type, message_id, &count), TAZU_OK);
        return count;
    }
    // Returns how many reports were new. The fallback sequence is used for ids whose message is
    // not stored. The list must not be empty, because the store refuses a count of 0 and the
    // expectation would fail.
    std::int32_t enqueue(std::vector<std::int64_t> ids, const char* channel = "g", uint8_t type = 2,
                         std::uint32_t fallback = 0) {
        std::int32_t added = -1;
        EXPECT_EQ(
            tazu_store_enqueue_read_reports(store(), channel, type, ids.data(),
                                            static_cast<int32_t>(ids.size()), fallback, &added),
            TAZU_OK);
        return added;
    }
    // The batch one call hands out, if any.
    std::vector<Batch> next(tazu_store* handle = nullptr) {
        std::vector<Batch> out;
        EXPECT_EQ(tazu_store_next_read_reports(handle ? handle : store(), collect_batch, &out),
                  TAZU_OK);
        // One call serves one conversation at most, so an empty result means that nothing worth
        // sending was found.
        EXPECT_LE(out.size(), 1u);
        return out;
    }
    // Removes just the ids in the batch, as a client does once they are reported. Do not pass a
    // batch without ids: an empty vector may give a null pointer, and null with count 0 cancels
    // the whole conversation.
    void cancel(const Batch& batch) {
        ASSERT_EQ(tazu_store_cancel_read_reports(
                      store(), batch.channel_id.c_str(), static_cast<uint8_t>(batch.channel_type),
                      batch.ids.data(), static_cast<int32_t>(batch.ids.size())),
                  TAZU_OK);
    }
    std::vector<std::string> queued() {
        // A row reads like "g2:5@40": channel, type, message id, then sequence. Sorting by key
        // keeps expectations independent of the order of enqueuing.
        return raw().column(
            "SELECT channel_id || channel_type || ':' || message_id || '@' || message_seq "
            "FROM outgoing_read_reports ORDER BY channel_id, channel_type, message_id");
    }
    // The channel is left at the TestMessage default, which matches the "g" and type 2 that the
    // helpers above default to. The client number is built from the id, so different ids do not
    // collide.
    static TestMessage message(std::int64_t id, std::uint32_t seq) {
        return TestMessage{.client_msg_no = "c" + std::to_string(id),
                           .message_id = id,
                           .message_seq = seq,
                           .content_json = testing::text_content("hi")};
    }
};

TEST_P(ReadState, ACountWaitsForItsMessageAndNeverGoesBack) {
    // The message is not stored yet, so the count is kept as pending. The lower 2 that follows
    // leaves the 3 in place.
    ASSERT_EQ(tazu_store_merge_read_receipt(store(), "g", 2, 50, 3), TAZU_OK);
    ASSERT_EQ(tazu_store_merge_read_receipt(store(), "g", 2, 50, 2), TAZU_OK)
        << "an older count is ignored without error";
    EXPECT_EQ(receipt(50), 0) << "pending counts are not read";
    EXPECT_EQ(raw().text("SELECT read_count FROM pending_read_receipts"), "3");
    // Storing the message hands it the pending count: the receipt reads 3 and the pending row is
    // gone.
    put(message(50, 5));
    EXPECT_EQ(receipt(50), 3);
    EXPECT_EQ(raw().number("SELECT count(*) FROM pending_read_receipts"), 0);

    // A stored message takes a count at once; a lower one leaves it.
    for (const auto& [count, expected] : {std::pair{7, 7}, {4, 7}, {9, 9}}) {
        // Traced from the 3 already there: 7 raises it to 7, 4 is accepted but leaves 7, and 9
        // raises it to 9.
        ASSERT_EQ(tazu_store_merge_read_receipt(store(), "g", 2, 50, count), TAZU_OK);
        EXPECT_EQ(receipt(50), expected) << count;
    }
    EXPECT_EQ(raw().number("SELECT count(*) FROM pending_read_receipts"), 0);
    EXPECT_EQ(receipt(50, "g", 1), 0) << "another channel";
    reopen();
    EXPECT_EQ(receipt(50), 9);
}

TEST_P(ReadState, DeletedHiddenAndClearedMessagesReadAsZero) {
    for (std::int64_t id : {1, 2, 3, 4}) {
        // The messages get sequences 10, 20, 30 and 40 and a count of 5 each, so a 0 below means
        // the count is withheld and not that it was never set.
        put(message(id, static_cast<std::uint32_t>(id * 10)));
        ASSERT_EQ(tazu_store_merge_read_receipt(store(), "g", 2, id, 5), TAZU_OK);
    }
    ASSERT_EQ(tazu_store_delete_message(store(), 1), TAZU_OK);
    ASSERT_EQ(tazu_store_hide_message(store(), "g", 2, 2), TAZU_OK);
    // A boundary row as a clear leaves it behind when the trigger does not remove the message.
    raw().must("DROP TRIGGER apply_history_boundary");
    // The boundary includes its own sequence: message 3 at exactly 30 reads as zero, while message
    // 4 at 40 keeps its 5.
    raw().must("INSERT INTO history_boundaries VALUES ('g', 2, 30)");
    EXPECT_EQ(receipt(1), 0);
    EXPECT_EQ(receipt(2), 0);
    EXPECT_EQ(receipt(3), 0);
    EXPECT_EQ(receipt(4), 5);
}

TEST_P(ReadState, ReadReceiptArgumentsAreChecked) {
    std::int32_t count = 0;
    struct Case {
        tazu_store* store;
        const char* channel;
        uint8_t type;
        std::int64_t id;
    };
    // One bad argument per entry, run through both the merge and the read, which share these
    // rules.
    const Case cases[] = {
        {nullptr, "g", 2, 1}, {store(), nullptr, 2, 1}, {store(), "", 2, 1},
        {store(), "g", 0, 1}, {store(), "g", 2, 0},     {store(), "g", 2, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tazu_store_merge_read_receipt(c.store, c.channel, c.type, c.id, 1),
                  TAZU_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(tazu_store_get_read_receipt(c.store, c.channel, c.type, c.id, &count),
                  TAZU_ERR_INVALID_ARGUMENT);
    }
    // Just the merge takes a count, and it must be positive: 0 is refused like a negative one.
    EXPECT_EQ(tazu_store_merge_read_receipt(store(), "g", 2, 1, 0), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_merge_read_receipt(store(), "g", 2, 1, -4), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_get_read_receipt(store(), "g", 2, 1, nullptr), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(raw().number("SELECT count(*) FROM pending_read_receipts"), 0);
}

TEST_P(ReadState, EnqueueCountsNewReportsAndTakesTheStoredSequence) {
    put(message(5, 40));
    // Message 5 is stored, so its own sequence 40 wins over the fallback 99. Message 6 is unknown
    // and takes 99.
    EXPECT_EQ(enqueue({5, 6}, "g", 2, 99), 2);
    // 6 is queued already and keeps 99 despite the new fallback 12. The repeated 7 is counted
    // once, so the result is 1.
    EXPECT_EQ(enqueue({6, 7, 7}, "g", 2, 12), 1) << "queued once, with the first fallback";
    // Id 5 is stored under type 2, not type 1, so this report takes the fallback 3 and not 40.
    EXPECT_EQ(enqueue({5}, "g", 1, 3), 1) << "another conversation";
    EXPECT_EQ(queued(), (std::vector<std::string>{"g1:5@3", "g2:5@40", "g2:6@99", "g2:7@12"}));

    const std::int64_t with_zero[] = {8, 0};
    const std::int64_t negative[] = {-8};
    // Set to -1 before a refused call so that the 0 checked afterwards shows the output was reset.
    std::int32_t added = -1;
    EXPECT_EQ(tazu_store_enqueue_read_reports(store(), "g", 2, with_zero, 2, 0, &added),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(added, 0);
    // Three faults in turn: a negative id, a count of 0 with a usable array, and a null array with
    // a count of 1.
    for (const auto& [ids, count] : {std::pair{negative, 1}, {with_zero, 0}, {nullptr, 1}}) {
        added = -1;
        EXPECT_EQ(tazu_store_enqueue_read_reports(store(), "g", 2, ids, count, 0, &added),
                  TAZU_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(added, 0);
    }
    EXPECT_EQ(tazu_store_enqueue_read_reports(nullptr, "g", 2, negative, 1, 0, &added),
              TAZU_ERR_INVALID_ARGUMENT);
    // A count of 1 covers the valid 8 alone, so it is the empty channel that is refused here and
    // not the 0 behind it.
    EXPECT_EQ(tazu_store_enqueue_read_reports(store(), "", 2, with_zero, 1, 0, &added),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_enqueue_read_reports(store(), "g", 0, with_zero, 1, 0, &added),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_enqueue_read_reports(store(), "g", 2, with_zero, 1, 0, nullptr),
              TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(queued().size(), 4u) << "nothing queued by a rejected call";
}

TEST_P(ReadState, AFailedEnqueueQueuesNothing) {
    raw().must(
        "CREATE TRIGGER refuse_report BEFORE INSERT ON outgoing_read_reports "
        "WHEN NEW.message_id = 3 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The trigger refuses 3, so 1 and 2 have gone in before the failure and must be taken out
    // again.
    const std::int64_t ids[] = {1, 2, 3};
    std::int32_t added = -1;
    EXPECT_EQ(tazu_store_enqueue_read_reports(store(), "g", 2, ids, 3, 0, &added), TAZU_ERR_FAILED);
    EXPECT_EQ(added, 0);
    EXPECT_TRUE(queued().empty());
    // The trigger is still in place but does not concern 1 and 2. Both count as new, which also
    // confirms that the failed call left neither behind.
    EXPECT_EQ(enqueue({1, 2}), 2) << "the handle stays usable";
}

TEST_P(ReadState, ConversationsTakeTurnsWhileReportsStayQueued) {
    enqueue({1}, "b", 2);
    enqueue({3, 2}, "a", 2);
    enqueue({1}, "b", 1);
    // Turns go by channel and then type, not by time of enqueuing: a/2, b/1, b/2. The ids come in
    // ascending order although 3 was given before 2.
    EXPECT_EQ(next(), (std::vector<Batch>{{"a", 2, {2, 3}}}));
    EXPECT_EQ(next(), (std::vector<Batch>{{"b", 1, {1}}}));
    EXPECT_EQ(next(), (std::vector<Batch>{{"b", 2, {1}}}));
    // Handing out a batch does not remove it. Reports stay queued until they are cancelled, so the
    // round starts over with the same ids.
    EXPECT_EQ(next(), (std::vector<Batch>{{"a", 2, {2, 3}}})) << "round again";

    // Each handle keeps its own turn, starting from the first conversation.
    tazu_store* other = nullptr;
    // The second handle must open the file in the mode of the test: protected when the parameter
    // is true, plain otherwise.
    ASSERT_EQ((GetParam() ? tazu_store_open_protected : tazu_store_open)(path_.c_str(), &other),
              TAZU_OK);
    EXPECT_EQ(next(other), (std::vector<Batch>{{"a", 2, {2, 3}}}));
    tazu_store_close(other);
    // The first handle had last served a/2, so it goes on with b/1, undisturbed by the other
    // handle's turn.
    EXPECT_EQ(next(), (std::vector<Batch>{{"b", 1, {1}}}));
}

TEST_P(ReadState, ALongQueueIsHandedOutInBatchesOfAHundred) {
    auto ids = id_range(1, 250);
    EXPECT_EQ(enqueue(ids), 250);
    std::vector<std::size_t> sizes;
    // Three rounds hand out ids 1 to 100, 101 to 200 and 201 to 250, and the fourth finds nothing.
    // The fixed limit ends the loop even if the queue never empties.
    for (int i = 0; i < 4; ++i) {
        const auto batch = next();
        if (batch.empty()) {
            break;
        }
        sizes.push_back(batch[0].ids.size());
        EXPECT_EQ(batch[0].ids.front(), static_cast<std::int64_t>(i * 100 + 1));
        // Cancelling is what moves the queue on; with one conversation, the next call would
        // otherwise return the same first hundred.
        cancel(batch[0]);
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{100, 100, 50}));
    EXPECT_TRUE(queued().empty());
}

TEST_P(ReadState, ObsoleteReportsAreDroppedAndTheirTurnHandedOn) {
    // Conversation a: a deleted, a hidden and a cleared message; c: one of each and a live one.
    for (const char* channel : {"a", "c"}) {
        // Sequence 50 lies above the boundary of 30 set below, so the report for message 10 can
        // become obsolete through the deletion alone.
        put(TestMessage{
            .channel_id = channel, .client_msg_no = "d", .message_id = 10, .message_seq = 50});
        ASSERT_EQ(tazu_store_hide_message(store(), channel, 2, 11), TAZU_OK);
        std::int32_t added = 0;
        const std::int64_t ids[] = {10, 11, 12};
        // Ids 11 and 12 have no stored message and take the fallback 20. For 12 that is what makes
        // it obsolete, since 20 lies under the boundary of 30.
        ASSERT_EQ(tazu_store_enqueue_read_reports(store(), channel, 2, ids, 3, 20, &added),
                  TAZU_OK);
        raw().must("INSERT INTO history_boundaries VALUES ('" + std::string(channel) + "', 2, 30)");
    }
    // The deletion follows the enqueuing, so the reports for 10 could still take the stored
    // sequence 50.
    ASSERT_EQ(tazu_store_delete_message(store(), 10), TAZU_OK);
    // Sequence 31 is the first one above the boundary, which keeps this report alive.
    enqueue({13}, "c", 2, 31);
    enqueue({1}, "b", 2, 0);  // sequence 0 is never covered by a boundary
    raw().must("INSERT INTO history_boundaries VALUES ('b', 2, 30)");

    // The turn starts at a, drops its three reports and moves on to b within the same call, so the
    // caller does not get an empty result while work remains.
    EXPECT_EQ(next(), (std::vector<Batch>{{"b", 2, {1}}})) << "a was all obsolete";
    // The obsolete reports of c are still queued: a conversation is cleared out when its turn
    // comes, not in advance.
    EXPECT_EQ(queued(),
              (std::vector<std::string>{"b2:1@0", "c2:10@50", "c2:11@20", "c2:12@20", "c2:13@31"}));
    EXPECT_EQ(next(), (std::vector<Batch>{{"c", 2, {13}}}));
    EXPECT_EQ(queued(), (std::vector<std::string>{"b2:1@0", "c2:13@31"}));
    // A null list with count 0 empties the conversation, so that d, queued next, is all that is
    // left.
    ASSERT_EQ(tazu_store_cancel_read_reports(store(), "b", 2, nullptr, 0), TAZU_OK);
    ASSERT_EQ(tazu_store_cancel_read_reports(store(), "c", 2, nullptr, 0), TAZU_OK);
    enqueue({5}, "d", 2, 1);
    raw().must("INSERT INTO history_boundaries VALUES ('d', 2, 30)");
    EXPECT_TRUE(next().empty()) << "nothing worth sending is left";
    EXPECT_TRUE(queued().empty());
}

TEST_P(ReadState, CancelRemovesListedReportsOrTheWholeConversation) {
    enqueue({1, 2, 3, 4});
    enqueue({1}, "h", 1);
    // 99 was never queued; naming it is no error and does not keep 2 and 4 from being removed.
    const std::int64_t some[] = {2, 4, 99};
    EXPECT_EQ(tazu_store_cancel_read_reports(store(), "g", 2, some, 3), TAZU_OK);
    EXPECT_EQ(queued(), (std::vector<std::string>{"g2:1@0", "g2:3@0", "h1:1@0"}));

    const std::int64_t bad[] = {1, 0};
    struct Case {
        tazu_store* store;
        const char* channel;
        uint8_t type;
        const std::int64_t* ids;
        int32_t count;
    };
    // The whole conversation is meant just when the list is null and the count is 0 together. Null
    // with 3, or a list with 0, is refused, so a caller's mix-up cannot wipe the queue.
    const Case rejected[] = {
        {store(), "g", 2, nullptr, 3},     {store(), "g", 2, some, 0},
        {store(), "g", 2, some, -1},       {store(), "g", 2, bad, 2},
        {nullptr, "g", 2, nullptr, 0},     {store(), "", 2, nullptr, 0},
        {store(), nullptr, 2, nullptr, 0}, {store(), "g", 0, nullptr, 0},
    };
    for (const Case& c : rejected) {
        EXPECT_EQ(tazu_store_cancel_read_reports(c.store, c.channel, c.type, c.ids, c.count),
                  TAZU_ERR_INVALID_ARGUMENT);
    }
    // Still g2:1, g2:3 and h1:1. The list {1, 0} was refused as a whole, so its valid 1 was not
    // removed either.
    EXPECT_EQ(queued().size(), 3u);
    EXPECT_EQ(tazu_store_cancel_read_reports(store(), "g", 2, nullptr, 0), TAZU_OK);
    EXPECT_EQ(queued(), (std::vector<std::string>{"h1:1@0"}));
    EXPECT_EQ(tazu_store_next_read_reports(store(), nullptr, nullptr), TAZU_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_store_next_read_reports(nullptr, collect_batch, nullptr),
              TAZU_ERR_INVALID_ARGUMENT);
}

// The parameter also reaches the tests themselves: the one about turns reads it to open its second
// handle in the matching mode.
INSTANTIATE_TEST_SUITE_P(Modes, ReadState, ::testing::Bool(), testing::mode_name);

}  // namespace
}  // namespace qv::im::store

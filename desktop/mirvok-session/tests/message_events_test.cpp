/*
 * Follows the user's sends through a SessionModel, from the queued outbox copy through the
 * in-flight mark to acceptance, failure, retry or cancellation, and then checks pending entries,
 * updates, recalls and deletions. The outbox id ties the steps of a send together until the
 * confirmed message takes an id and a sequence. Alongside the message list the cases watch the
 * conversation row, whose preview, time and position must agree with the newest message. The
 * fixture's SetUp replaces the whole model, so table cases call it before each entry. Several
 * checks read the returned flag or the revision, which tell whether and how often a change was
 * counted.
 */
#include <gtest/gtest.h>

#include <functional>

#include "fixtures.hpp"
#include "mirvok-session/reducer.hpp"
#include "mirvok-session/session_lists.hpp"

namespace mirvok::session {
namespace {

using namespace test;
using core::WorkerEvent;

// Rows b, a; conversation a open, holding 3 and 5, and rows with previews of their last message.
class SendRoadTest : public ::testing::Test {
  protected:
    // Assigning a fresh model also clears sets, flags and the revision, so the loops can call this
    // again without leftovers. Row a stands at index 1, behind the more recent b, and its preview
    // matches message 5, the newest one.
    void SetUp() override {
        model = SessionModel{};
        model.own_user_id = "me";
        model.open_conversation = kA;
        model.conversation_rows = {row(kB, "", 500), row(kA, "", 100)};
        model.conversation_rows[1].preview = "text of 5";
        model.stored_messages[kA] = {message(kA, "3", 3), message(kA, "5", 5)};
    }
    // Hands back the answer of apply_event, since many cases check it along with the model.
    bool apply(std::unique_ptr<core::WorkerEvent> event) {
        return model.apply_event(std::move(event), false);
    }
    // The user's send: queued with outbox id 7, then in flight.
    void queue_send(std::optional<std::int64_t> sent_at = 900) {
        ChatMessage copy = outbox_copy(kA, 7);
        copy.sent_at = sent_at;
        model.send_pending = true;
        EXPECT_TRUE(apply(ev<WorkerEvent::MessageQueued>(copy)));
        EXPECT_FALSE(apply(ev<WorkerEvent::OutboxListChanged>(7u)));
    }
    // Needs at least one message in conversation a, because back() on an empty list is undefined.
    // The reference is good only until the list changes, so the tests call this anew after each
    // event.
    const ChatMessage& last() { return model.stored_messages[kA].back(); }
    SessionModel model;
};

// The copy starts with sequence 0 behind 3 and 5. Acceptance brings the id 1234 and the sequence
// 6, removes the outbox id and the in-flight mark, and moves row a ahead of b.
TEST_F(SendRoadTest, QueuedThenAcceptedBecomesTheConfirmedMessageAndLiftsTheRow) {
    queue_send();
    EXPECT_FALSE(model.send_pending);
    EXPECT_EQ(seqs(model.stored_messages[kA]), (std::vector<std::uint64_t>{3, 5, 0}));
    EXPECT_EQ(model.conversation_rows[1].preview, "sending");
    EXPECT_TRUE(model.outbox_in_flight.contains(7));
    const std::uint64_t revision = model.revision;

    EXPECT_FALSE(apply(ev<WorkerEvent::MessageSent>(1234u, 7u, 6u, true)));
    EXPECT_FALSE(model.outbox_in_flight.contains(7));
    // Acceptance counts once, although it changes the message, the in-flight set and the row
    // order.
    EXPECT_EQ(model.revision, revision + 1);
    EXPECT_EQ(ids(model.stored_messages[kA]), (std::vector<std::string>{"3", "5", "1234"}));
    EXPECT_EQ(last().seq, 6u);
    EXPECT_FALSE(last().outbox_id);
    EXPECT_FALSE(last().send_failed || last().send_uncertain);
    // Stops the test if the row did not move; the next two checks would otherwise look at the
    // wrong conversation.
    ASSERT_EQ(model.conversation_rows[0].key, kA);
    EXPECT_EQ(model.conversation_rows[0].preview, "sending");
    // The 900 comes from the queued copy and replaces the row's 100.
    EXPECT_EQ(model.conversation_rows[0].last_activity_at, 900);
}

// The row's time follows the queued copy, the newest message, unless the row is newer already;
// the confirmed message keeps the copy's time until the service's arrives.
TEST_F(SendRoadTest, QueuedCopyGivesTheRowItsTime) {
    const struct {
        const char* name;
        std::optional<std::int64_t> sent_at;
        std::optional<std::int64_t> row_time;
    } cases[] = {
        {"sent now", 900, 900},
        {"older than the row's activity", 50, 100},
        {"without a time", std::nullopt, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        queue_send(c.sent_at);
        // Queueing alone does not lift the row: a stays at index 1 even with 900 against the 500
        // of b.
        ASSERT_EQ(model.conversation_rows[1].key, kA);
        EXPECT_EQ(model.conversation_rows[1].last_activity_at, c.row_time);
        EXPECT_EQ(last().sent_at, c.sent_at);
        apply(ev<WorkerEvent::MessageSent>(1234u, 7u, 6u, true));
        EXPECT_EQ(last().id, "1234");
        // The acceptance event carries no time of its own, so a copy queued without one stays
        // without one.
        EXPECT_EQ(last().sent_at, c.sent_at);
    }
}

// The received message can arrive before the acceptance. It counts as the same message if either
// the sequence or the id agrees: "other-id" at 6 matches by sequence, and "1234" at 8 matches by
// id. The queued copy then goes and the received one stays.
TEST_F(SendRoadTest, AcceptedSendGivesWayToTheReceivedCopy) {
    const struct {
        const char* name;
        std::string received_id;
        std::uint64_t received_seq;
    } cases[] = {{"same sequence", "other-id", 6}, {"same decimal id", "1234", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ChatMessage copy = outbox_copy(kA, 7);
        copy.sent_at = 900;
        copy.content_type = 2;
        copy.attachment = "img-key";
        copy.detail = MessageDetail{MessageDetail::ImageThumbnail{"thumb"}};
        apply(ev<WorkerEvent::MessageQueued>(copy));
        // Has neither a time nor a detail, so finding them on it later shows that they were taken
        // over from the queued copy.
        ChatMessage twin = message(kA, c.received_id, c.received_seq, "me");
        twin.content_type = 2;
        twin.attachment = "img-key";
        apply(received(twin));

        apply(ev<WorkerEvent::MessageSent>(1234u, 7u, 6u, true));
        const auto& list = model.stored_messages[kA];
        // 3, 5 and the received message; a fourth would mean that the queued copy was confirmed
        // beside it.
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list.back().id, c.received_id);
        EXPECT_EQ(list.back().sent_at, 900);
        EXPECT_EQ(list.back().detail, copy.detail);
        // The outbox id must not lead to the received message either.
        EXPECT_FALSE(find_message_by_outbox_id(model, 7));
    }
}

// The id arrives as an unsigned 64-bit number but is written as a signed one. 2 to the 63rd is the
// first value with the top bit set, so it becomes the lowest signed number.
TEST_F(SendRoadTest, IdsAtAndAboveTwoToTheSixtyThirdAreNamedAsSigned) {
    queue_send();
    apply(ev<WorkerEvent::MessageSent>(std::uint64_t{1} << 63, 7u, 6u, true));
    EXPECT_EQ(last().id, "-9223372036854775808");
}

// While queued, the copy has sequence 0. The clear at 6 catches it once the acceptance gives it
// the sequence 6, so the message is removed instead of confirmed.
TEST_F(SendRoadTest, AcceptedSendWhoseSequenceIsClearedGoes) {
    queue_send();
    model.clear_cursors[kA] = 6;
    apply(ev<WorkerEvent::MessageSent>(1234u, 7u, 6u, true));
    EXPECT_EQ(ids(model.stored_messages[kA]), (std::vector<std::string>{"3", "5"}));
}

// The sequence is compared with the conversation's other messages and the time with the row's own
// activity. Sequence 4 lies below the loaded 5, and time 50 is older than 100, so neither moves
// the row. A missing time does not hold it back.
TEST_F(SendRoadTest, RowMovesOnlyWhenTheSendIsTheNewestAndNotOlderThanTheRow) {
    const struct {
        const char* name;
        std::uint32_t seq;
        std::optional<std::int64_t> sent_at;
        bool moves;
    } cases[] = {
        {"newest", 6, 900, true},
        {"older than the row's activity", 6, 50, false},
        {"without a time", 6, std::nullopt, true},
        {"not the newest", 4, 900, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        queue_send(c.sent_at);
        apply(ev<WorkerEvent::MessageSent>(1234u, 7u, c.seq, true));
        EXPECT_EQ(model.conversation_rows[0].key, c.moves ? kA : kB);
    }
}

// A failed send keeps its copy and its outbox id, because the retry finds the message by that id.
// The retry takes back the flags and the failure watch.
TEST_F(SendRoadTest, FailureRetryAndUnknownResultSetTheFlags) {
    queue_send();
    model.outbox_failure_watch.insert(7);
    // The id and the sequence are 0 here since a failed send received neither.
    apply(ev<WorkerEvent::MessageSent>(0u, 7u, 0u, false));
    EXPECT_TRUE(last().send_failed);
    EXPECT_FALSE(last().send_uncertain);
    EXPECT_EQ(last().outbox_id, 7u);

    apply(ev<WorkerEvent::OutboxRetrying>(kA, 7u));
    EXPECT_FALSE(last().send_failed || last().send_uncertain);
    EXPECT_FALSE(model.outbox_failure_watch.contains(7));

    // Put back by hand, so the check below can see that the event takes the mark away.
    model.outbox_in_flight.insert(7);
    apply(ev<WorkerEvent::DeliveryFlags>(7u));
    // An unknown result sets both flags, while the plain failure above set just the first.
    EXPECT_TRUE(last().send_failed && last().send_uncertain);
    EXPECT_FALSE(model.outbox_in_flight.contains(7));
}

// If the row showed the cancelled copy, its preview falls back to the newest message left, "text
// of 5". Any other preview does not belong to the copy and must stay.
TEST_F(SendRoadTest, CancelRemovesTheCopyAndMovesThePreviewOnlyWhenItShowedIt) {
    for (const bool shows_copy : {true, false}) {
        SCOPED_TRACE(shows_copy);
        SetUp();
        queue_send();
        model.outbox_failure_watch.insert(7);
        if (!shows_copy) {
            model.conversation_rows[1].preview = "something else";
        }
        EXPECT_FALSE(apply(ev<WorkerEvent::OutboxMessageCancelled>(kA, 7u)));
        EXPECT_EQ(ids(model.stored_messages[kA]), (std::vector<std::string>{"3", "5"}));
        EXPECT_EQ(model.conversation_rows[1].preview, shows_copy ? "text of 5" : "something else");
        // Both sets must forget the outbox id, or a mark would remain for a send that no longer
        // exists.
        EXPECT_TRUE(model.outbox_in_flight.empty());
        EXPECT_TRUE(model.outbox_failure_watch.empty());
    }
}

// Runs all four combinations of watched and open. The text needs both, but the watch ends in each
// of them, so one failure cannot be shown a second time.
TEST_F(SendRoadTest, SendFailureTextShowsOnlyWhenWatchedAndOpen) {
    for (const bool watched : {true, false}) {
        for (const bool open : {true, false}) {
            SCOPED_TRACE(::testing::Message() << watched << open);
            SetUp();
            model.status_text = "before";
            if (watched) {
                model.outbox_failure_watch.insert(7);
            }
            // Conversation a stays open throughout; the closed case is made by reporting the
            // failure for b.
            apply(ev<WorkerEvent::OutboxSendFailed>(open ? kA : kB, "发送失败了", 7u));
            EXPECT_EQ(model.status_text, watched && open ? "发送失败了" : "before");
            EXPECT_FALSE(model.outbox_failure_watch.contains(7));
        }
    }
}

// A disbanded group stores nothing, yet the events still have their other effects: the forward
// gives its notice and the queued send ends the pending state. Skipping the whole event would
// leave send_pending set.
TEST_F(SendRoadTest, QueuedCopiesForADisbandedGroupAreDroppedAfterTheirFlags) {
    const ConversationKey g = group("g");
    model.disbanded_groups.insert(g);
    model.open_conversation = g;
    model.send_pending = true;
    ChatMessage copy = outbox_copy(g, 9);
    EXPECT_FALSE(apply(ev<WorkerEvent::ForwardQueued>(copy)));
    EXPECT_EQ(model.status_text, "转发已加入发送队列");
    EXPECT_FALSE(apply(ev<WorkerEvent::MessageQueued>(copy)));
    EXPECT_FALSE(model.send_pending);
    EXPECT_FALSE(apply(ev<WorkerEvent::LocalMessageQueued>(copy, 1u)));
    // Uses contains because operator[] would create the entry it looks for.
    EXPECT_FALSE(model.stored_messages.contains(g));
}

// Pending sends and edits: stored when visible, counted once per new or re-sequenced entry.
TEST_F(SendRoadTest, PendingMessagesAreStoredOnlyWhenVisible) {
    // The clear cursor is inclusive: 9 hides a message at 9 and 8 does not. Sequence 0 is visible
    // without a cursor, but any cursor hides it, even one of 0, so a missing entry must not be
    // read as a cursor of 0.
    const struct {
        const char* name;
        std::function<void(SessionModel&)> arrange;
        std::uint64_t seq;
        bool visible;
    } cases[] = {
        {"visible", [](SessionModel&) {}, 0, true},
        {"disbanded", [](SessionModel& m) { m.disbanded_groups.insert(kA); }, 9, false},
        {"hidden id", [](SessionModel& m) { m.hidden_message_ids[kA].insert("p"); }, 9, false},
        {"clear cursor at its sequence", [](SessionModel& m) { m.clear_cursors[kA] = 9; }, 9,
         false},
        {"sequence 0 under any cursor", [](SessionModel& m) { m.clear_cursors[kA] = 0; }, 0, false},
        {"above the clear cursor", [](SessionModel& m) { m.clear_cursors[kA] = 8; }, 9, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.arrange(model);
        const bool shown = apply(ev<WorkerEvent::PendingMessages>(
            PendingMessage{message(kA, "p", c.seq, "me"), "base"}));
        EXPECT_EQ(shown, c.visible);
        // SetUp puts the revision back to 0, so 1 means that the entry was counted exactly once.
        EXPECT_EQ(model.revision, c.visible ? 1u : 0u);
        EXPECT_EQ(model.pending_messages.contains(kA), c.visible);
    }
    SetUp();
    apply(ev<WorkerEvent::PendingMessages>(PendingMessage{message(kA, "p", 0, "me"), "one"}));
    // The same id at the same sequence replaces the entry without counting: the base text becomes
    // "two" and the revision stays at 1.
    apply(ev<WorkerEvent::PendingMessages>(PendingMessage{message(kA, "p", 0, "me"), "two"}));
    EXPECT_EQ(model.revision, 1u);
    EXPECT_EQ(model.pending_messages[kA]["p"].base_text, "two");
    // The entry moves from sequence 0 to 8, which counts as a change although the base text is the
    // same.
    apply(ev<WorkerEvent::PendingMessages>(PendingMessage{message(kA, "p", 8, "me"), "two"}));
    EXPECT_EQ(model.revision, 2u);
}

// An unknown id answers false and a pending one answers true. With its last entry gone the
// conversation leaves the table too, rather than keeping an empty one.
TEST_F(SendRoadTest, StreamMessageRemovesThePendingEntry) {
    model.pending_messages[kA]["p"] = {message(kA, "p", 0, "me"), ""};
    EXPECT_FALSE(apply(ev<WorkerEvent::StreamMessage>(kA, "unknown")));
    EXPECT_TRUE(apply(ev<WorkerEvent::StreamMessage>(kA, "p")));
    EXPECT_FALSE(model.pending_messages.contains(kA));
    EXPECT_EQ(model.revision, 2u);  // both pre-passes count
}

TEST_F(SendRoadTest, ConfirmedPendingMessageIsAppliedAsUpdateOrAsReceived) {
    // As an update: the stored copy takes the edit, and the answer is the update's.
    model.pending_messages[kA]["5"] = {message(kA, "5", 5, "me"), "text of 5"};
    // Shares its id and sequence with stored message 5, so the confirmation is handled as an
    // update instead of adding a message.
    ChatMessage edited = message(kA, "5", 5, "me");
    edited.text = "edited";
    edited.edited = true;
    EXPECT_FALSE(apply(ev<WorkerEvent::PendingMessageConfirmed>(edited)));
    EXPECT_FALSE(model.pending_messages.contains(kA));
    EXPECT_EQ(model.stored_messages[kA][1].text, "edited");
    EXPECT_EQ(model.revision, 2u);  // its own pre-pass and the update's

    // As received: a new message of the open conversation.
    model.pending_messages[kA]["9"] = {message(kA, "9", 9, "me"), ""};
    EXPECT_TRUE(apply(ev<WorkerEvent::PendingMessageConfirmed>(message(kA, "9", 9, "me"))));
    EXPECT_EQ(seqs(model.stored_messages[kA]), (std::vector<std::uint64_t>{3, 5, 9}));

    // Not visible: removed and released.
    model.pending_messages[kA]["10"] = {message(kA, "10", 10, "me"), ""};
    // Hidden after the entry was made, as when the user deletes a message whose send is still
    // pending.
    model.hidden_message_ids[kA].insert("10");
    EXPECT_FALSE(apply(ev<WorkerEvent::PendingMessageConfirmed>(message(kA, "10", 10, "me"))));
    EXPECT_FALSE(model.pending_messages.contains(kA));
    // 3, 5 and 9; the hidden message was not stored.
    EXPECT_EQ(model.stored_messages[kA].size(), 3u);
}

// An update finds its message by id and never adds one. The steps build on each other: first an
// edit at the same sequence, then a recalled message that gets a new sequence, then two updates
// that must change nothing.
TEST_F(SendRoadTest, UpdatesReplaceInPlaceKeepARecallAndReorderOnANewSequence) {
    ChatMessage newer = message(kA, "5", 5);
    newer.text = "edited";
    newer.edited = true;
    apply(ev<WorkerEvent::MessageUpdated>(newer));
    EXPECT_EQ(model.stored_messages[kA][1].text, "edited");
    EXPECT_EQ(model.conversation_rows[1].preview, "edited");  // it was the newest

    model.stored_messages[kA][0].apply_edit_or_recall(std::nullopt);
    // Carries ordinary text and sequence 8. The message takes over the sequence and the time 77
    // and so moves behind 5, but it stays recalled.
    ChatMessage moved = message(kA, "3", 8, "peer", 77);
    apply(ev<WorkerEvent::MessageUpdated>(moved));
    const auto& list = model.stored_messages[kA];
    EXPECT_EQ(ids(list), (std::vector<std::string>{"5", "3"}));
    EXPECT_TRUE(list[1].is_recalled());
    EXPECT_EQ(list[1].sent_at, 77);

    // A copy that would share another message's sequence is not applied.
    const auto before = list;
    // Message 5 already holds this sequence. The earlier list is a full copy, because auto drops
    // the reference, so the comparison is not made with the list itself.
    apply(ev<WorkerEvent::MessageUpdated>(message(kA, "3", 5)));
    EXPECT_EQ(model.stored_messages[kA], before);
    // No stored message has this id, so there is nothing to update.
    apply(ev<WorkerEvent::MessageUpdated>(message(kA, "unknown", 1)));
    EXPECT_EQ(model.stored_messages[kA], before);
}

// A change with a text is an edit and one without is a recall; the unknown id "x" is skipped.
// Message 5 is the newest, so the recall and not the edit of 3 decides the preview.
TEST_F(SendRoadTest, SyncedEditsAndRecallsMoveTheNewestPreview) {
    apply(ev<WorkerEvent::MessageExtrasSynced>(
        kA, std::vector<core::MessageExtraChange>{
                {"3", "new three"}, {"5", std::nullopt}, {"x", "y"}}));
    const auto& list = model.stored_messages[kA];
    EXPECT_EQ(list[0].text, "new three");
    EXPECT_TRUE(list[0].edited);
    EXPECT_TRUE(list[1].is_recalled());
    EXPECT_EQ(model.conversation_rows[1].preview, std::string(kRecalledText));
}

// Message 4 is sorted in between 3 and 5, and the second 5 is not added again. Conversation b
// stores its message although it is closed, while the disbanded group gets no entry.
TEST_F(SendRoadTest, StoredMessagesSkipDisbandedGroupsAndCountEachOpenOne) {
    const ConversationKey g = group("g");
    model.disbanded_groups.insert(g);
    apply(ev<WorkerEvent::MessagesStored>(std::vector<ChatMessage>{
        message(kA, "4", 4), message(g, "1", 1), message(kA, "5", 5), message(kB, "1", 1)}));
    EXPECT_EQ(seqs(model.stored_messages[kA]), (std::vector<std::uint64_t>{3, 4, 5}));
    EXPECT_FALSE(model.stored_messages.contains(g));
    EXPECT_EQ(model.stored_messages[kB].size(), 1u);
    // The two messages for the open conversation a count, including the 5 that was already there;
    // those for b and the disbanded group do not.
    EXPECT_EQ(model.revision, 2u);
    EXPECT_EQ(model.conversation_rows[1].preview, "text of 5");
}

// If the newest message goes, the row falls back to the one before it, here "text of 3" with time
// 30; if all go, preview and time are empty. Deleting an older message leaves the row alone. Both
// event kinds must behave alike.
TEST_F(SendRoadTest, DeletionsMovePreviewAndLastActivityAndHideTheIds) {
    const struct {
        const char* name;
        std::vector<std::string> ids;
        std::vector<std::string> left;
        std::string preview;
        std::optional<std::int64_t> activity;
    } cases[] = {
        {"the last one", {"5"}, {"3"}, "text of 3", 30},
        {"every one", {"3", "5"}, {}, "", std::nullopt},
        {"not the last one", {"3"}, {"5"}, "kept", 100},
    };
    for (const bool locally : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << locally);
            SetUp();
            // Gives message 3 a time, so that the row's activity can be seen to fall from 100 to
            // 30 once 5 is deleted.
            model.stored_messages[kA][0].sent_at = 30;
            model.conversation_rows[1].preview = "kept";
            // The cases that delete message 5 need a preview that shows it. The case that deletes
            // 3 keeps the text "kept", which no message has, so any recalculation of the preview
            // would show.
            if (c.ids.size() != 1 || c.ids[0] != "3") {
                model.conversation_rows[1].preview = "text of 5";
            }
            auto event = locally ? ev<WorkerEvent::MessagesDeletedLocally>(kA, c.ids)
                                 : ev<WorkerEvent::MessagesDeleted>(kA, c.ids);
            EXPECT_FALSE(apply(std::move(event)));
            EXPECT_EQ(ids(model.stored_messages[kA]), c.left);
            EXPECT_EQ(model.conversation_rows[1].preview, c.preview);
            EXPECT_EQ(model.conversation_rows[1].last_activity_at, c.activity);
            for (const auto& id : c.ids) {
                EXPECT_TRUE(model.is_message_hidden(kA, id));
            }
        }
    }
    // Ids are hidden even for a conversation that was never loaded, so a page that arrives later
    // cannot bring them back. No empty message list is created for it.
    apply(ev<WorkerEvent::MessagesDeleted>(person("nowhere"), std::vector<std::string>{"z"}));
    EXPECT_TRUE(model.is_message_hidden(person("nowhere"), "z"));
    EXPECT_FALSE(model.stored_messages.contains(person("nowhere")));
}

}  // namespace
}  // namespace mirvok::session

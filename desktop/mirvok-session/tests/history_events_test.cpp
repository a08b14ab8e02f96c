/*
 * Feeds history, clear, pin, reminder, reaction and read-count events to a SessionModel through
 * apply_event and checks the tables they leave behind. Two rules run through the cases: a
 * conversation's clear cursor filters out numbered entries at or below it, and an answer for older
 * history counts only while it repeats the number of the waiting request. A matching answer ends
 * the wait and can move the older cursor or mark the history as exhausted, with a separate server
 * cursor kept beside them. Merging a whole page is checked against inserting its messages one by
 * one.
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

// Each id is the decimal form of its sequence and the order of the list is kept, so a case can
// pass an unsorted page. The messages carry no time, which lets a case see whether a stored time
// survives a merge.
std::vector<ChatMessage> page_of(const ConversationKey& key, std::vector<std::uint64_t> seq_list) {
    std::vector<ChatMessage> out;
    for (const std::uint64_t seq : seq_list) {
        out.push_back(message(key, std::to_string(seq), seq));
    }
    return out;
}

// Of the page, 2 falls to the clear cursor, 7 is hidden and 5 meets the loaded recall. The
// numbered rest, 6 and 8, sorts in around the loaded 5 and 9, and "new" with sequence 0 goes to
// the end.
TEST(FirstPage, MergesInPlaceDropsClearedAndHiddenAndSortsOnce) {
    SessionModel model;
    model.open_conversation = kA;
    model.clear_cursors[kA] = 2;
    model.hidden_message_ids[kA] = {"7"};
    ChatMessage recalled = message(kA, "5", 5, "peer", 50);
    // Passing no text turns the message into a recall; the page below still carries the plain
    // message 5.
    recalled.apply_edit_or_recall(std::nullopt);
    model.stored_messages[kA] = {recalled, message(kA, "9", 9)};

    std::vector<ChatMessage> page = page_of(kA, {2, 8, 5, 7, 6});
    page.push_back(message(kA, "new", 0));
    page.push_back(message(kA, "other", 9));  // same sequence as a loaded message: dropped
    // Both event kinds must give the same list. Each pass works on a copy, so the second does not
    // start from an already merged list.
    for (const bool reload : {false, true}) {
        SessionModel m = model;
        auto event = reload ? ev<WorkerEvent::HistoryPageReloaded>(std::nullopt, kA, page)
                            : ev<WorkerEvent::HistoryPageLoaded>(std::nullopt, kA, page);
        EXPECT_TRUE(m.apply_event(std::move(event), true));
        const auto& list = m.stored_messages[kA];
        EXPECT_EQ(ids(list), (std::vector<std::string>{"5", "6", "8", "9", "new"}));
        EXPECT_TRUE(list[0].is_recalled());  // the loaded recall stays
        // The page's copy of 5 has no time, so 50 can come only from the loaded message.
        EXPECT_EQ(list[0].sent_at, 50);
    }
    // The disbanded set is looked up by key, so a one-to-one key serves here as well. The page is
    // then ignored whole and the two loaded messages remain.
    model.disbanded_groups.insert(kA);
    EXPECT_FALSE(
        model.apply_event(ev<WorkerEvent::HistoryPageLoaded>(std::nullopt, kA, page), true));
    EXPECT_EQ(model.stored_messages[kA].size(), 2u);
}

// A page cursor is usable only if something can lie between the clear and the cursor. Cleared
// through 499, the next sequence is 500, which is not below the cursor 500, so no older cursor is
// set; cleared through 498, the next is 499 and 500 is stored. An existing entry such as 300 is
// not overwritten.
TEST(FirstPage, SetsTheOlderCursorOnlyBelowTheClearedRangeAndOnce) {
    const struct {
        const char* name;
        std::optional<std::uint64_t> cleared;
        std::optional<std::uint64_t> page_cursor;
        std::optional<std::uint64_t> existing;
        bool exhausted;
        std::optional<std::uint64_t> expected;
    } cases[] = {
        {"cleared through 499", 499, 500, {}, false, {}},
        {"cleared through 498", 498, 500, {}, false, 500},
        {"no clear", {}, 500, {}, false, 500},
        {"nothing more", {}, {}, {}, false, {}},
        {"exhausted", {}, 500, {}, true, {}},
        {"an entry exists", {}, 500, 300, false, 300},
        {"cleared at the largest value", UINT64_MAX, UINT64_MAX, {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionModel model;
        if (c.cleared)
            model.clear_cursors[kA] = *c.cleared;
        if (c.existing)
            model.older_history_cursor[kA] = *c.existing;
        if (c.exhausted)
            model.older_history_exhausted.insert(kA);
        // Set in advance so that the check at the end can tell whether the page removed it.
        model.server_history_cursor[kA] = 700;
        model.apply_event(ev<WorkerEvent::HistoryPageLoaded>(c.page_cursor, kA, page_of(kA, {600})),
                          false);
        // Uses find because operator[] would create an entry of 0 and hide the difference between
        // no cursor and a cursor.
        const auto cursor = model.older_history_cursor.find(kA);
        EXPECT_EQ(cursor == model.older_history_cursor.end() ? std::nullopt
                                                             : std::optional(cursor->second),
                  c.expected);
        // The server cursor goes whenever the page cursor is usable, even if an existing older
        // cursor of 300 stays as it was. The step past the clear must saturate: at the largest
        // value a wrap to 0 would make the page cursor look usable.
        const bool moved = !c.exhausted && c.page_cursor &&
                           saturating_next(c.cleared.value_or(0)) < *c.page_cursor;
        EXPECT_EQ(model.server_history_cursor.contains(kA), !moved);
    }
}

// With a clear at 3, message 2 is dropped, 5 is already loaded, and 4 and 7 are sorted in. The
// message with sequence 0 is not caught by the clear although 0 is below 3, and it ends up last.
TEST(CachedHistory, InsertsWhatTheClearLeavesWithoutDuplicates) {
    SessionModel model;
    model.clear_cursors[kA] = 3;
    model.stored_messages[kA] = page_of(kA, {5});
    std::vector<ChatMessage> cached = page_of(kA, {2, 7, 5, 4, 0});
    cached.back().id = "unsent";
    EXPECT_FALSE(model.apply_event(ev<WorkerEvent::CachedHistoryLoaded>(kA, cached), false));
    EXPECT_EQ(seqs(model.stored_messages[kA]), (std::vector<std::uint64_t>{4, 5, 7, 0}));
    // A cached page says nothing about where older history continues, so no cursor may appear.
    EXPECT_FALSE(model.older_history_cursor.contains(kA));
}

// Conversation a waits for the page before 100, cleared through 30, with 120 loaded.
class OlderPageTest : public ::testing::Test {
  protected:
    // Also called from inside the tests to start again. It assigns just these entries, so the
    // exhausted marks and the server cursor of an earlier round stay unless the test clears them
    // itself.
    void SetUp() override {
        model.open_conversation = kA;
        model.clear_cursors[kA] = 30;
        model.older_history_requests[kA] = 100;
        model.older_history_cursor[kA] = 100;
        model.stored_messages[kA] = page_of(kA, {100, 120});
    }
    SessionModel model;
};

// The model waits for the page before 80 while all three answers name 100, as if they belonged to
// an earlier request.
TEST_F(OlderPageTest, AnswersToAnotherRequestAreIgnored) {
    model.older_history_requests[kA] = 80;
    const SessionModel before = model;
    model.apply_event(ev<WorkerEvent::OlderHistoryLoadedLocally>(40u, kA, page_of(kA, {50}), 100u),
                      true);
    model.apply_event(ev<WorkerEvent::OlderHistoryLoaded>(kA, page_of(kA, {50}), 100u), true);
    model.apply_event(ev<WorkerEvent::OlderHistoryLoadFailed>(kA, "失败", 100u), true);
    // Takes the revision out of the comparison, so the check covers the rest of the model.
    model.revision = before.revision;
    EXPECT_TRUE(model == before);
}

// Of the page, 40 and 99 lie above the clear at 30 and below the request at 100. Message 20 is
// cleared, 0 has no number, and 100 and 150 are not below the request.
TEST_F(OlderPageTest, LocalPageTakesWhatLiesBetweenClearAndRequestAndMovesTheCursor) {
    EXPECT_FALSE(model.apply_event(ev<WorkerEvent::OlderHistoryLoadedLocally>(
                                       40u, kA, page_of(kA, {20, 40, 99, 0, 100, 150}), 100u),
                                   true));
    EXPECT_EQ(seqs(model.stored_messages[kA]), (std::vector<std::uint64_t>{40, 99, 100, 120}));
    // 40 is above 31, the first sequence after the clear, and below 100, so the cursor moves down
    // to it.
    EXPECT_EQ(model.older_history_cursor[kA], 40u);
    EXPECT_FALSE(model.older_history_requests.contains(kA));
    // Exactly one answer ends the wait: the same page again finds nothing.
    EXPECT_FALSE(model.apply_event(
        ev<WorkerEvent::OlderHistoryLoadedLocally>(35u, kA, page_of(kA, {35}), 100u), true));
    // Had the second answer been accepted, the cursor would now be 35.
    EXPECT_EQ(model.older_history_cursor[kA], 40u);
}

// None of the three next cursors leads further: one is missing, 31 is the first sequence after the
// clear at 30 so nothing lies below it, and 100 is no lower than the request itself. The older
// cursor is then removed and the conversation marked as exhausted.
TEST_F(OlderPageTest, LocalPageEndsTheHistoryWithoutAUsableNextCursor) {
    for (const std::optional<std::uint64_t> next :
         {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{31},
          std::optional<std::uint64_t>{100}}) {
        SetUp();
        // SetUp leaves this set alone, so a mark from the previous round would make the check
        // below pass by itself.
        model.older_history_exhausted.clear();
        model.apply_event(
            ev<WorkerEvent::OlderHistoryLoadedLocally>(next, kA, page_of(kA, {60}), 100u), true);
        EXPECT_FALSE(model.older_history_cursor.contains(kA));
        EXPECT_TRUE(model.older_history_exhausted.contains(kA));
    }
    // A cursor already above the request stays, and nothing else changes.
    SetUp();
    model.older_history_exhausted.clear();
    // 150 lies above the answered request at 100, so the end of that page says nothing about the
    // range the cursor stands for.
    model.older_history_cursor[kA] = 150;
    model.apply_event(
        ev<WorkerEvent::OlderHistoryLoadedLocally>(std::nullopt, kA, page_of(kA, {60}), 100u),
        true);
    EXPECT_EQ(model.older_history_cursor[kA], 150u);
    EXPECT_FALSE(model.older_history_exhausted.contains(kA));
}

// Without an older cursor the request's own number, 100, is kept as the server cursor. Message 25
// falls to the clear at 30 here too.
TEST_F(OlderPageTest, ServerPageFromTheCacheRemembersWhereItStarted) {
    model.older_history_cursor.clear();
    model.apply_event(ev<WorkerEvent::OlderHistoryLoaded>(kA, page_of(kA, {25, 60}), 100u), true);
    EXPECT_EQ(seqs(model.stored_messages[kA]), (std::vector<std::uint64_t>{60, 100, 120}));
    EXPECT_EQ(model.server_history_cursor[kA], 100u);

    SetUp();
    // Removes the 100 stored by the first half; SetUp has put the older cursor back, which is what
    // must now prevent a new entry.
    model.server_history_cursor.clear();
    model.apply_event(ev<WorkerEvent::OlderHistoryLoaded>(kA, page_of(kA, {60}), 100u), true);
    EXPECT_FALSE(model.server_history_cursor.contains(kA));  // an older cursor exists
}

// The wait has to end even for a closed conversation, or the entry would go on standing for a
// request that was already answered. The status text belongs to what the user is looking at, so it
// changes only when the conversation is open.
TEST_F(OlderPageTest, FailureEndsTheWaitAndShowsItsTextWhenOpen) {
    for (const bool open : {true, false}) {
        SetUp();
        model.status_text = "before";
        if (!open)
            model.open_conversation = kB;
        model.apply_event(ev<WorkerEvent::OlderHistoryLoadFailed>(kA, "加载失败", 100u), true);
        EXPECT_FALSE(model.older_history_requests.contains(kA));
        EXPECT_EQ(model.status_text, open ? "加载失败" : "before");
    }
}

// One pass gives what inserting the messages one by one gives, duplicates dropped alike.
TEST(MergeMessagesSorted, EqualsOneByOneInsertion) {
    // Takes the message by value, so the changed copy can be placed straight into the lists below.
    auto with_outbox = [](ChatMessage m, std::uint32_t outbox) {
        m.outbox_id = outbox;
        return m;
    };
    // Already in sorted order, with two entries without a number at the end: one known by its
    // outbox id 4, the other by its id "z".
    const std::vector<ChatMessage> list = {message(kA, "3", 3), message(kA, "5", 5),
                                           with_outbox(message(kA, "", 0), 4), message(kA, "z", 0)};
    // The third page collects the collisions: id "5" under a new sequence, sequence 5 under a new
    // id, "y" twice within the page, outbox id 4 already in the list, two empty ids, and outbox id
    // 9 twice. The second page is unsorted and repeats 1.
    const std::vector<std::vector<ChatMessage>> pages = {
        page_of(kA, {1, 2, 4}),
        page_of(kA, {9, 1, 7, 1}),
        {message(kA, "5", 8), message(kA, "x", 5), message(kA, "y", 0), message(kA, "y", 6),
         with_outbox(message(kA, "w", 2), 4), message(kA, "", 0), message(kA, "", 0),
         with_outbox(message(kA, "v", 0), 9), with_outbox(message(kA, "u", 11), 9)},
        {},
    };
    // The expected list comes from insert_message_sorted in page order, so a change to its rules
    // for duplicates must be made in the merge as well.
    for (const auto& page : pages) {
        std::vector<ChatMessage> expected = list;
        for (const ChatMessage& m : page) {
            insert_message_sorted(expected, m);
        }
        std::vector<ChatMessage> merged = list;
        merge_messages_sorted(merged, page);
        EXPECT_EQ(merged, expected);
    }
    // An empty list takes the whole page, and the page is still sorted: 4, 2 becomes 2, 4.
    std::vector<ChatMessage> empty;
    merge_messages_sorted(empty, page_of(kA, {4, 2}));
    EXPECT_EQ(seqs(empty), (std::vector<std::uint64_t>{2, 4}));
}

// The base is cleared through 10 and holds 12, 20, 30 and an unnumbered message. Each block
// applies one clear to its own copy: 9 changes nothing, 20 splits the list and 30 removes the last
// numbered message.
TEST(HistoryCleared, NeverLowersAndDropsEverythingUpToTheCursor) {
    SessionModel base;
    base.open_conversation = kA;
    base.clear_cursors[kA] = 10;
    base.stored_messages[kA] = page_of(kA, {12, 20, 30});
    base.stored_messages[kA][0].sent_at = 120;
    base.stored_messages[kA].push_back(message(kA, "local", 0));
    base.conversation_rows = {row(kA)};
    base.conversation_rows[0].unread = 4;
    base.pinned_messages[kA] = {{"12", "p", 12}, {"30", "q", 30}};
    base.reminder_list = {{kA, "r1", 1, 20}, {kA, "r2", 2, 31}, {kB, "r3", 3, 5}};
    base.older_history_cursor[kA] = 21;
    base.older_history_requests[kA] = 21;
    base.server_history_cursor[kA] = 31;

    SessionModel below = base;
    below.apply_event(ev<WorkerEvent::HistoryCleared>(kA, 9u), true);
    // The revision is copied back so that only the other fields are compared.
    below.revision = base.revision;
    EXPECT_TRUE(below == base);

    SessionModel above = base;
    EXPECT_FALSE(above.apply_event(ev<WorkerEvent::HistoryCleared>(kA, 20u), true));
    EXPECT_EQ(above.clear_cursors[kA], 20u);
    // 12 and 20 go because the cursor itself is included; the message with sequence 0 stays.
    EXPECT_EQ(seqs(above.stored_messages[kA]), (std::vector<std::uint64_t>{30, 0}));
    EXPECT_EQ(above.pinned_messages[kA].size(), 1u);
    // r1 at sequence 20 goes. r2 at 31 is above the clear, and r3 belongs to the other
    // conversation, whose reminders are not touched.
    EXPECT_EQ(above.reminder_list.size(), 2u);
    EXPECT_TRUE(above.older_history_exhausted.contains(kA));  // 21 is at or below 20 + 1
    EXPECT_FALSE(above.older_history_requests.contains(kA));
    // 31 is above 21, the first sequence after the clear, so history still lies between them.
    EXPECT_EQ(above.server_history_cursor[kA], 31u);
    EXPECT_EQ(above.conversation_rows[0].preview, "text of local");
    EXPECT_EQ(above.conversation_rows[0].unread, 4u);  // 30 lies above the clear

    SessionModel through = base;
    through.synced_read_cursors[kA] = 25;
    through.apply_event(ev<WorkerEvent::HistoryCleared>(kA, 30u), true);
    // No numbered message is left above the clear and the synced read cursor, 25, is not beyond
    // it, so nothing unread can remain.
    EXPECT_EQ(through.conversation_rows[0].unread, 0u);
    // Now 31 equals 30 + 1, so nothing is left to fetch below the server cursor and it goes.
    EXPECT_FALSE(through.server_history_cursor.contains(kA));
    EXPECT_EQ(through.reminder_list.size(), 2u);

    // A synced read cursor beyond the clear keeps the server's count.
    SessionModel synced = base;
    synced.stored_messages[kA] = page_of(kA, {12});
    synced.synced_read_cursors[kA] = 31;
    synced.apply_event(ev<WorkerEvent::HistoryCleared>(kA, 30u), true);
    EXPECT_EQ(synced.conversation_rows[0].unread, 4u);
    // 12 was the only message, so the row has neither a text nor a time to show.
    EXPECT_EQ(synced.conversation_rows[0].preview, "");
    EXPECT_EQ(synced.conversation_rows[0].last_activity_at, std::nullopt);
}

// The entries are applied in turn: 8 is below 10 and ignored, 11 raises the cursor, and the other
// conversation gets its first one. Message 5 stays although it is now below the cursor, unlike
// after HistoryCleared.
TEST(HistoryClearsLoaded, OnlyRaisesCursorsAndKeepsLoadedMessages) {
    SessionModel model;
    model.clear_cursors[kA] = 10;
    model.stored_messages[kA] = page_of(kA, {5, 12});
    model.apply_event(ev<WorkerEvent::HistoryClearsLoaded>(
                          std::vector<core::HistoryClear>{{kA, 8}, {kB, 3}, {kA, 11}}),
                      true);
    EXPECT_EQ(model.clear_cursors[kA], 11u);
    EXPECT_EQ(model.clear_cursors[kB], 3u);
    EXPECT_EQ(model.stored_messages[kA].size(), 2u);
}

// The cursor is inclusive for both tables: an entry at 10 is dropped and one at 11 is kept. A
// conversation without a cursor keeps even sequence 1.
TEST(SideTables, PinnedAndRemindersAreFilteredByTheClearCursor) {
    SessionModel model;
    model.clear_cursors[kA] = 10;
    model.apply_event(ev<WorkerEvent::PinnedMessagesLoaded>(
                          kA, std::vector<PinnedMessageRef>{{"1", "a", 10}, {"2", "b", 11}}),
                      true);
    ASSERT_EQ(model.pinned_messages[kA].size(), 1u);
    EXPECT_EQ(model.pinned_messages[kA][0].message_id, "2");
    model.apply_event(
        ev<WorkerEvent::PinnedMessagesLoaded>(kB, std::vector<PinnedMessageRef>{{"1", "a", 1}}),
        true);
    EXPECT_EQ(model.pinned_messages[kB].size(), 1u);

    model.apply_event(ev<WorkerEvent::RemindersLoaded>(std::vector<ServerReminder>{
                          {kA, "r1", 1, 10}, {kA, "r2", 2, 11}, {kB, "r3", 3, 1}}),
                      true);
    EXPECT_EQ(model.reminder_list.size(), 2u);
    model.status_text = "before";
    // A completion that carries an error leaves the reminders in place, so they can be marked
    // again, and puts the error behind a fixed prefix.
    model.apply_event(ev<WorkerEvent::RemindersCompleted>(std::vector<std::uint64_t>{2}, "超时"),
                      true);
    EXPECT_EQ(model.reminder_list.size(), 2u);
    EXPECT_EQ(model.status_text, "无法标记提醒：超时");
    // Reminder 2 is removed; 9 matches nothing and has no effect.
    model.apply_event(
        ev<WorkerEvent::RemindersCompleted>(std::vector<std::uint64_t>{2, 9}, std::nullopt), true);
    ASSERT_EQ(model.reminder_list.size(), 1u);
    EXPECT_EQ(model.reminder_list[0].id, 3);
}

// The fourth value of a reaction is its sequence and the last tells whether it is a removal. The
// first batch starts without a cursor, so both reactions apply and the cursor becomes 10.
TEST(SideTables, SyncedReactionsSkipWhatTheCursorCovers) {
    SessionModel model;
    const std::vector<MessageReaction> batch = {{"m", "u1", "👍", 5, false},
                                                {"m", "u2", "😀", 10, false}};
    model.apply_event(ev<WorkerEvent::ReactionsSynced>(kA, batch, 10u), true);
    EXPECT_EQ(model.reaction_states[kA].by_message["m"].size(), 2u);
    EXPECT_EQ(model.reaction_states[kA].synced_seq, 10u);
    // Second time with cursor 10: removals at or below it are ignored, a newer one applies.
    model.apply_event(
        ev<WorkerEvent::ReactionsSynced>(
            kA,
            std::vector<MessageReaction>{
                {"m", "u1", "", 9, true}, {"m", "u2", "", 10, true}, {"m", "u3", "🎉", 11, false}},
            8u),
        true);
    const auto& by_user = model.reaction_states[kA].by_message["m"];
    // The removals at 9 and 10 were skipped and the reaction at 11 was added, which leaves u1, u2
    // and u3.
    EXPECT_EQ(by_user.size(), 3u);
    EXPECT_EQ(model.reaction_states[kA].synced_seq, 10u);  // the larger of 10 and 8
    // Page reactions apply whatever is newer per message and user, cursor untouched.
    model.apply_event(
        ev<WorkerEvent::PageReactions>(kA, std::vector<MessageReaction>{{"m", "u1", "", 6, true}}),
        true);
    // 6 is newer than the stored reaction at 5, so the removal applies although a sync would have
    // skipped it under the cursor 10.
    EXPECT_FALSE(model.reaction_states[kA].by_message["m"].contains("u1"));
    EXPECT_EQ(model.reaction_states[kA].synced_seq, 10u);
}

// The text appears only when a toggle is pending, the conversation is open and the event carries a
// text. Each further case takes one of the three away.
TEST(SideTables, ReactionFailureShowsOnlyForAPendingToggleOfTheOpenConversation) {
    const struct {
        const char* name;
        bool pending;
        bool open;
        std::optional<std::string> text;
        bool shown;
    } cases[] = {
        {"all three", true, true, "失败", true},
        {"no toggle", false, true, "失败", false},
        {"closed", true, false, "失败", false},
        {"no text", true, true, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionModel model;
        model.status_text = "before";
        model.open_conversation = c.open ? kA : kB;
        // Creates an empty state, so the case without a toggle still has an entry for the
        // conversation.
        model.reaction_states[kA];
        if (c.pending)
            model.reaction_states[kA].pending_toggles["m"] = "👍";
        model.apply_event(ev<WorkerEvent::ReactionsChanged>(kA, "m", c.text), true);
        EXPECT_EQ(model.status_text, c.shown ? "失败" : "before");
        // The pending toggle ends with the event whether or not a text was shown.
        EXPECT_TRUE(model.reaction_states[kA].pending_toggles.empty());
    }
}

// Each message keeps its largest count: "m" stays at 5 when 3 arrives late, while "n" rises from 1
// to 2. The receipt setting has no such rule and takes the latest value.
TEST(SideTables, ReadCountsNeverGoDownAndReceiptSettingsAreStored) {
    SessionModel model;
    model.apply_event(
        ev<WorkerEvent::ReadCounts>(kA, std::vector<core::ReadCount>{{"m", 5}, {"n", 1}}), true);
    model.apply_event(
        ev<WorkerEvent::ReadCounts>(kA, std::vector<core::ReadCount>{{"m", 3}, {"n", 2}}), true);
    EXPECT_EQ(model.read_counts[kA]["m"], 5u);
    EXPECT_EQ(model.read_counts[kA]["n"], 2u);
    model.apply_event(ev<WorkerEvent::ReadReceiptSetting>(kA, true), true);
    EXPECT_EQ(model.read_receipt_enabled[kA], 1u);
    model.apply_event(ev<WorkerEvent::ReadReceiptSetting>(kA, false), true);
    EXPECT_EQ(model.read_receipt_enabled[kA], 0u);
}

}  // namespace
}  // namespace mirvok::session

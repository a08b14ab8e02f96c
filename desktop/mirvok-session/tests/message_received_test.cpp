/*
 * Feeds received messages through apply_event and checks what they do to the stored list, the
 * conversation rows, the unread count, the id index and the timeline revision. A message is first
 * tested against refusals and duplicates, then put in place by sequence, and one that is the
 * newest also moves its row to the top. In these tests the returned flag is true just for an
 * accepted message of the open conversation, so false alone does not mean that a message was
 * refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "fixtures.hpp"
#include "mirvok-session/reducer.hpp"

namespace mirvok::session {
namespace {

using namespace test;

// Rows b, a (a second) with a's list 3, 5, 9 and an unsent copy with outbox id 4.
class MessageReceivedTest : public ::testing::Test {
  protected:
    // The table tests call this again for each case. It rewrites the user id, the rows and the
    // list of kA, and leaves the model's other tables as they are.
    void SetUp() override {
        model.own_user_id = "me";
        model.conversation_rows = {row(kB, "", 500), row(kA, "", 100)};
        model.conversation_rows[1].preview = "old preview";
        model.conversation_rows[1].unread = 2;
        auto& list = model.stored_messages[kA];
        list = {message(kA, "3", 3), message(kA, "5", 5), message(kA, "9", 9), outbox_copy(kA, 4)};
    }
    bool receive(ChatMessage m, bool in_view = false) {
        return model.apply_event(received(std::move(m)), in_view);
    }
    // Looks the row up by key because an accepted message may have moved it. The key must have a
    // row, since the search result is dereferenced directly.
    const ConversationSummary& row_of(const ConversationKey& key) {
        return *std::ranges::find(model.conversation_rows, key, &ConversationSummary::key);
    }
    SessionModel model;
};

TEST_F(MessageReceivedTest, RefusalsAndDuplicatesChangeNothingVisible) {
    struct Case {
        const char* name;
        std::function<void(SessionModel&)> arrange;
        ChatMessage incoming;
    };
    // New id and new sequence, so the outbox id 4 is the one thing it shares with the unsent copy.
    ChatMessage same_outbox = message(kA, "100", 10);
    same_outbox.outbox_id = 4;
    const Case cases[] = {
        {"outbox id of a local copy", [](SessionModel&) {}, same_outbox},
        {"same id", [](SessionModel&) {}, message(kA, "5", 6)},
        {"same sequence just before its place", [](SessionModel&) {}, message(kA, "other", 9)},
        {"disbanded group", [](SessionModel& m) { m.disbanded_groups.insert(kA); },
         message(kA, "10", 10)},
        {"hidden id", [](SessionModel& m) { m.hidden_message_ids[kA].insert("10"); },
         message(kA, "10", 10)},
        {"cleared history", [](SessionModel& m) { m.clear_cursors[kA] = 10; },
         message(kA, "10", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.arrange(model);
        // Both are copies, so the comparison below is with the state before the event.
        const auto rows = model.conversation_rows;
        const auto list = model.stored_messages[kA];
        EXPECT_FALSE(receive(c.incoming));
        EXPECT_EQ(model.conversation_rows, rows);
        EXPECT_EQ(model.stored_messages[kA], list);
    }
}

TEST_F(MessageReceivedTest, UnsequencedMessageStillArrivesAfterAClear) {
    model.clear_cursors[kA] = 10;
    // False because no conversation is open, not because of a refusal: the message is stored.
    // Sequence 0 is not held against the clear cursor of 10.
    EXPECT_FALSE(receive(message(kA, "new", 0)));
    EXPECT_EQ(model.stored_messages[kA].back().id, "new");
}

TEST_F(MessageReceivedTest, AnOlderMessageTakesItsPlaceButLeavesTheRowWhereItIs) {
    // Its time, 1000, is later than the row's, but sequence 7 falls before the stored 9. The place
    // in the list decides, so the row and its preview stay while the unread count still goes from
    // 2 to 3.
    EXPECT_FALSE(receive(message(kA, "7", 7, "peer", 1000)));
    // The trailing 0 is the unsent copy, which stays behind the sequenced messages.
    EXPECT_EQ(seqs(model.stored_messages[kA]), (std::vector<std::uint64_t>{3, 5, 7, 9, 0}));
    ASSERT_EQ(model.conversation_rows[1].key, kA);
    EXPECT_EQ(model.conversation_rows[1].preview, "old preview");
    EXPECT_EQ(model.conversation_rows[1].unread, 3u);
}

TEST_F(MessageReceivedTest, ANewerMessageMovesTheRowUp) {
    // Sequence 12 goes after 9, and the unsent copy behind it does not stop it from counting as
    // the newest.
    EXPECT_FALSE(receive(message(kA, "12", 12, "peer", 200)));
    ASSERT_EQ(model.conversation_rows[0].key, kA);
    EXPECT_EQ(model.conversation_rows[0].preview, "text of 12");
    EXPECT_EQ(model.conversation_rows[0].last_activity_at, 200);
    EXPECT_EQ(model.conversation_rows[0].unread, 3u);
}

TEST_F(MessageReceivedTest, NewerUsesASignedTimeComparison) {
    // Equal times move the row, and so does a missing time on either side. The pair -5 and 3 tells
    // signed from unsigned: read as unsigned, -5 would be huge and 3 would look older.
    const struct {
        std::optional<std::int64_t> row_time;
        std::optional<std::int64_t> sent_at;
        bool moves;
    } cases[] = {
        {-5, -10, false}, {-5, 3, true}, {-5, -5, true}, {{}, -10, true}, {-5, {}, true},
    };
    for (const auto& c : cases) {
        SetUp();
        model.conversation_rows[1].last_activity_at = c.row_time;
        receive(message(kA, "12", 12, "peer", c.sent_at));
        EXPECT_EQ(model.conversation_rows[0].key == kA, c.moves);
        // A message without a time moves the row but leaves the row's own time untouched.
        EXPECT_EQ(row_of(kA).last_activity_at, c.moves && c.sent_at ? c.sent_at : c.row_time);
    }
}

TEST_F(MessageReceivedTest, UnreadCounting) {
    struct Case {
        const char* name;
        std::function<void(SessionModel&)> arrange;
        ChatMessage incoming;
        bool in_view;
        // The expected count after one message, starting from the 2 that SetUp puts in the row.
        std::uint64_t unread;
    };
    // Being in view suppresses the count just when the open conversation is the one receiving the
    // message; either condition alone still gives 3. Sequence 0 is counted although it is below
    // the read cursor of 15, because it has no place in the sequence to compare.
    const Case cases[] = {
        {"another user's message", [](SessionModel&) {}, message(kA, "12", 12), false, 3},
        {"open and in view", [](SessionModel& m) { m.open_conversation = kA; },
         message(kA, "12", 12), true, 2},
        {"open but not in view", [](SessionModel& m) { m.open_conversation = kA; },
         message(kA, "12", 12), false, 3},
        {"in view of another conversation", [](SessionModel& m) { m.open_conversation = kB; },
         message(kA, "12", 12), true, 3},
        {"own message", [](SessionModel&) {}, message(kA, "12", 12, "me"), false, 2},
        {"below the local read cursor", [](SessionModel& m) { m.read_cursors[kA] = 15; },
         message(kA, "12", 12), false, 2},
        {"below the synced read cursor", [](SessionModel& m) { m.synced_read_cursors[kA] = 12; },
         message(kA, "12", 12), false, 2},
        {"sequence 0 is never covered", [](SessionModel& m) { m.read_cursors[kA] = 15; },
         message(kA, "x", 0), false, 3},
        {"saturates",
         [](SessionModel& m) {
             m.conversation_rows[1].unread = std::numeric_limits<std::uint64_t>::max();
         },
         message(kA, "12", 12), false, std::numeric_limits<std::uint64_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.arrange(model);
        receive(c.incoming, c.in_view);
        EXPECT_EQ(row_of(kA).unread, c.unread);
    }
}

TEST_F(MessageReceivedTest, ANewConversationGetsATitledRowAtTheTop) {
    // The conversation has no row yet, so its title has to come from the directory entry with the
    // same key.
    model.directory_entries = {entry(person("c"), "Carol")};
    EXPECT_FALSE(receive(message(person("c"), "1", 1, "c")));
    const ConversationSummary& top = model.conversation_rows[0];
    EXPECT_EQ(top.key, person("c"));
    EXPECT_EQ(top.title, "Carol");
    EXPECT_EQ(top.preview, "text of 1");
    EXPECT_EQ(top.unread, 1u);
    EXPECT_EQ(model.conversation_rows.size(), 3u);
}

TEST_F(MessageReceivedTest, TheIndexIsRebuiltOnlyWhenItsCountDisagrees) {
    // An index that agrees in count is trusted as it is.
    model.message_index[kA].indexed_count = model.stored_messages[kA].size();
    EXPECT_FALSE(receive(message(kA, "5", 6)));
    EXPECT_EQ(std::ranges::count(model.stored_messages[kA], std::string("5"), &ChatMessage::id), 2);
    SetUp();
    // One against four stored messages forces a rebuild, which finds "5" and refuses the message.
    model.message_index[kA].indexed_count = 1;
    EXPECT_FALSE(receive(message(kA, "5", 6)));
    EXPECT_EQ(model.stored_messages[kA].size(), 4u);
    EXPECT_EQ(model.message_index[kA].indexed_count, 4u);
}

TEST_F(MessageReceivedTest, AppendedMessagesOfTheOpenConversationFormTheAnchorRun) {
    model.open_conversation = kA;
    model.stored_messages[kA].pop_back();  // no unsent copy: new messages go to the end
    EXPECT_TRUE(receive(message(kA, "10", 10), true));
    EXPECT_TRUE(receive(message(kA, "11", 11), true));
    EXPECT_TRUE(receive(message(kA, "12", 12), true));
    // The first number is the revision, raised once per accepted message; the second is how many
    // messages in a row were added at the end.
    EXPECT_EQ(model.timeline_revision(kA), std::make_pair(std::uint64_t{3}, std::uint64_t{3}));
    EXPECT_EQ(model.timeline_revision(kB).second, 0u);

    // A message placed inside the list ends the run.
    EXPECT_TRUE(receive(message(kA, "4", 4), true));
    EXPECT_EQ(model.timeline_revision(kA), std::make_pair(std::uint64_t{4}, std::uint64_t{0}));
    EXPECT_TRUE(receive(message(kA, "13", 13), true));
    EXPECT_EQ(model.timeline_revision(kA), std::make_pair(std::uint64_t{5}, std::uint64_t{1}));

    // Pending messages hide the run; a duplicate changes no revision.
    model.pending_messages[kA]["p"] = {message(kA, "p", 0), ""};
    // A pending message makes the run read as 0 without touching the revision.
    EXPECT_EQ(model.timeline_revision(kA).second, 0u);
    EXPECT_FALSE(receive(message(kA, "13", 13), true));
    EXPECT_EQ(model.revision, 5u);
}

}  // namespace
}  // namespace mirvok::session

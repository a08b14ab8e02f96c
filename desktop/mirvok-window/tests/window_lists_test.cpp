// The window's list filters: sequence bounds that spare unconfirmed entries, listed ids, mention
// and reminder filters, the message action filter; and the unseen new messages trimmed by a
// history clear and by deletions of the open conversation, fed through the frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversation_fixture.hpp"
#include "mirvok-window/window_lists.hpp"

namespace mirvok::window::test {
namespace {

// Runs the filters over small hand-built lists and compares what remains and, for the drop and
// remove functions, the returned flag that tells whether an entry went. The two helpers turn
// sequence numbers into messages and back, so expected results can be written as bare numbers. The
// filters edit the vector they are given, which is why the table tests build a new list for each
// case. The last test instead puts a list into the chat's timeline state, applies a worker event
// and reads that state again.
std::vector<ChatMessage> listed_messages(std::initializer_list<std::uint64_t> seqs) {
    std::vector<ChatMessage> out;
    for (const std::uint64_t seq : seqs) {
        out.push_back(numbered(kPeer, kOther, seq));
    }
    return out;
}

std::vector<std::uint64_t> seqs_of(const std::vector<ChatMessage>& messages) {
    std::vector<std::uint64_t> out;
    for (const ChatMessage& m : messages) {
        out.push_back(m.seq);
    }
    return out;
}

TEST(WindowLists, SequenceBoundsKeepUnconfirmedEntries) {
    // The bound is inclusive and entries with sequence 0 are passed over: bound 5 over 1, 0, 5, 6,
    // 9 drops 1 and 5. Bound 0 removes nothing, so the flag is false.
    const struct {
        std::uint64_t bound;
        std::vector<std::uint64_t> kept;
        bool removed;
    } cases[] = {
        {5, {0, 6, 9}, true},
        {0, {0, 1, 5, 6, 9}, false},
        {9, {0}, true},
        {100, {0}, true},
    };
    for (const auto& c : cases) {
        std::vector<ChatMessage> messages = listed_messages({1, 0, 5, 6, 9});
        EXPECT_EQ(drop_messages_up_to_seq(messages, c.bound), c.removed) << c.bound;
        std::vector<std::uint64_t> kept = seqs_of(messages);
        // The input starts 1, 0 while the table lists the kept numbers ascending, so this
        // comparison does not cover order.
        std::ranges::sort(kept);
        EXPECT_EQ(kept, c.kept) << c.bound;

        std::vector<UnseenMessage> unseen = {{"a", 1}, {"b", 0}, {"c", 5}, {"d", 6}, {"e", 9}};
        EXPECT_EQ(drop_entries_up_to_seq(unseen, c.bound), c.removed) << c.bound;
        EXPECT_EQ(unseen.size(), c.kept.size()) << c.bound;
        // Order shows here: the entry with sequence 1 stays in front for bound 0, otherwise it is
        // dropped and the 0 entry moves up. That entry outlasts each bound in the table, so
        // `front()` has something to read.
        EXPECT_EQ(unseen.front().seq, c.bound == 0 ? 1u : 0u) << "order kept";
    }
}

TEST(WindowLists, ListedIdsAndKeysLeaveTheOthersInOrder) {
    std::vector<ChatMessage> messages = listed_messages({1, 2, 3});
    const std::vector<std::string> ids = {"90002", "nothing"};
    EXPECT_TRUE(drop_listed_messages(messages, ids));
    EXPECT_EQ(seqs_of(messages), (std::vector<std::uint64_t>{1, 3}));
    // A second pass finds 90002 already gone and "nothing" still unmatched, so it reports no
    // removal.
    EXPECT_FALSE(drop_listed_messages(messages, ids));

    std::vector<UnseenMessage> unseen = {{"90001", 1}, {"90002", 2}, {"x", 0}};
    EXPECT_TRUE(drop_entries_with_listed_ids(unseen, ids));
    EXPECT_EQ(unseen, (std::vector<UnseenMessage>{{"90001", 1}, {"x", 0}}));

    std::vector<std::pair<std::string, std::string>> mentions = {
        {"u1", "甲"}, {"u2", "乙"}, {"u1", "甲"}};
    // Both u1 entries go in one call.
    EXPECT_TRUE(remove_entries_with_key(mentions, "u1"));
    EXPECT_EQ(mentions, (std::vector<std::pair<std::string, std::string>>{{"u2", "乙"}}));

    std::vector<std::uint64_t> reminders = {4, 5, 6};
    // The 8 is in the set but not in the list, and is ignored.
    EXPECT_TRUE(drop_ids_in_set(reminders, {4, 6, 8}));
    EXPECT_EQ(reminders, std::vector<std::uint64_t>{5});
    EXPECT_TRUE(drop_ids_in_set(reminders, {5}));
    EXPECT_TRUE(reminders.empty()) << "all pending already: nothing is left to send";
}

TEST(WindowLists, MessageActionsWithoutRetryOrCancelWhereTheyCannotRun) {
    const std::vector<std::uint8_t> offered = {1, 9, 8};
    // With one flag set at a time, blocked takes out 9, awaiting takes out 8, retrying takes out
    // both, and 1 stays.
    const struct {
        const char* name;
        bool awaiting;
        bool retrying;
        bool blocked;
        std::vector<std::uint8_t> kept;
    } cases[] = {
        {"person, idle", false, false, false, {1, 9, 8}},
        {"muted group", false, false, true, {1, 8}},
        {"retry running", false, true, false, {1}},
        {"awaiting confirmation", true, false, false, {1, 9}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> actions = offered;
        filter_message_actions(actions, c.awaiting, c.retrying, c.blocked);
        EXPECT_EQ(actions, c.kept) << c.name;
    }
}

// Clears and deletions of the open conversation trim its unseen new messages; another
// conversation's leave them.
TEST(WindowLists, UnseenMessagesFollowClearsAndDeletions) {
    const std::vector<UnseenMessage> start = {{"90003", 3}, {"local", 0}, {"90008", 8}};
    const struct {
        const char* name;
        // A function rather than a ready event, because `apply` takes ownership of a unique
        // pointer and the const table could not give one up.
        std::function<core::EventPtr()> event;
        std::vector<UnseenMessage> kept;
    } cases[] = {
        {"cleared through 5",
         [] { return std::make_unique<WorkerEvent::HistoryCleared>(kPeer, 5); },
         {{"local", 0}, {"90008", 8}}},
        {"deleted",
         [] {
             return std::make_unique<WorkerEvent::MessagesDeleted>(
                 kPeer, std::vector<std::string>{"90008"});
         },
         {{"90003", 3}, {"local", 0}}},
        {"deleted locally",
         [] {
             // Deletion goes by id, so "local" is removed here although its sequence 0 spares it
             // from a clear.
             return std::make_unique<WorkerEvent::MessagesDeletedLocally>(
                 kPeer, std::vector<std::string>{"90003", "local"});
         },
         {{"90008", 8}}},
        {"another conversation's deletion",
         [] {
             // The id is one that the list holds, so the conversation key alone keeps 90008 in
             // place.
             return std::make_unique<WorkerEvent::MessagesDeleted>(
                 kGroup, std::vector<std::string>{"90008"});
         },
         start},
    };
    for (const auto& c : cases) {
        ConversationFixture x;
        x.chat.features().timeline.unseen_new_messages = start;
        x.f.apply(c.event());
        EXPECT_EQ(x.chat.features().timeline.unseen_new_messages, c.kept) << c.name;
    }
}

}  // namespace
}  // namespace mirvok::window::test

// The events the worker posts when a conversation opens and the user sends, in their order, and
// the model they leave.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "mirvok-session/reducer.hpp"

namespace mirvok::session {
namespace {

using namespace test;
using core::WorkerEvent;

TEST(SessionRoad, OpeningAConversationAndSending) {
    const ConversationKey alice = person("alice");
    const ConversationKey bob = person("bob");
    SessionModel model;
    model.own_user_id = "me";
    model.open_conversation = alice;
    model.conversation_rows = {row(alice, "Alice", 5), row(bob)};
    // Copied before any event runs; the expected end state is then written by hand onto this copy.
    SessionModel expected = model;

    // One number serves as id, sequence and time: `at(12)` has id "12", sequence 12 and time 12.
    const auto at = [&](std::uint64_t seq) {
        return message(alice, std::to_string(seq), seq, "peer", static_cast<std::int64_t>(seq));
    };
    // Outbox id 7 ties this copy to the later `MessageSent`, which turns it into message 15.
    ChatMessage copy = outbox_copy(alice, 7);
    copy.text = "hello";
    copy.sent_at = 50;

    std::vector<std::unique_ptr<WorkerEvent>> road;
    road.push_back(
        std::make_unique<WorkerEvent::CachedHistoryLoaded>(alice, std::vector{at(11), at(12)}));
    // Overlaps the cached list at 12, which must appear once in the result.
    road.push_back(
        std::make_unique<WorkerEvent::HistoryPageLoaded>(11u, alice, std::vector{at(12), at(13)}));
    road.push_back(std::make_unique<WorkerEvent::PageReactions>(
        alice, std::vector<MessageReaction>{{"13", "peer", "👍", 1, false}}));
    road.push_back(
        std::make_unique<WorkerEvent::ReadCounts>(alice, std::vector<core::ReadCount>{{"12", 1}}));
    road.push_back(std::make_unique<WorkerEvent::MessageReceived>(at(14)));
    road.push_back(std::make_unique<WorkerEvent::MessageQueued>(copy));
    road.push_back(std::make_unique<WorkerEvent::OutboxListChanged>(7u));
    road.push_back(std::make_unique<WorkerEvent::MessageSent>(15u, 7u, 15u, true));
    std::vector<bool> answers;
    for (auto& event : road) {
        answers.push_back(model.apply_event(std::move(event), true));
    }
    // The answers are not a count of revisions: the confirmed send answers false and yet raises
    // the revision.
    EXPECT_EQ(answers, (std::vector<bool>{true, true, false, false, true, true, false, false}));

    ChatMessage sent = copy;
    sent.confirm("15", 15);
    expected.stored_messages[alice] = {at(11), at(12), at(13), at(14), sent};
    // The lowest sequence loaded, 11, is where older history continues.
    expected.older_history_cursor[alice] = 11;
    ReactionState& reactions = expected.reaction_states[alice];
    reactions.by_message["13"]["peer"] = "👍";
    reactions.applied_seqs[{"13", "peer"}] = 1;
    expected.read_counts[alice]["12"] = 1;
    // 119, 105 and the received message count, then the queued copy and the confirmed send; the
    // received message was appended in the third.
    expected.revision = 5;
    expected.history_anchor = HistoryAnchor{alice, 3, 3};
    // The row ends with the queued copy's text and time, 50, in place of those of the message
    // received at 14.
    expected.conversation_rows[0].preview = "hello";
    expected.conversation_rows[0].last_activity_at = 50;
    EXPECT_TRUE(model == expected);
    // The whole-model check prints only true or false; these two comparisons show which messages
    // or rows differ.
    EXPECT_EQ(model.stored_messages[alice], expected.stored_messages[alice]);
    EXPECT_EQ(model.conversation_rows, expected.conversation_rows);
}

}  // namespace
}  // namespace mirvok::session

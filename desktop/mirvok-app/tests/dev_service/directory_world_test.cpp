// 周航's directory through the core's own clients: friends with and without presence, the
// remark, the saved group, the requests in every state, the blacklist and the stranger to find;
// an application reaches the other account over its real-time link.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "mirvok-app/tests/dev_service/dev_service_fixture.hpp"
#include "mirvok-core/directory/friends_contacts.hpp"
#include "mirvok-core/messages/channel_history.hpp"

namespace mirvok::dev {
namespace {

constexpr const char* kDirectoryOwner = "zhouhang";
constexpr const char* kDirectoryOwnerPassword = "mirvok-demo-6";

TEST_F(DevServiceTest, TheDirectoryWorldShowsEveryStateOfTheContactsPane) {
    core::ApiClient zhou = signed_in(kDirectoryOwner, kDirectoryOwnerPassword);
    const auto snapshot = core::refresh_directory(zhou);
    ASSERT_TRUE(snapshot) << snapshot.error();
    // The snapshot mixes persons and groups, so the groups are left out of the count.
    const auto persons = std::ranges::count_if(
        snapshot->entries,
        [](const core::DirectoryEntry& e) { return e.key.kind == kPersonConversation; });
    EXPECT_EQ(persons, 13) << "a dozen friends and the accepted applicant";
    // An absent entry gives a visible placeholder, so the comparison fails with a readable message
    // instead of dereferencing the end iterator.
    const auto named = [&](const std::string& uid) {
        const auto it = std::ranges::find(
            snapshot->entries, uid, [](const core::DirectoryEntry& e) { return e.key.channel_id; });
        return it != snapshot->entries.end() ? it->name : std::string("<none>");
    };
    EXPECT_EQ(named("u-dir06"), "老同学郭涛");
    EXPECT_EQ(named("g-reading"), "读书会");
    // Only four of the thirteen persons carry presence; the others have no entry at all, and at()
    // would throw for them.
    ASSERT_EQ(snapshot->presence.size(), 4u);
    EXPECT_TRUE(snapshot->presence.at("u-dir01").online);
    // Only the order of the two times is checked, not their values: u-dir03 was online more
    // recently than u-dir04.
    EXPECT_GT(snapshot->presence.at("u-dir03").last_offline,
              snapshot->presence.at("u-dir04").last_offline);

    const auto requests = core::fetch_friend_requests(zhou);
    ASSERT_TRUE(requests) << requests.error();
    ASSERT_EQ(requests->size(), 4u);
    std::vector<std::pair<std::uint64_t, bool>> states;
    for (const core::FriendRequest& request : *requests) {
        // The second half of the pair is true when the request has no token. Status 0 occurs in
        // both forms, so the status alone would not tell those two requests apart.
        states.emplace_back(request.status, request.token.empty());
    }
    // Sorting makes the check independent of the list's order. Pairs compare by status first and
    // then false before true, so {0, false} comes ahead of {0, true}.
    std::ranges::sort(states);
    EXPECT_EQ(states, (std::vector<std::pair<std::uint64_t, bool>>{
                          {0, false}, {0, true}, {1, false}, {2, false}}));

    const auto blocked = core::fetch_blacklist(zhou);
    ASSERT_TRUE(blocked) << blocked.error();
    ASSERT_EQ(blocked->size(), 1u);
    EXPECT_EQ(blocked->front().key.channel_id, "u-dir17");

    const auto found = core::search_user(zhou, "passerby");
    // The call can succeed and still find nobody, so both the result and the optional inside it
    // are checked before use.
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->uid, "u-passerby");
    EXPECT_FALSE((*found)->verification.empty());
}

TEST_F(DevServiceTest, AnApplicationIsPushedToTheOtherAccount) {
    core::ApiClient zhou = signed_in(kDirectoryOwner, kDirectoryOwnerPassword);
    core::ApiClient lin = signed_in(kFirst, kFirstPassword);
    // The link has to be up before the application is made, because the test waits for the event
    // on this link.
    auto zhou_link = connected(zhou);
    ASSERT_TRUE(zhou_link->client);
    const auto target = core::search_user(lin, "zhouhang");
    ASSERT_TRUE(target && *target);
    ASSERT_TRUE(core::apply_friend(lin, **target, "你好"));
    const auto seen = zhou_link->poll_until([](const core::WorkerEvent& e) {
        return e.kind() == core::WorkerEventKind::FriendRequestReceived;
    });
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back()->kind(), core::WorkerEventKind::FriendRequestReceived);
    const auto requests = core::fetch_friend_requests(zhou);
    ASSERT_TRUE(requests);
    // The list also holds the seeded requests, so the new one is searched for. In the receiver's
    // list to_uid names the other side, here the applicant u-lin.
    EXPECT_TRUE(std::ranges::any_of(*requests, [](const core::FriendRequest& r) {
        return r.to_uid == "u-lin" && r.status == 0 && !r.token.empty();
    }));
}

// Gives null for a message without detail or with another kind of detail. The pointer refers into
// the message, so it is valid only as long as that message is.
const MessageDetail::ContactCard* card_in(const ChatMessage& message) {
    return message.detail ? std::get_if<MessageDetail::ContactCard>(&message.detail->value)
                          : nullptr;
}

TEST_F(DevServiceTest, CardsInAOneToOneAndAGroupHistoryAndAShareReachesItsReceiver) {
    core::ApiClient zhou = signed_in(kDirectoryOwner, kDirectoryOwnerPassword);
    const ConversationKey with_anran{"u-dir01", kPersonChannel};
    const auto pair = core::fetch_history_page(zhou, with_anran, 0, 0);
    ASSERT_TRUE(pair);
    ASSERT_FALSE(pair->messages.empty());
    // The newest message is chosen by sequence, not by its position in the page. The page was
    // checked to be non-empty, since the iterator is dereferenced next.
    const auto newest = std::ranges::max_element(pair->messages, {}, &ChatMessage::seq);
    const auto* stranger = card_in(*newest);
    ASSERT_NE(stranger, nullptr) << "the chat ends with a card";
    EXPECT_EQ(*stranger, (MessageDetail::ContactCard{"u-passerby", "路人甲", "dev-u-passerby"}));
    // The card's code is the one a request needs: the service takes it.
    ASSERT_TRUE(core::apply_friend(
        zhou, FriendCandidate{"u-passerby", "路人甲", stranger->verification}, ""));
    EXPECT_FALSE(core::apply_friend(zhou, FriendCandidate{"u-passerby", "路人甲", "wrong"}, ""));

    const auto group = core::fetch_history_page(zhou, {"g-reading", kGroupChannel}, 0, 0);
    ASSERT_TRUE(group);
    std::set<std::string> senders;
    const MessageDetail::ContactCard* shared = nullptr;
    for (const ChatMessage& m : group->messages) {
        senders.insert(m.sender);
        // A later card replaces an earlier one, so after the loop this is the last card in page
        // order, or null if there was none.
        shared = card_in(m) ? card_in(m) : shared;
    }
    EXPECT_GE(senders.size(), 3u);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->uid, "u-dir05");

    // A friend's card shared as the worker does (request 27) is stored and pushed.
    const auto card = core::build_contact_card(zhou, {"u-dir05", kPersonConversation});
    ASSERT_TRUE(card) << card.error();
    core::ApiClient anran = signed_in("dir01", "dir-pass");
    auto sender = connected(zhou);
    auto receiver = connected(anran);
    ASSERT_TRUE(sender->client && receiver->client);
    // Payload marks the content as ready-made JSON, where the default would send it as plain text.
    // The helper also waits for the acknowledgement, so the message has its sequence before the
    // history is read.
    const std::uint32_t seq =
        sent_seq(*sender, with_anran, card->payload, core::realtime::SendContent::Payload);
    const auto received = received_message(*receiver);
    ASSERT_TRUE(received);
    ASSERT_NE(card_in(*received), nullptr);
    EXPECT_EQ(card_in(*received)->uid, "u-dir05");
    const auto stored = core::fetch_history_page(zhou, with_anran, 0, 0);
    ASSERT_TRUE(stored);
    // This chat already held a card before the share, so the sequence is matched as well as the
    // uid to pick out the message just sent.
    EXPECT_TRUE(std::ranges::any_of(stored->messages, [&](const ChatMessage& m) {
        return m.seq == seq && card_in(m) && card_in(m)->uid == "u-dir05";
    }));
}

}  // namespace
}  // namespace mirvok::dev

// Request posting: the common way's status text, the guarded friend-request commands and the
// refresh of the open conversation.
#include <gtest/gtest.h>

#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/window_features.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {
namespace {

// Drives a ChatWindow against a scripted worker and checks which requests reach it and which texts
// and pending marks they leave behind. The constructor opens the window and then clears the
// worker, so a test starts from an empty request list. Tests set a refusal in the script, post,
// and then read the recorded kinds; a refused request is recorded too, so counts cover attempts,
// not acceptances. The member f must stay declared before chat, because chat is initialised from
// f.open().
class Posting : public ::testing::Test {
  protected:
    Posting() : chat(f.open()) { f.worker().clear(); }
    WindowFixture f;
    ChatWindow& chat;
};

TEST_F(Posting, RefusalShowsTheBusyTextUntilAnAcceptance) {
    // The count covers a single request: the first post is refused and the second goes through
    // with no reset between them.
    f.worker().script.refuse_next = 1;
    EXPECT_FALSE(chat.post_command(std::make_unique<WorkerRequest::SyncConversations>()));
    EXPECT_EQ(chat.session.status_text, "后台任务繁忙，请稍后重试");
    EXPECT_TRUE(chat.post_command(std::make_unique<WorkerRequest::SyncConversations>()));
    EXPECT_EQ(chat.session.status_text, "");
    // A direct submit leaves the status text alone.
    chat.session.status_text = "old";
    f.worker().script.refuse_all = true;
    EXPECT_FALSE(chat.submit(std::make_unique<WorkerRequest::SyncConversations>()));
    EXPECT_EQ(chat.session.status_text, "old");
    // One refused post, one accepted post and one refused submit make three recorded attempts.
    EXPECT_EQ(f.worker().kinds().size(), 3u);
}

// The sender's uid goes into to_uid, the value that later serves as the key of
// pending_friend_answers.
core::FriendRequest waiting(std::string token, std::string from, std::uint64_t status = 0) {
    core::FriendRequest request;
    request.token = std::move(token);
    request.to_uid = std::move(from);
    request.status = status;
    return request;
}

TEST_F(Posting, FriendRequestAnswersAreGuarded) {
    chat.session.friend_request_list = {waiting("tok-a", "u-a"), waiting("tok-b", "u-b", 1)};
    const auto answer = [&](core::FriendRequest request) {
        chat.features().directory.post_friend_request_command(
            std::make_unique<WorkerRequest::AnswerFriendRequest>(true, std::move(request)));
    };
    answer(waiting("tok-a", "u-a"));
    answer(waiting("tok-a", "u-a"));  // already in flight
    // A refused request would be recorded as well, so a single entry shows that the second answer
    // was held back before it reached the worker.
    EXPECT_EQ(f.worker().kinds(), std::vector<K>{K::AnswerFriendRequest});
    // The entry is keyed by uid, not by token, and holds the same true that was passed with the
    // answer.
    EXPECT_EQ(chat.features().directory.pending_friend_answers.at("u-a"), true);

    // A marker text: a guarded answer has to return without clearing the error or replacing it
    // with the busy text.
    chat.features().directory.friend_request_error = "kept";
    answer(waiting("tok-b", "u-b"));           // answered already
    answer(waiting("tok-x", "u-x"));           // no longer listed
    answer(waiting("tok-a", "someone-else"));  // not from that user (and in flight)
    EXPECT_EQ(f.worker().kinds().size(), 1u);
    EXPECT_EQ(chat.features().directory.friend_request_error, "kept");
}

TEST_F(Posting, FriendRequestRemovalsAndRefusals) {
    f.worker().script.refuse_next = 1;
    chat.features().directory.post_friend_request_command(
        std::make_unique<WorkerRequest::DeleteFriendRequest>("r1"));
    // For these commands the refusal text lands in the directory's own error, not in the session's
    // status text.
    EXPECT_EQ(chat.features().directory.friend_request_error, "后台任务繁忙，请稍后重试");
    EXPECT_FALSE(chat.features().directory.pending_friend_answers.contains("r1"));

    chat.features().directory.post_friend_request_command(
        std::make_unique<WorkerRequest::DeleteFriendRequest>("r1"));
    EXPECT_FALSE(chat.features().directory.friend_request_error);
    // Only answers are held in flight: a deletion that nothing answers may go again.
    EXPECT_TRUE(chat.features().directory.pending_friend_answers.empty());
    chat.features().directory.post_friend_request_command(
        std::make_unique<WorkerRequest::DeleteFriendRequest>("r1"));
    // The list reload carries no id and is never held back.
    chat.features().directory.post_friend_request_command(
        std::make_unique<WorkerRequest::LoadFriendRequests>());
    chat.features().directory.post_friend_request_command(
        std::make_unique<WorkerRequest::LoadFriendRequests>());
    // Three deletions are listed because the refused first attempt is recorded along with the two
    // accepted ones.
    EXPECT_EQ(f.worker().kinds(), (std::vector<K>{K::DeleteFriendRequest, K::DeleteFriendRequest,
                                                  K::DeleteFriendRequest, K::LoadFriendRequests,
                                                  K::LoadFriendRequests}));
}

TEST_F(Posting, RefreshOfTheOpenConversation) {
    // Nothing is open yet, so the refresh has no conversation to ask about.
    chat.refresh_selected_conversation();
    EXPECT_TRUE(f.worker().submitted.empty());

    struct Row {
        ConversationKey open;
        std::vector<K> kinds;
    };
    // Kinds are compared as a vector, so the order counts too; a group adds its profile and member
    // requests after the four shared ones.
    const Row rows[] = {
        {kPeer, {K::LoadAvatar, K::SyncMessageExtras, K::SyncPinnedMessages, K::SyncReactions}},
        {kGroup,
         {K::LoadAvatar, K::SyncMessageExtras, K::SyncPinnedMessages, K::SyncReactions,
          K::LoadGroupProfile, K::LoadGroupMembers}},
    };
    // Just the group gets a stored sequence, so its reaction sync must start at 77 while the peer,
    // with no state set here, starts at 0.
    chat.session.reaction_states[kGroup].synced_seq = 77;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.open.channel_id);
        f.worker().clear();
        chat.session.open_conversation = row.open;
        // The refusal falls on LoadAvatar, the first request of the row, and the remaining kinds
        // must still follow.
        f.worker().script.refuse_next = 1;  // a refusal stops nothing
        chat.refresh_selected_conversation();
        EXPECT_EQ(f.worker().kinds(), row.kinds);
        const auto syncs = f.worker().requests<WorkerRequest::SyncReactions>();
        ASSERT_EQ(syncs.size(), 1u);
        EXPECT_EQ(syncs[0]->conversation, row.open);
        EXPECT_EQ(syncs[0]->cursor, row.open == kGroup ? 77u : 0u);
        EXPECT_EQ(f.worker().requests<WorkerRequest::SyncMessageExtras>()[0]->conversation,
                  row.open);
    }
    // Both rows had a refusal, yet no busy text appears: the refresh leaves the status text alone,
    // unlike post_command.
    EXPECT_EQ(chat.session.status_text, "");
}

}  // namespace
}  // namespace mirvok::window::test

// The fixed frame of one event: where events end, the unseen and read-receipt bookkeeping, the
// follow-up requests and the notices.
#include <gtest/gtest.h>

#include "mirvok-window/session_events.hpp"
#include "mirvok-window/window_features.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {
namespace {

// Gives each test an open window with an empty request log, so whatever the worker has recorded
// was caused by the test itself.
class Frame : public ::testing::Test {
  protected:
    // Opening the window may submit requests of its own; clearing them here lets the tests compare
    // the whole log.
    Frame() : chat(f.open()) {
        f.worker().clear();
        // The callback reads the field whenever it is called, so a test can bring the window to
        // the front or send it back by assigning the flag.
        chat.set_foreground_test([this] { return foreground; });
    }
    // Must stay declared before the reference below: members are initialised in declaration order,
    // and that reference is bound to what this fixture opens.
    WindowFixture f;
    ChatWindow& chat;
    bool foreground = false;
};

// Prepares three things that a complete frame would use up, an idle history entry, a queued notice
// and a sync, then checks that the three events leave them untouched.
TEST_F(Frame, EventsThatEndEarlyReachNeitherReducerNorFollowUps) {
    f.sign_in({kPeer});
    chat.features().history.server_history_sync[kPeer] = history_sync::kIdle;
    chat.session.push_notice("queued notice");
    // Taken after the setup, so syncs caused by signing in do not count towards the comparison at
    // the end.
    const std::uint64_t syncs = chat.sync_count();

    f.apply(std::make_unique<WorkerEvent::ConnectivityChecked>(true, 5, "https://a/v1"));
    f.apply(std::make_unique<WorkerEvent::OperationFailed>("x", core::OperationScope::Devices));
    f.apply(std::make_unique<WorkerEvent::MediaFailed>("k", "gone"));
    EXPECT_TRUE(f.worker().submitted.empty());  // no history request: the frame ended
    EXPECT_EQ(chat.features().history.server_history_sync.at(kPeer), history_sync::kIdle);
    EXPECT_EQ(chat.session.notice_state.notice_queue.size(), 1u);  // no notices popped
    EXPECT_EQ(chat.session.status_text, "");  // the reducer never saw the failure

    // Any event that goes through the frame offers the idle entry.
    f.apply(connection(1));
    EXPECT_EQ(f.worker().kinds(), std::vector<K>{K::LoadHistoryFromServer});
    EXPECT_EQ(chat.features().history.server_history_sync.at(kPeer), history_sync::kLoading);
    EXPECT_TRUE(chat.session.notice_state.notice_queue.empty());
    // The sync comes later from the event loop, so the test has to wait. The exact count
    // afterwards shows that four events led to one sync, which belongs to the last of them.
    run_until([&] { return chat.sync_count() > syncs; });
    EXPECT_EQ(chat.sync_count(), syncs + 1);
}

TEST_F(Frame, MessagesInTheOpenConversationWhileScrolledUp) {
    f.sign_in({kPeer});
    chat.session.open_conversation = kPeer;
    // Not following the newest message stands for being scrolled up; it is what makes a new
    // message go onto the unseen list.
    chat.features().timeline.follow_newest = false;

    f.apply(received(kPeer, kMe, 1));  // sent from another device
    EXPECT_TRUE(chat.features().timeline.unseen_new_messages.empty());
    EXPECT_FALSE(chat.features().timeline.read_receipts_pending);

    // The entry holds both the id m2 and the number 2. The row's unread count is 1 and not 2,
    // because the user's own message before it was not counted.
    f.apply(received(kPeer, kOther, 2));
    EXPECT_EQ(chat.features().timeline.unseen_new_messages,
              (std::vector<UnseenMessage>{{"m2", 2}}));
    EXPECT_TRUE(chat.features().timeline.read_receipts_pending);
    EXPECT_EQ(chat.session.conversation_rows.at(0).unread, 1u);

    // A message for another conversation changes neither.
    f.apply(received(kGroup, kOther, 3));
    EXPECT_EQ(chat.features().timeline.unseen_new_messages.size(), 1u);
}

// Here the timeline keeps its initial follow setting, so being in front is the only condition that
// changes between the two halves.
TEST_F(Frame, FollowingInTheForegroundReadsAtOnce) {
    f.sign_in({kPeer});
    chat.session.open_conversation = kPeer;
    foreground = true;
    f.apply(received(kPeer, kOther, 1));
    EXPECT_TRUE(chat.features().timeline.unseen_new_messages.empty());
    EXPECT_FALSE(chat.features().timeline.read_receipts_pending);
    EXPECT_EQ(chat.session.conversation_rows.at(0).unread, 0u);

    // Not in front: counted and marked for later.
    foreground = false;
    // The unseen list stays empty because the timeline still follows the newest message. Unread
    // count and pending receipts depend on the foreground instead, so both change.
    f.apply(received(kPeer, kOther, 2));
    EXPECT_TRUE(chat.features().timeline.unseen_new_messages.empty());
    EXPECT_TRUE(chat.features().timeline.read_receipts_pending);
    EXPECT_EQ(chat.session.conversation_rows.at(0).unread, 1u);
}

// A message for a conversation missing from the list asks for a sync, but only when somebody is
// signed in.
TEST_F(Frame, AnUnlistedConversationIsSyncedOnceListed) {
    f.apply(received(kPeer, kOther, 1));  // nobody signed in
    EXPECT_TRUE(f.worker().requests<WorkerRequest::SyncConversations>().empty());

    // Signs in without listing a conversation, so the group stays unknown. The log is cleared next
    // so that the counts below start from zero.
    f.sign_in();
    f.worker().clear();
    f.apply(received(kGroup, kOther, 1));
    EXPECT_EQ(f.worker().requests<WorkerRequest::SyncConversations>().size(), 1u);
    // The count runs on from the first message, so staying at 1 means that neither this message
    // nor the user's own one asked again while the first sync was unanswered.
    f.apply(received(kGroup, kOther, 2));
    f.apply(received(kGroup, kMe, 3));
    EXPECT_EQ(f.worker().requests<WorkerRequest::SyncConversations>().size(), 1u);
}

TEST_F(Frame, SuspendedServerSyncKeepsIdleEntriesIdle) {
    // Replaces the whole map: one entry that may be offered to the server and one failed entry
    // that must be left alone throughout.
    chat.features().history.server_history_sync = {{kPeer, history_sync::kIdle},
                                                   {kGroup, history_sync::kFailed}};
    chat.features().account.connection.server_sync_suspended = true;
    f.apply(connection(1));
    EXPECT_TRUE(f.worker().submitted.empty());
    EXPECT_EQ(chat.features().history.server_history_sync.at(kPeer), history_sync::kIdle);

    chat.features().account.connection.server_sync_suspended = false;
    // Refuses a single submission, so the next event meets a worker that accepts again.
    f.worker().script.refuse_next = 1;
    f.apply(connection(1));
    EXPECT_EQ(chat.features().history.server_history_sync.at(kPeer),
              history_sync::kIdle);  // refused: offered again
    f.apply(connection(1));
    EXPECT_EQ(chat.features().history.server_history_sync.at(kPeer), history_sync::kLoading);
    EXPECT_EQ(chat.features().history.server_history_sync.at(kGroup), history_sync::kFailed);
    const auto loads = f.worker().requests<WorkerRequest::LoadHistoryFromServer>();
    // Two requests are recorded because the log includes the refused one. The check is fatal,
    // since the next line reads the second element.
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[1]->conversation, kPeer);
}

// The person between the two groups must be left out without disturbing the order: group-b, peer,
// group-chat becomes group-b, group-chat.
TEST_F(Frame, ReminderSyncCarriesTheGroupsInListOrder) {
    const ConversationKey second{"group-b", kGroupConversation};
    std::vector<core::ConversationSummary> rows(3);
    rows[0].key = second;
    rows[1].key = kPeer;
    rows[2].key = kGroup;
    f.apply(std::make_unique<WorkerEvent::ConversationListSnapshot>(rows));
    const auto reminders = f.worker().requests<WorkerRequest::SyncReminders>();
    ASSERT_EQ(reminders.size(), 1u);
    EXPECT_EQ(reminders[0]->channel_ids, (std::vector<std::string>{"group-b", "group-chat"}));

    // Back online while signed in asks again; while signed out it does not.
    f.worker().clear();
    // Clearing the user id is enough to count as signed out here; the conversation rows stay, so
    // an empty list cannot be why no request follows.
    chat.session.own_user_id.clear();
    f.apply(connection(3));
    EXPECT_TRUE(f.worker().requests<WorkerRequest::SyncReminders>().empty());
    chat.session.own_user_id = kMe;
    f.apply(connection(3));
    EXPECT_EQ(f.worker().requests<WorkerRequest::SyncReminders>().size(), 1u);
}

TEST_F(Frame, SignInChecksConnectivityThenLoadsTheDirectory) {
    // The sign-in's own requests come first; the frame's follow-ups are the last two, then the
    // avatar pass's own key.
    const auto sign_in_again = [&] {
        chat.session.own_user_id.clear();
        f.worker().clear();
        f.apply(std::make_unique<WorkerEvent::LoggedIn>(kMe, "Me"));
        std::vector<K> kinds = f.worker().kinds();
        std::erase_if(kinds, [](K kind) {
            return kind == K::SyncConversationDrafts || kind == K::LoadFriendRequests;
        });
        return kinds;
    };
    EXPECT_EQ(sign_in_again(),
              (std::vector<K>{K::CheckConnectivity, K::RefreshDirectory, K::LoadAvatar}));
    EXPECT_TRUE(chat.features().account.connection.connectivity_check_in_flight);
    EXPECT_EQ(chat.features().directory.directory_load_state, directory_load::kRequested);

    // A check in flight is not repeated; a refused refresh fails the directory.
    f.worker().script.refused_kinds = {K::RefreshDirectory};
    // The refused refresh still appears in the log. The connectivity check does not, because the
    // one from the first sign-in is still marked as in flight.
    EXPECT_EQ(sign_in_again(), std::vector<K>{K::RefreshDirectory});
    EXPECT_EQ(chat.features().directory.directory_load_state, directory_load::kFailed);

    // A refused check leaves it not in flight.
    chat.features().account.connection.connectivity_check_in_flight = false;
    // Assigning a new set also lifts the refusal of the directory refresh, which is why the
    // directory returns from failed to requested below.
    f.worker().script.refused_kinds = {K::CheckConnectivity};
    sign_in_again();
    EXPECT_FALSE(chat.features().account.connection.connectivity_check_in_flight);
    EXPECT_EQ(chat.features().directory.directory_load_state, directory_load::kRequested);

    // A sign-in while signed in asks for nothing more.
    f.worker().clear();
    f.worker().script.refused_kinds.clear();
    // With the flag reset, a check in flight can no longer explain the empty log; the user already
    // being signed in must.
    chat.features().account.connection.connectivity_check_in_flight = false;
    f.apply(std::make_unique<WorkerEvent::LoggedIn>(kMe, "Me"));
    EXPECT_TRUE(f.worker().submitted.empty());
}

// The text pushed by hand is in the queue before either answer arrives, so it has to be shown
// ahead of them. The third callback is begun but never answered and adds no dialog.
TEST_F(Frame, NoticesShowAsBotReplyDialogsInQueueOrder) {
    for (const char* id : {"b1", "b2", "b3"}) {
        ASSERT_TRUE(chat.session.begin_bot_callback(id));
    }
    chat.session.push_notice("first");
    f.apply(std::make_unique<WorkerEvent::BotButtonAnswered>(1, "second", "b1"));
    f.apply(std::make_unique<WorkerEvent::BotButtonAnswered>(1, "third", "b2"));
    EXPECT_EQ(bot_reply_texts(*f.window), (QStringList{"first", "second", "third"}));
}

TEST_F(Frame, PendingOpenWaitsForTheSendToFinish) {
    f.sign_in({kPeer});
    // The pending open is a variant, and its empty alternative means that nothing waits. A frame
    // must leave it filled while a send is running and empty it on the first frame after that.
    chat.features().conversations.pending_open = OpenConversation{kPeer, std::nullopt};
    chat.session.send_pending = true;
    f.apply(connection(1));
    EXPECT_TRUE(
        std::holds_alternative<OpenConversation>(chat.features().conversations.pending_open));
    chat.session.send_pending = false;
    f.apply(connection(1));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(chat.features().conversations.pending_open));
}

// The total covers one unread message in the listed conversation and one in a group that is not
// listed yet.
TEST_F(Frame, UnreadTotalReachesTheWindowsSubscribersOnChange) {
    std::vector<std::uint64_t> totals;
    f.window->subscribe_unread_total([&](std::uint64_t total) { totals.push_back(total); });
    f.sign_in({kPeer});
    f.apply(received(kPeer, kOther, 1));
    f.apply(received(kGroup, kOther, 2));
    // Both messages are applied before the event loop runs, so subscribers hear 2 once and never
    // the intermediate 1.
    ASSERT_TRUE(run_until([&] { return !totals.empty(); }));
    EXPECT_EQ(totals, std::vector<std::uint64_t>{2});
    f.apply(connection(1));  // nothing new to tell
    // Gives a late repeat time to arrive; without this the comparison would run before an unwanted
    // call could show itself.
    run_briefly();
    EXPECT_EQ(totals, std::vector<std::uint64_t>{2});
}

// The flags come from the event and the model alone, so this test needs no window. The open
// conversation and the user id set here decide the answers below.
TEST(FrameFlags, PerKind) {
    session::SessionModel model;
    model.own_user_id = kMe;
    model.open_conversation = kGroup;
    // Takes ownership of the event, which lives until the flags have been returned by value.
    const auto flags = [&](core::EventPtr event) { return frame_flags(*event, model); };
    EXPECT_TRUE(flags(std::make_unique<WorkerEvent::GroupMembersLoaded>(
                          kGroup, std::vector<core::DirectoryEntry>{}))
                    .group_data);
    EXPECT_FALSE(flags(std::make_unique<WorkerEvent::GroupMembersLoaded>(
                           kPeer, std::vector<core::DirectoryEntry>{}))
                     .group_data);
    const FrameFlags online = flags(std::make_unique<WorkerEvent::ConnectionState>(3));
    EXPECT_TRUE(online.media && online.reminder_sync && !online.group_data);
    EXPECT_FALSE(flags(std::make_unique<WorkerEvent::ConnectionState>(2)).media);
    // Among received messages, only one from somebody else in the open conversation counts as new;
    // the two lines after it break one of these conditions each.
    EXPECT_TRUE(flags(received(kGroup, kOther, 1)).new_messages);
    EXPECT_FALSE(flags(received(kGroup, kMe, 1)).new_messages);
    EXPECT_FALSE(flags(received(kPeer, kOther, 1)).new_messages);
    EXPECT_TRUE(
        flags(std::make_unique<WorkerEvent::PendingMessageConfirmed>(message(kGroup, kOther, 2)))
            .new_messages);
    // A reaction change keeps the view at the bottom only when it carries no error. Reactions
    // loaded for a page do not, even for the open group.
    EXPECT_TRUE(flags(std::make_unique<WorkerEvent::ReactionsChanged>(kGroup, "m", std::nullopt))
                    .keep_at_bottom);
    EXPECT_FALSE(flags(std::make_unique<WorkerEvent::ReactionsChanged>(kGroup, "m", "failed"))
                     .keep_at_bottom);
    EXPECT_FALSE(flags(std::make_unique<WorkerEvent::PageReactions>(
                           kGroup, std::vector<core::payload::MessageReaction>{}))
                     .keep_at_bottom);
}

}  // namespace
}  // namespace mirvok::window::test

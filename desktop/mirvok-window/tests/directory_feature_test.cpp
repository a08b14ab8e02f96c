// The contacts directory's actions and events on a window over the fake worker: loads, the
// friend search and requests, remarks, the blacklist, friend removal and the rows' clicks.
#include <gtest/gtest.h>

#include <QLineEdit>

#include <functional>
#include <string>
#include <vector>

#include "mirvok-window/directory/directory_feature.hpp"
#include "mirvok-window/window_features.hpp"
#include "window_fixture.hpp"

namespace mirvok::window {
namespace {

using test::K;
using test::WorkerEvent;
using test::WorkerRequest;
using RequestKinds = std::vector<core::WorkerRequestKind>;

// The first part of a key is the bare id. The group picks and the pending answers hold that id
// ("u-ann"), while the removal, remark and blacklist calls take the whole key.
const ConversationKey kAnnKey{"u-ann", kPersonConversation};
const ConversationKey kBenKey{"u-ben", kPersonConversation};
const ConversationKey kTeamKey{"g-team", kGroupConversation};

// Builds a request with a fixed name, as these tests tell requests apart by user and token only.
// The status is 0 unless given.
core::FriendRequest friend_invite(std::string uid, std::string token, std::uint64_t status = 0) {
    return core::FriendRequest{
        .to_uid = std::move(uid), .to_name = "n", .token = std::move(token), .status = status};
}

// A signed-in window with three directory entries and four friend requests, ready for one action
// or event. Each case builds its own, so no flag or input text carries over.
struct DirectoryFixture : test::WindowFixture {
    DirectoryFixture() {
        open();
        // Signing in with one peer leaves one conversation row. The row click test counts on it
        // when it expects two rows after opening one more chat.
        sign_in({test::kPeer});
        chat().session.directory_entries = {{.key = kAnnKey, .name = "安娜"},
                                            {.key = kBenKey, .name = "Ben"},
                                            {.key = kTeamKey, .name = "项目组"}};
        // u-ann appears twice with different tokens, so a test can show that answers are guarded
        // by user and not by token. The order matters too, as the answer test picks entries by
        // index.
        chat().session.friend_request_list = {
            friend_invite("u-ann", "t1"), friend_invite("u-ann", "t2"),
            friend_invite("u-ben", "t3"), friend_invite("u-cat", "", 0)};
        // A known text lets a case tell a status that was left alone ("old status") from one that
        // was cleared ("").
        chat().session.status_text = "old status";
        // Drops what opening and signing in posted, so kinds() holds just the requests of the
        // case.
        worker().clear();
    }
    DirectoryFeature& d() { return chat().features().directory; }
    RequestKinds kinds() { return worker().kinds(); }
    // Makes the fake worker turn down requests of all kinds, as a full queue would. To refuse only
    // some kinds, a case sets script.refused_kinds instead.
    void refuse_all() { worker().script.refuse_all = true; }
};

// Vectors compare in order, so this fixes the sequence of the three loads as well as their number.
const RequestKinds kDirectoryLoadKinds{K::RefreshDirectory, K::LoadFriendRequests,
                                       K::LoadBlacklist};

TEST(DirectoryFeatureTest, ActionsPostByTheirRules) {
    // before prepares the state, act makes the call under test and check reads the result. They
    // are kept apart so that the loop below can run them in turn on a new fixture.
    struct Case {
        const char* what;
        std::function<void(DirectoryFixture&)> before;
        std::function<void(DirectoryFixture&)> act;
        std::function<void(DirectoryFixture&)> check;
    };
    const auto none = [](DirectoryFixture&) {};
    const std::vector<Case> cases{
        {"the sort turned on loads", none, [](auto& f) { f.d().toggle_directory_sort(); },
         [](auto& f) {
             // Turning the sort on needs fresh data, so it posts the full load. The next case
             // shows that turning it off is a local change and posts nothing.
             EXPECT_TRUE(f.d().last_online_sort);
             EXPECT_EQ(f.kinds(), kDirectoryLoadKinds);
             EXPECT_EQ(f.d().directory_load_state, directory_load::kRequested);
         }},
        {"the sort turned off posts nothing", [](auto& f) { f.d().last_online_sort = true; },
         [](auto& f) { f.d().toggle_directory_sort(); },
         [](auto& f) {
             EXPECT_FALSE(f.d().last_online_sort);
             EXPECT_TRUE(f.kinds().empty());
         }},
        {"a load while one runs posts nothing",
         [](auto& f) { f.d().directory_load_state = directory_load::kRequested; },
         [](auto& f) { f.d().open_directory_view(directory_pages::kFriendRequests); },
         [](auto& f) {
             // The guard covers the loads and not the navigation: the page still changes while an
             // earlier load is running.
             EXPECT_EQ(f.d().directory_page, directory_pages::kFriendRequests);
             EXPECT_TRUE(f.kinds().empty());
         }},
        {"a refused refresh fails the load without a text", [](auto& f) { f.refuse_all(); },
         [](auto& f) { f.d().reload_directory(); },
         [](auto& f) {
             EXPECT_EQ(f.d().directory_load_state, directory_load::kFailed);
             // The fake worker records a request even when it refuses it. Only the first kind is
             // here, so a refused refresh stops the load before the friend requests and the
             // blacklist are asked for.
             EXPECT_EQ(f.kinds(), RequestKinds{K::RefreshDirectory});
             EXPECT_EQ(f.chat().session.status_text, "old status");
         }},
        {"a refused request list marks it for the retry",
         [](auto& f) { f.worker().script.refused_kinds = {K::LoadFriendRequests}; },
         [](auto& f) { f.d().reload_directory(); },
         [](auto& f) {
             // Only the request list was refused. The directory refresh was accepted, so the load
             // still counts as requested, and the failure is kept in a flag on the connection.
             EXPECT_TRUE(f.chat().features().account.connection.friend_requests_load_failed);
             EXPECT_EQ(f.d().directory_load_state, directory_load::kRequested);
         }},
        {"create group empties the picks, back empties them too",
         [](auto& f) { f.d().new_group_selection = {"u-ann"}; },
         [](auto& f) {
             // Entering the group page drops picks left from before. The pick set next survives
             // the move to the add friend page, as the size of 1 shows, and only going back
             // empties it.
             f.d().begin_directory_action(directory_pages::kCreateGroup);
             EXPECT_TRUE(f.d().new_group_selection.empty());
             f.d().new_group_selection = {"u-ben"};
             f.d().begin_directory_action(directory_pages::kAddFriend);
             EXPECT_EQ(f.d().new_group_selection.size(), 1u);
             f.d().directory_back();
         },
         [](auto& f) {
             EXPECT_TRUE(f.d().new_group_selection.empty());
             EXPECT_EQ(f.d().directory_page, directory_pages::kContacts);
         }},
        {"a search of spaces posts nothing",
         [](auto& f) { f.d().account_number_input()->setText(" \t "); },
         [](auto& f) { f.d().search_user(); }, [](auto& f) { EXPECT_TRUE(f.kinds().empty()); }},
        {"a search is trimmed and clears the status",
         [](auto& f) { f.d().account_number_input()->setText("  m-42 "); },
         [](auto& f) { f.d().search_user(); },
         [](auto& f) {
             // The lambda's parameter is auto&, which makes the worker's type dependent, so the
             // member template needs the word template here. The tests that use the fixture's
             // plain type do without it.
             const auto sent = f.worker().template requests<WorkerRequest::SearchUser>();
             // Inside a lambda, a failed assertion leaves only that lambda. It still protects the
             // index below, and the loop goes on with the next case.
             ASSERT_EQ(sent.size(), 1u);
             // "  m-42 " is sent as "m-42". A search that goes out also clears the earlier status
             // text, unlike the refused one in the next case.
             EXPECT_EQ(sent[0]->keyword, "m-42");
             EXPECT_EQ(f.chat().session.status_text, "");
         }},
        {"a refused search shows the busy text and keeps the input",
         [](auto& f) {
             f.d().account_number_input()->setText("m-42");
             f.refuse_all();
         },
         [](auto& f) { f.d().search_user(); },
         [](auto& f) {
             EXPECT_EQ(f.chat().session.status_text, "后台任务繁忙，请稍后重试");
             // The typed number stays, so the user can repeat the search without typing it again.
             EXPECT_EQ(f.d().account_number_input()->text(), "m-42");
         }},
        {"a request with an empty note still goes, the user as shown",
         [](auto& f) { f.d().verification_note_input()->setText("   "); },
         [](auto& f) {
             f.d().apply_friend(FriendCandidate{"u-new", "新人", "vc"});
         },
         [](auto& f) {
             const auto sent = f.worker().template requests<WorkerRequest::ApplyFriend>();
             ASSERT_EQ(sent.size(), 1u);
             EXPECT_EQ(sent[0]->candidate, (FriendCandidate{"u-new", "新人", "vc"}));
             // A note of three spaces is trimmed to an empty one and does not stop the request. In
             // the search, by contrast, blank input posts nothing.
             EXPECT_EQ(sent[0]->remark, "");
         }},
        {"an empty remark is sent and marks the saving",
         [](auto& f) { f.d().friend_remark_input()->setText("  "); },
         [](auto& f) { f.d().save_friend_remark(kAnnKey); },
         [](auto& f) {
             const auto sent = f.worker().template requests<WorkerRequest::SetFriendRemark>();
             ASSERT_EQ(sent.size(), 1u);
             // An empty remark is a value of its own, so it is posted like a filled one.
             // remark_saving is set only when the worker takes the request, as the next case
             // shows.
             EXPECT_EQ(sent[0]->remark, "");
             EXPECT_TRUE(f.d().remark_saving);
         }},
        {"a refused remark does not mark the saving", [](auto& f) { f.refuse_all(); },
         [](auto& f) { f.d().save_friend_remark(kAnnKey); },
         [](auto& f) { EXPECT_FALSE(f.d().remark_saving); }},
        {"block and unblock both ways", none,
         [](auto& f) {
             // Both directions use the same request kind and differ only in its add flag, so the
             // checks below rely on the order of these two calls.
             f.d().set_blacklisted(kAnnKey, true);
             f.d().set_blacklisted(kBenKey, false);
         },
         [](auto& f) {
             const auto sent = f.worker().template requests<WorkerRequest::SetUserBlacklisted>();
             ASSERT_EQ(sent.size(), 2u);
             EXPECT_TRUE(sent[0]->add);
             EXPECT_EQ(sent[0]->person, kAnnKey);
             EXPECT_FALSE(sent[1]->add);
             EXPECT_EQ(sent[1]->person, kBenKey);
         }},
        {"an unblock on a full queue shows the busy text", [](auto& f) { f.refuse_all(); },
         [](auto& f) { f.d().set_blacklisted(kBenKey, false); },
         [](auto& f) { EXPECT_EQ(f.chat().session.status_text, "后台任务繁忙，请稍后重试"); }},
        {"removal armed by A then B posts nothing and leaves B", none,
         [](auto& f) {
             // The first call only arms the removal. A call for another friend does not confirm it
             // but moves the arming, so nobody is deleted by two clicks on different rows.
             f.d().remove_friend(kAnnKey);
             f.d().remove_friend(kBenKey);
         },
         [](auto& f) {
             EXPECT_TRUE(f.kinds().empty());
             EXPECT_EQ(f.d().pending_friend_removal, kBenKey);
         }},
        {"the second click on the same friend removes it", none,
         [](auto& f) {
             // The first call arms and the second confirms, since the key is the same. Posting
             // then sets the busy flag and disarms, so the pending key must be empty afterwards.
             f.d().remove_friend(kAnnKey);
             f.d().remove_friend(kAnnKey);
         },
         [](auto& f) {
             const auto sent = f.worker().template requests<WorkerRequest::DeleteFriend>();
             ASSERT_EQ(sent.size(), 1u);
             EXPECT_EQ(sent[0]->contact, kAnnKey);
             EXPECT_TRUE(f.d().friend_removal_busy);
             EXPECT_FALSE(f.d().pending_friend_removal);
         }},
        {"a refused removal leaves nothing armed", [](auto& f) { f.refuse_all(); },
         [](auto& f) {
             f.d().remove_friend(kAnnKey);
             f.d().remove_friend(kAnnKey);
         },
         [](auto& f) {
             // The refusal comes with the second call. With both flags empty, a new try starts
             // again from the first click, and the page is not left waiting for a result that will
             // never come.
             EXPECT_FALSE(f.d().friend_removal_busy);
             EXPECT_FALSE(f.d().pending_friend_removal);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case: the sort, the load state and the armed removal would
        // otherwise leak into the next one.
        DirectoryFixture f;
        c.before(f);
        c.act(f);
        c.check(f);
    }
}

TEST(DirectoryFeatureTest, FriendRequestAnswersAreGuardedByTheOtherUser) {
    DirectoryFixture f;
    // A copy of the list, so the entries stay usable whatever the calls below do to the session.
    // Index 0 is u-ann with t1, 1 is u-ann with t2 and 2 is u-ben with t3.
    const std::vector<core::FriendRequest> listed = f.chat().session.friend_request_list;
    // Seeded so that the check below can show that an accepted answer clears the earlier error.
    f.d().friend_request_error = "old";
    f.d().answer_friend_request(listed[0], true);
    // Pending answers are keyed by user id, with the choice as the value. While u-ann has an
    // entry, further answers and deletions for that user are held back.
    EXPECT_EQ(f.d().pending_friend_answers,
              (std::unordered_map<std::string, bool>{{"u-ann", true}}));
    EXPECT_FALSE(f.d().friend_request_error);
    // The same answer again, the user's second invite and a deletion for that user: all dropped.
    f.d().answer_friend_request(listed[0], true);
    f.d().answer_friend_request(listed[1], false);
    f.d().delete_friend_request("u-ann");
    // No longer waiting with that token: dropped too.
    f.d().answer_friend_request(friend_invite("u-ben", "other-token"), true);
    // Four answer calls have been made by now, and only the first was posted.
    EXPECT_EQ(f.worker().requests<WorkerRequest::AnswerFriendRequest>().size(), 1u);
    EXPECT_TRUE(f.worker().requests<WorkerRequest::DeleteFriendRequest>().empty());
    // Another user's deletion goes and enters no answer.
    f.d().delete_friend_request("u-ben");
    EXPECT_EQ(f.d().pending_friend_answers.size(), 1u);

    // The result for u-ann removes the entry, which opens the way for the deletions that follow.
    f.apply(std::make_unique<WorkerEvent::FriendRequestAnswered>("u-ann", std::int64_t{1}));
    EXPECT_TRUE(f.d().pending_friend_answers.empty());
    f.d().delete_friend_request("u-ann");
    f.d().delete_friend_request("u-ann");
    const auto deletions = f.worker().requests<WorkerRequest::DeleteFriendRequest>();
    // One deletion for u-ben and two for u-ann. Deletions leave no pending entry, so a repeated
    // one is posted again rather than dropped.
    ASSERT_EQ(deletions.size(), 3u);
    EXPECT_EQ(deletions[2]->request_id, "u-ann");

    f.worker().script.refuse_all = true;
    f.d().answer_friend_request(listed[2], false);
    // The busy text goes to the friend request page and not to the window's status, which must
    // keep its old value. No pending entry may stay either, or it would block the next try for
    // u-ben.
    EXPECT_EQ(f.d().friend_request_error, "后台任务繁忙，请稍后重试");
    EXPECT_TRUE(f.d().pending_friend_answers.empty());
    EXPECT_EQ(f.chat().session.status_text, "old status");
}

TEST(DirectoryFeatureTest, EventsMoveTheDirectoryStates) {
    struct Case {
        const char* what;
        std::function<void(DirectoryFixture&)> before;
        // A function that makes the event, not the event itself: the elements of a braced list are
        // copied into the vector, which a std::unique_ptr member would not allow.
        std::function<core::EventPtr()> event;
        std::function<void(DirectoryFixture&)> check;
    };
    const auto none = [](DirectoryFixture&) {};
    const auto failed = [](core::OperationScope scope) {
        // The scope is captured by value, because the returned lambda runs long after this call
        // has ended.
        return [scope] { return std::make_unique<WorkerEvent::OperationFailed>("坏了", scope); };
    };
    const std::vector<Case> cases{
        {"a loaded directory", [](auto& f) { f.d().directory_load_state = 1; },
         [] {
             return std::make_unique<WorkerEvent::DirectoryLoaded>(
                 std::vector<core::DirectoryEntry>{{.key = kAnnKey, .name = "安娜"}});
         },
         [](auto& f) {
             EXPECT_EQ(f.d().directory_load_state, directory_load::kLoaded);
             // The fixture starts with three entries and the event brings one of them, so a size
             // of 1 shows that the loaded list replaces the old one instead of merging with it.
             EXPECT_EQ(f.chat().session.directory_entries.size(), 1u);
         }},
        {"a failed refresh", [](auto& f) { f.d().directory_load_state = 1; },
         failed(core::OperationScope::DirectoryRefresh),
         [](auto& f) { EXPECT_EQ(f.d().directory_load_state, directory_load::kFailed); }},
        {"a received request loads the list", none,
         [] { return std::make_unique<WorkerEvent::FriendRequestReceived>(); },
         [](auto& f) {
             // The event carries no request data, so the page has to load the list. The flag stays
             // false because the worker accepted that load.
             EXPECT_EQ(f.kinds(), RequestKinds{K::LoadFriendRequests});
             EXPECT_FALSE(f.chat().features().account.connection.friend_requests_load_failed);
         }},
        {"a received request on a full queue sets the flag", [](auto& f) { f.refuse_all(); },
         [] { return std::make_unique<WorkerEvent::FriendRequestReceived>(); },
         [](auto& f) {
             EXPECT_TRUE(f.chat().features().account.connection.friend_requests_load_failed);
         }},
        {"a changed directory loads it, then the requests", none,
         [] { return std::make_unique<WorkerEvent::DirectoryChanged>(); },
         [](auto& f) {
             // Only two loads, and in this order. Unlike a reload by the user, the change does not
             // ask for the blacklist.
             EXPECT_EQ(f.kinds(), (RequestKinds{K::RefreshDirectory, K::LoadFriendRequests}));
         }},
        {"a refused second load of a changed directory sets the flag",
         [](auto& f) { f.worker().script.refused_kinds = {K::LoadFriendRequests}; },
         [] { return std::make_unique<WorkerEvent::DirectoryChanged>(); },
         [](auto& f) {
             // The directory refresh is accepted here and only the second load fails, so the flag
             // must follow that load's own result.
             EXPECT_TRUE(f.chat().features().account.connection.friend_requests_load_failed);
         }},
        {"a deleted friend clears the removal flag",
         [](auto& f) { f.d().friend_removal_busy = true; },
         [] { return std::make_unique<WorkerEvent::FriendDeleted>(kAnnKey); },
         [](auto& f) { EXPECT_FALSE(f.d().friend_removal_busy); }},
        {"a failed removal clears the removal flag",
         [](auto& f) { f.d().friend_removal_busy = true; },
         failed(core::OperationScope::RemoveFriend),
         [](auto& f) { EXPECT_FALSE(f.d().friend_removal_busy); }},
        {"a saved remark clears the saving flag", [](auto& f) { f.d().remark_saving = true; },
         [] {
             return std::make_unique<WorkerEvent::FriendRemarkSaved>(
                 core::DirectoryEntry{.key = kAnnKey, .name = "安娜"});
         },
         [](auto& f) { EXPECT_FALSE(f.d().remark_saving); }},
        {"a failed remark clears the saving flag", [](auto& f) { f.d().remark_saving = true; },
         failed(core::OperationScope::FriendRemark),
         [](auto& f) { EXPECT_FALSE(f.d().remark_saving); }},
        {"a failed request list shows its text", none, failed(core::OperationScope::FriendInvites),
         [](auto& f) { EXPECT_EQ(f.d().friend_request_error, "坏了"); }},
        {"a loaded request list clears the text", [](auto& f) { f.d().friend_request_error = "x"; },
         [] {
             return std::make_unique<WorkerEvent::FriendRequestsLoaded>(
                 std::vector<core::FriendRequest>{});
         },
         [](auto& f) { EXPECT_FALSE(f.d().friend_request_error); }},
        {"an answer's error reaches the page", none,
         [] {
             // The event holds either a number or an error text, and this builds the second. No
             // answer for u-ann was pending, so the text must reach the page without one.
             return std::make_unique<WorkerEvent::FriendRequestAnswered>(
                 "u-ann", expected<std::int64_t, std::string>(unexpected(std::string("已过期"))));
         },
         [](auto& f) { EXPECT_EQ(f.d().friend_request_error, "已过期"); }},
        {"a created group leaves its page and its name",
         [](auto& f) {
             // Both values are set away from their defaults, so the check can show that the event
             // resets the page as well as the typed name.
             f.d().directory_page = directory_pages::kCreateGroup;
             f.d().group_name_input()->setText("新群");
         },
         [] {
             return std::make_unique<WorkerEvent::GroupCreated>(
                 core::DirectoryEntry{.key = kTeamKey, .name = "新群"});
         },
         [](auto& f) {
             EXPECT_EQ(f.d().directory_page, directory_pages::kContacts);
             EXPECT_TRUE(f.d().group_name_input()->text().isEmpty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DirectoryFixture f;
        c.before(f);
        // The event is made only now, after before has prepared the window, and is then handed to
        // the fixture.
        f.apply(c.event());
        c.check(f);
    }
}

TEST(DirectoryFeatureTest, ARowClickOpensTheChatOrTogglesThePick) {
    {
        DirectoryFixture f;
        // Starts on the contacts, the view that a narrow window has to leave once a chat opens.
        f.chat().features().workspace.nav_view = 1;
        f.d().activate_directory_entry(kAnnKey, directory_pages::kContacts, false, 540);
        // The same click again must find the row that the first one made and not add a second.
        f.d().activate_directory_entry(kAnnKey, directory_pages::kContacts, false, 540);
        const auto& rows = f.chat().session.conversation_rows;
        // One row from signing in and one for u-ann, placed after it. Its title comes from the
        // directory entry, as no message has arrived to name it.
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].key, kAnnKey);
        EXPECT_EQ(rows[1].title, "安娜");
        EXPECT_EQ(rows[1].unread, 0u);
        EXPECT_EQ(f.chat().session.open_conversation, kAnnKey);
        EXPECT_EQ(f.chat().features().workspace.nav_view, 1) << "540 px keeps the contacts";
        // The last argument is the width, and the limit is strict: 540 still keeps the contacts
        // beside the chat, while 539 switches to the chats.
        f.d().activate_directory_entry(kBenKey, directory_pages::kContacts, false, 539);
        EXPECT_EQ(f.chat().session.open_conversation, kBenKey);
        EXPECT_EQ(f.chat().features().workspace.nav_view, 0) << "539 px shows the chats";
    }
    {
        DirectoryFixture f;
        // On the group page a click on a person picks instead of opening a chat. The pick is a
        // toggle on the bare id, so the second click takes it out again.
        f.d().activate_directory_entry(kAnnKey, directory_pages::kCreateGroup, false, 800);
        EXPECT_EQ(f.d().new_group_selection, (std::set<std::string>{"u-ann"}));
        f.d().activate_directory_entry(kAnnKey, directory_pages::kCreateGroup, false, 800);
        EXPECT_TRUE(f.d().new_group_selection.empty());
        // A group in the picker opens its chat; a click that ends a selection does nothing.
        f.d().activate_directory_entry(kTeamKey, directory_pages::kCreateGroup, false, 800);
        EXPECT_EQ(f.chat().session.open_conversation, kTeamKey);
        // The true marks a click that ended a text selection. The open chat stays the same, and
        // the rows stay at two, the peer and the team, so no row was made for u-ben either.
        f.d().activate_directory_entry(kBenKey, directory_pages::kContacts, true, 800);
        EXPECT_EQ(f.chat().session.open_conversation, kTeamKey);
        EXPECT_EQ(f.chat().session.conversation_rows.size(), 2u);
    }
}

}  // namespace
}  // namespace mirvok::window

// The directory, friend request and group requests through a whole worker: the handle, the real
// dispatch loop restored from a saved record against the scripted service over HTTPS, the
// account's cache file, and a real-time body that keeps its command queue for the test.
//
// Every request is followed by a barrier request (a QR code load for a group the service does not
// know), so a request's events are exactly those that arrive before the barrier's answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "mirvok-core/cache/avatars.hpp"
#include "mirvok-core/cache/protected_column.hpp"
#include "mirvok-core/cache/statement.hpp"
#include "mirvok-core/synced_cache/conversations.hpp"
#include "worker_e2e_support.hpp"

namespace mirvok::core::dispatch_test {
namespace {

using K = WorkerEventKind;
using R = WorkerRequest;
using E = WorkerEvent;

// Kind 2 is a group and kind 1 a person throughout these tests. No test may script a QR code
// answer for this id: `settle()` waits for the failure event, so a successful load would leave it
// waiting until it gives up.
const ConversationKey kBarrier{"barrier", 2};
const ConversationKey kFriend{"f1", 1};

// Entries keep the order they arrive in, so an expected string such as `m2=二,u1=我` also pins the
// worker's ordering. An empty list gives an empty string, which leaves a trailing space after the
// event name.
std::string keys(const std::vector<DirectoryEntry>& entries) {
    std::string out;
    for (const auto& entry : entries) {
        out += (out.empty() ? "" : ",") + entry.key.channel_id + "=" + entry.name;
    }
    return out;
}

// Some events carry success and failure in one type. The `! ` mark keeps the two apart in a line:
// status 2 shows as `FriendRequestAnswered p 2`, an error as `FriendRequestAnswered p ! 拒绝失败`.
template <class T, class Show>
std::string result_of(const expected<T, std::string>& result, Show show) {
    return result ? show(*result) : "! " + result.error();
}

// One line per event, with the fields these requests decide.
std::string describe(const WorkerEvent& event) {
    const std::string name(kind_name(event.kind()));
    // The scope is part of the line because many requests share this event; it is what tells a
    // failed blacklist load from a failed directory refresh when the message text is the same.
    if (const auto* e = as<E::OperationFailed>(event)) {
        return name + " " + std::string(label(e->scope)) + " " + e->message;
    }
    if (const auto* e = as<E::DirectoryLoaded>(event)) {
        return name + " " + keys(e->entries);
    }
    if (const auto* e = as<E::PresenceLoaded>(event)) {
        std::vector<std::string> uids;
        for (const auto& [uid, presence] : e->presence) {
            uids.push_back(uid + (presence.online ? "+" : "-"));
        }
        // Sorted so that the line does not depend on the iteration order of the presence
        // container. Online users end in `+` and the others in `-`, as in `f100+`.
        std::sort(uids.begin(), uids.end());
        std::string out = name;
        for (const auto& uid : uids) {
            out += " " + uid;
        }
        return out;
    }
    if (const auto* e = as<E::AvatarLoaded>(event)) {
        return name + " " + e->subject.channel_id + " " + e->version;
    }
    if (const auto* e = as<E::UserSearchResult>(event)) {
        return name + " " + (e->user ? e->user->uid + "/" + e->user->name : "none");
    }
    if (const auto* e = as<E::ContactCardLoaded>(event)) {
        return name + " " + e->user_id + " " +
               result_of(e->card, [](const FriendCandidate& c) { return c.uid + "/" + c.name; });
    }
    if (const auto* e = as<E::FriendRequestSent>(event)) {
        return name + " " + e->user_id;
    }
    if (const auto* e = as<E::FriendRequestFailed>(event)) {
        return name + " " + e->user_id + " " + e->text;
    }
    if (const auto* e = as<E::FriendDeleted>(event)) {
        return name + " " + e->contact.channel_id;
    }
    if (const auto* e = as<E::BlacklistLoaded>(event)) {
        return name + " " + keys(e->blocked);
    }
    if (const auto* e = as<E::FriendRemarkSaved>(event)) {
        return name + " " + e->entry.key.channel_id + "=" + e->entry.name;
    }
    if (const auto* e = as<E::FriendRequestsLoaded>(event)) {
        std::string out = name;
        for (const auto& request : e->requests) {
            out += " " + request.to_uid + ":" + std::to_string(request.status);
        }
        return out;
    }
    if (const auto* e = as<E::FriendRequestAnswered>(event)) {
        return name + " " + e->user_id + " " +
               result_of(e->status, [](std::int64_t s) { return std::to_string(s); });
    }
    if (const auto* e = as<E::GroupMembersLoaded>(event)) {
        return name + " " + e->group.channel_id + " " + keys(e->members);
    }
    if (const auto* e = as<E::GroupMembersLoadFailed>(event)) {
        return name + " " + e->group.channel_id + " " + e->text;
    }
    if (const auto* e = as<E::GroupMemberActionFailed>(event)) {
        return name + " " + e->group.channel_id + " " + e->text;
    }
    if (const auto* e = as<E::GroupMembersRefreshFailed>(event)) {
        return name + " " + e->group.channel_id + " " + e->text;
    }
    if (const auto* e = as<E::GroupTitleLoaded>(event)) {
        return name + " " + e->group.channel_id + " " + e->name;
    }
    if (const auto* e = as<E::GroupProfileLoaded>(event)) {
        return name + " " + e->group.channel_id + " " + e->settings.notice + " role " +
               std::to_string(e->settings.role);
    }
    if (const auto* e = as<E::GroupProfileLoadFailed>(event)) {
        return name + " " + e->group.channel_id + " " + e->text;
    }
    if (const auto* e = as<E::GroupActionDone>(event)) {
        return name + " " + e->group.channel_id + " " + e->settings.notice;
    }
    if (const auto* e = as<E::SavedGroupsLoaded>(event)) {
        return name + " " + keys(e->groups);
    }
    // The clean-up error is appended only when there is one, so `GroupLeft g1 3 0` also asserts
    // that the clean-up reported nothing, while `GroupLeft g1 4 1 清理失败` shows action 4, value 1
    // and the service's text.
    if (const auto* e = as<E::GroupLeft>(event)) {
        return name + " " + e->group.channel_id + " " + std::to_string(e->action) + " " +
               std::to_string(e->value) + (e->cleanup_error ? " " + *e->cleanup_error : "");
    }
    if (const auto* e = as<E::GroupQrCodeLoaded>(event)) {
        return name + " " + e->group.channel_id + " " + e->qr_text + " " + e->expiry;
    }
    if (const auto* e = as<E::GroupQrCodeFailed>(event)) {
        return name + " " + e->group.channel_id + " " + e->text;
    }
    if (const auto* e = as<E::GroupInviteAccepted>(event)) {
        return name + " " + e->group.channel_id + " " + e->invite_no;
    }
    if (const auto* e = as<E::GroupInviteLoaded>(event)) {
        return name + " " + e->group.channel_id + " " + e->invite_no + " " + e->invite.inviter_name;
    }
    if (const auto* e = as<E::GroupInviteFailed>(event)) {
        return name + " " + e->group.channel_id + " " + e->invite_no + " " + e->text;
    }
    if (const auto* e = as<E::GroupCreated>(event)) {
        return name + " " + e->group.key.channel_id + "=" + e->group.name;
    }
    if (const auto* e = as<E::GroupRenamed>(event)) {
        return name + " " + e->group.channel_id + " " + e->name;
    }
    if (const auto* e = as<E::GroupNoticeUpdated>(event)) {
        return name + " " + e->group.channel_id + " " +
               result_of(e->notice, [](const std::string& text) { return text; });
    }
    if (const auto* e = as<E::GroupInviteSubmitted>(event)) {
        return name + " " + e->group.channel_id + (e->approval ? " approval" : " added");
    }
    // An event without a branch above still yields its kind name. It therefore stays in the
    // compared list, and an unexpected event makes the comparison fail instead of going unnoticed.
    // `SessionExpired` is shown this way.
    return name;
}

// Order and number of events are kept, so comparing the result with a `Lines` value checks the
// sequence, the absence of extra events and the contents at once.
std::vector<std::string> describe(const std::vector<EventPtr>& events) {
    std::vector<std::string> out;
    for (const auto& event : events) {
        out.push_back(describe(*event));
    }
    return out;
}

// "<method> <target> <body>", the token header checked.
std::string shown(const RecordedRequest& request) {
    // `EXPECT_EQ` and not `ASSERT_EQ`, since gtest's fatal assertions need a function that returns
    // void. The check runs as a side effect, so a test gets it only for requests it passes through
    // here or through `sent_to()`; merely counting `requests_to()` skips it.
    EXPECT_EQ(header(request, "token"), "pcs_t1") << request.target;
    return request.method + " " + request.target + (request.body.empty() ? "" : " " + request.body);
}

// Builds a friend list reply whose ids start at f100 and whose versions start at 1. Only the first
// friend is online. A count of 1 gives one entry with uid f100, name N0, online 1 and version 1; a
// count of 30 ends with f129, name N29, version 30. A count of 0 gives an empty array.
std::string friends_page(int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        const std::string uid = "f" + std::to_string(100 + i);
        out += std::string(i ? "," : "") + R"({"uid":")" + uid + R"(","name":"N)" +
               std::to_string(i) + R"(","online":)" + (i == 0 ? "1" : "0") + R"(,"version":)" +
               std::to_string(i + 1) + "}";
    }
    return out + "]";
}

// Adds to the worker fixture a default account state on the service, a real-time body the test can
// inspect, and direct access to the account's cache file. A typical test scripts answers, restores
// the worker, calls `serve_new()` for each request and compares the lines, then checks what was
// sent and what the cache holds.
class DirectoryGroupsEndToEnd : public WorkerEndToEnd {
  protected:
    // These answers are in place before any worker starts. A test replaces one by calling
    // `answer()` again for the same method and path, before the restore or between two requests;
    // the newest answer then stands for each later request. The account is u1, with role 1 in g1,
    // and m2 is the only other member.
    DirectoryGroupsEndToEnd() {
        answer("GET", "friend/sync", 200, friends_page(1));
        answer("GET", "group/my", 200, R"([{"group_no":"g1","name":"一群"}])");
        answer("GET", "groups/g1", 200, R"({"name":"一群","notice":"公告","role":1,"status":1})");
        answer("GET", "groups/g1/membersync", 200,
               R"([{"uid":"u1","name":"我","role":1,"version":1},)"
               R"({"uid":"m2","name":"二","version":2}])");
        answer("GET", "friend/apply", 200,
               R"([{"to_uid":"p","to_name":"P","token":"tok-p","status":0}])");
    }

    // The worker restored with the held real-time body; the restore's events.
    std::vector<EventPtr> restore_held() {
        // Must run before the first `serve()`. It ends in `settle()`, so events caused by the
        // restore are returned here and do not turn up in front of the first request's own events.
        // Most tests ignore the result; the closed cache test reads its failure from it.
        WorkerBodies bodies;
        bodies.realtime = realtime_.body();
        restore(std::move(bodies), /*wait_online=*/false);
        return settle();
    }
    // The worker without a saved record: nobody signs in.
    void start_signed_out() {
        // The final `settle()` is called for its effect on `seen_`: it drops `SignInRequired` so
        // that the first case compares only its own answer. A failed `ASSERT_TRUE` in here leaves
        // only this helper, and the calling test goes on.
        WorkerBodies bodies;
        bodies.realtime = realtime_.body();
        start_worker(std::move(bodies));
        ASSERT_TRUE(wait_for_kind(K::SignInRequired));
        settle();
    }

    // Everything that arrived before the barrier's answer; `seen_` starts empty again.
    std::vector<EventPtr> settle() {
        // The barrier works because the worker answers requests in the order they were submitted.
        // It needs a running loop but no session: signed out, the same request fails with the
        // sign-in text, which is the same event kind. After something that ends the loop it is
        // never answered, so such tests wait for `SessionExpired` themselves.
        EXPECT_TRUE(submit_new<R::LoadGroupQrCode>(kBarrier));
        const bool served = wait_for([](const WorkerEvent& event) {
            const auto* failed = as<E::GroupQrCodeFailed>(event);
            // The group is compared as well as the kind, because a test may load QR codes of its
            // own. The id test at the end submits several that are meant to fail, and none of
            // those may be taken for the barrier.
            return failed && failed->group == kBarrier;
        });
        EXPECT_TRUE(served) << "the barrier was not served";
        // A moved-from vector is only guaranteed to be in some valid state, so it is cleared
        // explicitly before the next request adds to it.
        std::vector<EventPtr> events = std::move(seen_);
        seen_.clear();
        // The wait stops at the matching event, so the barrier's answer is the last element and
        // `pop_back()` removes exactly that. When the barrier was not served there is nothing to
        // remove, and the events are returned whole for the failure output.
        if (served) {
            events.pop_back();
        }
        return events;
    }
    // One request, one barrier, and the lines in between. Use it only where the loop survives the
    // request and where nothing must be inspected before the barrier has passed; otherwise submit
    // and wait by hand.
    std::vector<std::string> serve(RequestPtr request) {
        EXPECT_TRUE(submit(std::move(request)));
        return describe(settle());
    }
    template <class T, class... Args>
    std::vector<std::string> serve_new(Args&&... args) {
        return serve(std::make_unique<T>(std::forward<Args>(args)...));
    }

    // Lists requests recorded since the worker's test service started, not since the last call, so
    // repeated requests add up within a test. The path is matched whole and without the query:
    // `groups/g1` does not bring in `groups/g1/setting`, while `friend/apply` does find the reads
    // that carry page parameters.
    std::vector<std::string> sent_to(const std::string& method, const std::string& path) const {
        std::vector<std::string> out;
        for (const auto& request : requests_to(method, path)) {
            out.push_back(shown(request));
        }
        return out;
    }

    // The account's cache as the worker files it.
    cache::CacheDb account_cache() { return open(line(), "u1"); }
    // Writes a row the way the worker's own cache holds it, with title and preview protected and
    // the ids in the clear. Storing the bare title would not match what `load_conversations()`
    // expects to read back. Server and account must be the pair `account_cache()` opens, or the
    // worker would look past the row.
    void add_conversation_row(const ConversationKey& key, const std::string& title) {
        cache::CacheDb cache = account_cache();
        auto protected_title = cache::protect_text(title);
        auto preview = cache::protect_text("");
        auto st = cache::prepare(
            cache.connection,
            "INSERT INTO conversation_v1 (server,account,channel,kind,title,preview,unread,"
            "position,pinned,muted) VALUES (?1,'u1',?2,?3,?4,?5,0,0,0,0)");
        // All three results are checked before the next line dereferences them; an error in any of
        // them ends the helper here.
        ASSERT_TRUE(st && protected_title && preview);
        ASSERT_TRUE(st->execute({line(), key.channel_id, key.kind, *protected_title, *preview}));
    }
    // No value means that the conversation has no row. A failed read also returns no value, but
    // the expectation on `rows` has failed the test by then, so the two cannot be confused.
    std::optional<std::string> cached_title(const ConversationKey& key) {
        cache::CacheDb cache = account_cache();
        auto rows = cache::load_conversations(cache);
        EXPECT_TRUE(rows);
        // The conditional yields a vector by value, and the range-for keeps that temporary alive
        // for the whole loop. A failed read thus iterates over an empty list instead of
        // dereferencing an error.
        for (const auto& row : rows ? *rows : std::vector<ConversationSummary>{}) {
            if (row.key == key) {
                return row.title;
            }
        }
        return std::nullopt;
    }
    // The version is derived from the id, so f100 is stored with `v-f100` and the expected line
    // `AvatarLoaded f100 v-f100` can be built without a table. The image bytes themselves are not
    // compared by these tests.
    void add_avatar(const ConversationKey& key) {
        cache::CacheDb cache = account_cache();
        const std::uint8_t png[] = {0x89, 'P', 'N', 'G'};
        ASSERT_TRUE(cache::store_avatar(cache, key, "v-" + key.channel_id, png));
    }
    bool avatar_cached(const ConversationKey& key) {
        cache::CacheDb cache = account_cache();
        auto avatar = cache::load_avatar(cache, key);
        EXPECT_TRUE(avatar);
        // Two layers are tested: the outer result says whether the read worked, the inner optional
        // whether an avatar is stored. Testing only the outer one would report every successful
        // read as a cached avatar.
        return avatar && avatar->has_value();
    }
    bool recorded_disbanded(const ConversationKey& key) {
        cache::CacheDb cache = account_cache();
        auto groups = cache::list_disbanded_groups(cache);
        EXPECT_TRUE(groups);
        return groups && groups->contains(key);
    }

    // The commands the worker sent to the real-time loop that end a group.
    std::vector<std::string> group_end_commands() {
        // `take()` empties the queue, so each call reports only the commands queued since the
        // previous one. Commands of other kinds are taken as well and dropped without a line; a
        // test that cares about those must call `take()` itself.
        std::vector<std::string> out;
        for (const auto& command : realtime_.take()) {
            if (const auto* d = std::get_if<RealtimeCommand::GroupDisbanded>(&command.value)) {
                out.push_back("GroupDisbanded " + d->conversation.channel_id);
            } else if (const auto* l = std::get_if<RealtimeCommand::GroupLeft>(&command.value)) {
                out.push_back("GroupLeft " + l->conversation.channel_id);
            }
        }
        return out;
    }

    // Both start helpers hand its body to the worker. Afterwards the test uses it from the other
    // side, taking the commands the worker queued or closing the queue to see how the worker
    // reports that.
    HeldRealtime realtime_;
};

using Lines = std::vector<std::string>;

// Signed out, each request must still get exactly one answer, on the event its caller listens to.
// Requests with a failure event of their own use it, the others use `OperationFailed` with their
// scope. `ChangeGroupMembers` shows both: removing answers with `GroupMemberActionFailed`,
// inviting with `OperationFailed group_invite_submit`.
TEST_F(DirectoryGroupsEndToEnd, SignedOutEveryRequestAnswersSignInFirstOnItsOwnRoad) {
    start_signed_out();
    const FriendRequest pending{"p", "P", "", "tok-p", 0};
    struct Case {
        RequestPtr request;
        const char* event;
    } cases[] = {
        {std::make_unique<R::RefreshDirectory>(), "OperationFailed directory_refresh 请先登录"},
        {std::make_unique<R::SearchUser>("k"), "OperationFailed directory 请先登录"},
        {std::make_unique<R::LoadContactCard>("c1"), "ContactCardLoaded c1 ! 请先登录"},
        {std::make_unique<R::ApplyFriend>(FriendCandidate{"a1", "A", "v"}, "hi"),
         "FriendRequestFailed a1 请先登录"},
        {std::make_unique<R::DeleteFriend>(kFriend), "OperationFailed remove_friend 请先登录"},
        {std::make_unique<R::LoadBlacklist>(), "OperationFailed blacklist 请先登录"},
        {std::make_unique<R::SetUserBlacklisted>(true, kFriend),
         "OperationFailed blacklist 请先登录"},
        {std::make_unique<R::SetFriendRemark>(kFriend, "r"),
         "OperationFailed friend_remark 请先登录"},
        {std::make_unique<R::LoadFriendRequests>(), "OperationFailed friend_invites 请先登录"},
        {std::make_unique<R::AnswerFriendRequest>(true, pending),
         "FriendRequestAnswered p ! 请先登录"},
        {std::make_unique<R::DeleteFriendRequest>("p"), "OperationFailed friend_invites 请先登录"},
        {std::make_unique<R::LoadGroupMembers>(kGroup), "GroupMembersLoadFailed g1 请先登录"},
        {std::make_unique<R::LoadGroupName>(kGroup), "OperationFailed group_name 请先登录"},
        {std::make_unique<R::LoadGroupProfile>(kGroup), "GroupProfileLoadFailed g1 请先登录"},
        {std::make_unique<R::GroupAction>(3, 0, kGroup), "OperationFailed group_manage 请先登录"},
        {std::make_unique<R::ManageGroupMember>(0, 1, kGroup, "m2"),
         "GroupMemberActionFailed g1 请先登录"},
        {std::make_unique<R::AcceptGroupInvite>(kGroup, "inv-1"),
         "GroupInviteFailed g1 inv-1 请先登录"},
        {std::make_unique<R::LoadGroupInvite>(kGroup, "inv-1"),
         "GroupInviteFailed g1 inv-1 请先登录"},
        {std::make_unique<R::CreateGroup>("新群", std::vector<std::string>{"m2"}),
         "OperationFailed directory 请先登录"},
        {std::make_unique<R::RenameGroup>(kGroup, "新名"), "OperationFailed directory 请先登录"},
        {std::make_unique<R::UpdateGroupNotice>(kGroup, "n"), "GroupNoticeUpdated g1 ! 请先登录"},
        {std::make_unique<R::ChangeGroupManager>(1, kGroup, "m2"),
         "GroupMemberActionFailed g1 请先登录"},
        {std::make_unique<R::ChangeGroupMembers>(true, kGroup, std::vector<std::string>{"m2"}),
         "GroupMemberActionFailed g1 请先登录"},
        {std::make_unique<R::ChangeGroupMembers>(false, kGroup, std::vector<std::string>{"m2"}),
         "OperationFailed group_invite_submit 请先登录"},
    };
    for (Case& c : cases) {
        // Read before the request is moved into `serve()`; afterwards the pointer is null and the
        // failure message could not name the case.
        const auto kind = c.request->kind();
        EXPECT_EQ(serve(std::move(c.request)), Lines{c.event}) << kind_name(kind);
    }
    // The refusal happens inside the worker. Neither the service nor the real-time loop may hear
    // of any of these requests, the barriers included.
    EXPECT_TRUE(service_.requests(RestOrigin::Api).empty());
    EXPECT_TRUE(realtime_.take().empty());
}

TEST_F(DirectoryGroupsEndToEnd, RefreshPostsPresenceThenTheFirst24CachedAvatarsThenTheDirectory) {
    // Thirty friends against a limit of 24 leave six over the edge, so the test sees both sides of
    // the cut. The answer must replace the one-friend default before the refresh reads it.
    answer("GET", "friend/sync", 200, friends_page(30));
    restore_held();
    for (int i = 0; i < 30; ++i) {
        // Every friend gets a cached avatar, so a missing `AvatarLoaded` line can only come from
        // the limit and not from a gap in the cache.
        add_avatar({"f" + std::to_string(100 + i), 1});
    }
    // Only the first friend reports a presence.
    Lines wanted{"PresenceLoaded f100+"};
    std::string directory = "DirectoryLoaded ";
    for (int i = 0; i < 30; ++i) {
        const std::string uid = "f" + std::to_string(100 + i);
        // Indexes 0 to 23 expect an avatar event, that is f100 to f123. The friends f124 to f129
        // appear only in the directory line.
        if (i < 24) {
            wanted.push_back("AvatarLoaded " + uid + " v-" + uid);
        }
        // Each friend adds a trailing comma, which the group appended after the loop completes:
        // `...,f129=N29,g1=一群`. Friends therefore come before groups in the one `DirectoryLoaded`
        // event.
        directory += uid + "=N" + std::to_string(i) + ",";
    }
    wanted.push_back(directory + "g1=一群");
    EXPECT_EQ(serve_new<R::RefreshDirectory>(), wanted);
    EXPECT_EQ(sent_to("GET", "friend/sync"),
              Lines{"GET /v1/friend/sync?version=0&api_version=1&limit=1000"});
    EXPECT_EQ(sent_to("GET", "group/my"), Lines{"GET /v1/group/my"});

    // A failed read gives its text under the refresh's scope and nothing else.
    answer("GET", "group/my", 500, R"({"msg":"群列表暂不可用"})");
    // The friend list still answers 200 here. That no presence or avatar line appears shows that
    // the refresh posts nothing until the group list has been read too.
    EXPECT_EQ(serve_new<R::RefreshDirectory>(),
              Lines{"OperationFailed directory_refresh 群列表暂不可用"});
}

// The answers are changed between requests to take one endpoint through success and failure. The
// counts at the end then prove that a failed attempt was really sent, and that the follow-up reads
// took place.
TEST_F(DirectoryGroupsEndToEnd, FriendsBlacklistAndRequestsSendTheirRequestsAndReadBack) {
    answer("GET", "user/search", 200,
           R"({"exist":1,"data":{"uid":"s1","name":"搜","vercode":"v"}})");
    answer("GET", "users/c1", 200, R"({"uid":"c1","name":"卡","vercode":"vc"})");
    answer("POST", "friend/apply", 400, R"({"msg":"对方已是好友"})");
    answer("DELETE", "friends/f1", 200, "{}");
    answer("POST", "user/blacklist/f1", 200, "{}");
    // Set to fail from the start, so that the block itself succeeds with 200 and the list read
    // behind it does not. The answer is replaced later, before `LoadBlacklist`.
    answer("GET", "user/blacklists", 500, R"({"msg":"黑名单暂不可用"})");
    answer("DELETE", "friend/apply/p", 200, "{}");
    restore_held();

    EXPECT_EQ(serve_new<R::SearchUser>("搜 索"), Lines{"UserSearchResult s1/搜"});
    // `exist` decides between a user and none. A search without a match is an ordinary
    // `UserSearchResult` and not a failure.
    answer("GET", "user/search", 200, R"({"exist":0})");
    EXPECT_EQ(serve_new<R::SearchUser>("nobody"), Lines{"UserSearchResult none"});
    EXPECT_EQ(serve_new<R::LoadContactCard>("c1"), Lines{"ContactCardLoaded c1 c1/卡"});
    EXPECT_EQ(serve_new<R::ApplyFriend>(FriendCandidate{"a1", "A", "v1"}, "你好"),
              Lines{"FriendRequestFailed a1 对方已是好友"});
    answer("POST", "friend/apply", 200, "{}");
    EXPECT_EQ(serve_new<R::ApplyFriend>(FriendCandidate{"a1", "A", "v1"}, "你好"),
              Lines{"FriendRequestSent a1"});
    EXPECT_EQ(serve_new<R::DeleteFriend>(kFriend), Lines{"FriendDeleted f1"});
    // The user is blocked on the service; only the read back failed.
    EXPECT_EQ(serve_new<R::SetUserBlacklisted>(true, kFriend),
              Lines{"OperationFailed blacklist 黑名单暂不可用"});
    answer("GET", "user/blacklists", 200, R"([{"uid":"f1","name":"友"}])");
    EXPECT_EQ(serve_new<R::LoadBlacklist>(), Lines{"BlacklistLoaded f1=友"});
    // The scripted service goes on listing p after the deletion, and the event shows it as `p:0`.
    // The line thus proves that the worker reports the list it read back and does not merely
    // strike the entry from its own copy.
    EXPECT_EQ(serve_new<R::DeleteFriendRequest>("p"), Lines{"FriendRequestsLoaded p:0"});
    // Valid JSON of the wrong shape: the list is expected as a bare array, and an object around it
    // must be reported as a format error rather than read as an empty list.
    answer("GET", "friend/apply", 200, R"({"list":[]})");
    EXPECT_EQ(serve_new<R::LoadFriendRequests>(),
              Lines{"OperationFailed friend_invites 好友申请响应格式错误"});

    // The keyword `搜 索` checks the query encoding: each character becomes its three UTF-8 bytes in
    // percent form, and the space becomes `+`.
    EXPECT_EQ(sent_to("GET", "user/search"),
              (Lines{"GET /v1/user/search?keyword=%E6%90%9C+%E7%B4%A2",
                     "GET /v1/user/search?keyword=nobody"}));
    EXPECT_EQ(sent_to("GET", "users/c1"), Lines{"GET /v1/users/c1"});
    EXPECT_EQ(sent_to("POST", "friend/apply"),
              Lines(2, R"(POST /v1/friend/apply {"to_uid":"a1","vercode":"v1","remark":"你好"})"));
    EXPECT_EQ(sent_to("DELETE", "friends/f1"), Lines{"DELETE /v1/friends/f1 {}"});
    EXPECT_EQ(sent_to("POST", "user/blacklist/f1"), Lines{"POST /v1/user/blacklist/f1 {}"});
    // Two reads, one made by the block to read the list back and one by `LoadBlacklist`.
    EXPECT_EQ(sent_to("GET", "user/blacklists"), Lines(2, "GET /v1/user/blacklists"));
    EXPECT_EQ(sent_to("DELETE", "friend/apply/p"), Lines{"DELETE /v1/friend/apply/p {}"});
    EXPECT_EQ(sent_to("GET", "friend/apply"),
              Lines(2, "GET /v1/friend/apply?page_index=1&page_size=999"));
}

TEST_F(DirectoryGroupsEndToEnd, ARemarkBecomesTheCachedTitleAndACacheFailureDoesNotFailIt) {
    answer("PUT", "friend/remark", 200, "{}");
    // The entry carries both a name and a remark. The event and the cached title must show the
    // remark, `老友`, and not the name `友`.
    answer("GET", "friend/sync", 200, R"([{"uid":"f1","name":"友","remark":"老友","version":1}])");
    restore_held();
    // The row starts with the plain name, so the title found after the request can only have come
    // from the worker's update.
    add_conversation_row(kFriend, "友");
    EXPECT_EQ(serve_new<R::SetFriendRemark>(kFriend, "老友"), Lines{"FriendRemarkSaved f1=老友"});
    EXPECT_EQ(cached_title(kFriend), "老友");
    EXPECT_EQ(sent_to("PUT", "friend/remark"),
              Lines{R"(PUT /v1/friend/remark {"uid":"f1","remark":"老友"})"});

    // The write is refused by a trigger rather than a dropped table: the session's threads open
    // their own connections when they start, whenever that is, and each open creates the tables
    // the file lacks, so a dropped table could be back before the write.
    {
        // The inner block closes the test's own connection before the request is served.
        // `RAISE(ABORT, ...)` makes SQLite undo the update and return the given text, which is how
        // the test recognises its own refusal in the worker's message.
        cache::CacheDb cache = account_cache();
        run(cache.connection,
            "CREATE TRIGGER refuse_title BEFORE UPDATE ON conversation_v1 BEGIN "
            "SELECT RAISE(ABORT, 'the title is refused'); END");
    }
    const Lines answered = serve_new<R::SetFriendRemark>(kFriend, "老友");
    // The size is asserted before the elements are indexed. The cache failure comes first and the
    // saved event still follows, because the service has already accepted the remark.
    ASSERT_EQ(answered.size(), 2u) << ::testing::PrintToString(answered);
    EXPECT_EQ(answered[0], "OperationFailed cache 无法写入本地缓存：the title is refused");
    EXPECT_EQ(answered[1], "FriendRemarkSaved f1=老友");
}

// When the service fails an answer, it may have recorded it all the same. The worker then reads
// the request list and trusts what it says about this user. The table runs accepting and refusing
// against lists that confirm the answer, contradict it or cannot be read, all on one worker.
TEST_F(DirectoryGroupsEndToEnd, AnsweringAFriendRequestChecksAFailedAnswerAgainstAFreshList) {
    answer("GET", "friend/sync", 200, R"([{"uid":"p","name":"P","online":1,"version":1}])");
    restore_held();
    const FriendRequest request{"p", "P", "", "tok-p", 0};
    const struct {
        const char* name;
        bool accept;
        unsigned answer_status;
        const char* list;  // the request list the service shows afterwards; null: 500
        // In a confirmed case the answered event comes first, then the directory if it was read
        // again, then the list. In an unconfirmed case the service's original text `拒绝失败` is the
        // only line, even when the list read fails as well. The entries `p ` and `P` show that the
        // uid must match exactly, without trimming or folding case.
        Lines events;
        // One read in every case: the list fetched to check a failed answer is also the one posted
        // in `FriendRequestsLoaded`, so `p:2 q:0` costs no second request.
        std::size_t list_reads;
        // Only an acceptance that took effect changes the friends, so only then is the directory
        // refreshed. A refusal leaves this at 0, whether it succeeded or not.
        std::size_t directory_reads;
    } cases[] = {
        {"accepted",
         true,
         200,
         R"([{"to_uid":"p","status":1}])",
         {"FriendRequestAnswered p 1", "PresenceLoaded p+", "DirectoryLoaded p=P,g1=一群",
          "FriendRequestsLoaded p:1"},
         1,
         1},
        {"refused",
         false,
         200,
         R"([{"to_uid":"p","status":2}])",
         {"FriendRequestAnswered p 2", "FriendRequestsLoaded p:2"},
         1,
         0},
        {"refusal failed but the service shows it refused",
         false,
         500,
         R"([{"to_uid":"p","status":2},{"to_uid":"q","status":0}])",
         {"FriendRequestAnswered p 2", "FriendRequestsLoaded p:2 q:0"},
         1,
         0},
        {"failed and still pending",
         false,
         500,
         R"([{"to_uid":"p","status":0}])",
         {"FriendRequestAnswered p ! 拒绝失败"},
         1,
         0},
        {"failed and another user refused",
         false,
         500,
         R"([{"to_uid":"p ","status":2},{"to_uid":"P","status":2}])",
         {"FriendRequestAnswered p ! 拒绝失败"},
         1,
         0},
        {"failed and no list", false, 500, nullptr, {"FriendRequestAnswered p ! 拒绝失败"}, 1, 0},
        {"acceptance failed but the service shows it accepted",
         true,
         500,
         R"([{"to_uid":"p","status":1}])",
         {"FriendRequestAnswered p 1", "PresenceLoaded p+", "DirectoryLoaded p=P,g1=一群",
          "FriendRequestsLoaded p:1"},
         1,
         1},
    };
    for (const auto& c : cases) {
        // Accepting names the request by its token in the body, refusing by the uid in the path.
        // The method differs too, so both must be chosen together.
        const std::string answer_path = c.accept ? "friend/sure" : "friend/refuse/p";
        const std::string method = c.accept ? "POST" : "PUT";
        answer(method, answer_path, c.answer_status,
               c.answer_status == 200 ? "{}" : R"({"msg":"拒绝失败"})");
        answer("GET", "friend/apply", c.list ? 200 : 500, c.list ? c.list : "{}");
        // Recorded requests add up across the cases, which share one service and one worker. The
        // counts are therefore taken before the request and only the differences are compared.
        const std::size_t answers = requests_to(method, answer_path).size();
        const std::size_t lists = requests_to("GET", "friend/apply").size();
        const std::size_t directories = requests_to("GET", "friend/sync").size();
        EXPECT_EQ(serve_new<R::AnswerFriendRequest>(c.accept, request), c.events) << c.name;
        const auto sent = requests_to(method, answer_path);
        // Must be an assertion: `sent.back()` below is undefined on an empty vector.
        ASSERT_EQ(sent.size(), answers + 1) << c.name;
        EXPECT_EQ(shown(sent.back()), c.accept ? R"(POST /v1/friend/sure {"token":"tok-p"})"
                                               : "PUT /v1/friend/refuse/p {}")
            << c.name;
        EXPECT_EQ(requests_to("GET", "friend/apply").size(), lists + c.list_reads) << c.name;
        EXPECT_EQ(requests_to("GET", "friend/sync").size(), directories + c.directory_reads)
            << c.name;
    }
}

TEST_F(DirectoryGroupsEndToEnd, AnAnswerMetByAnExpiredSessionEndsTheLoopUnanswered) {
    answer("POST", "friend/sure", 401, R"({"msg":"登录已失效"})");
    restore_held();
    // Submitted without `serve()`, because the 401 ends the loop and a barrier behind it would
    // never be answered.
    ASSERT_TRUE(submit_new<R::AnswerFriendRequest>(true, FriendRequest{"p", "P", "", "tok-p", 0}));
    ASSERT_TRUE(wait_for_kind(K::SessionExpired));
    // `seen_` is compared directly and must hold nothing else. In particular no
    // `FriendRequestAnswered` comes with the expired session's text.
    EXPECT_EQ(describe(seen_), Lines{"SessionExpired"});
    // The saved record is gone, so the next start does not restore the expired session.
    EXPECT_FALSE(std::filesystem::exists(record_path()));
    // The failed answer was checked against the list once; the loop has ended, so the next
    // request is not served.
    EXPECT_EQ(requests_to("GET", "friend/apply").size(), 1u);
    // The return value is left unchecked on purpose of the test: what counts is that no event and
    // no request follows. Silence can only be observed over a stretch of time, hence the fixed
    // wait.
    submit_new<R::LoadFriendRequests>();
    EXPECT_TRUE(events_within(300ms).empty());
    EXPECT_EQ(requests_to("GET", "friend/apply").size(), 1u);
}

TEST_F(DirectoryGroupsEndToEnd, TransportAndReplyFailuresPassTheirTextsThrough) {
    restore_held();
    // Status and body are those of a good reply, so the failure reported below can only come from
    // the dropped connection. The reply is scripted on the service directly, with the full path,
    // because `answer()` takes just a status and a body.
    RestReply dropped = reply(200, "{}");
    dropped.drop_after = 0;
    service_.script(RestOrigin::Api, "GET", std::string(kApiPath) + "user/blacklists", dropped);
    EXPECT_EQ(serve_new<R::LoadBlacklist>(),
              Lines{"OperationFailed blacklist 网络连接失败，请检查网络后重试"});
    // A 200 with an unreadable body is a failure of the reply, not of the connection, and its text
    // names the status. The member list below gets the same text but reports it through its own
    // event.
    answer("GET", "user/blacklists", 200, "not json");
    EXPECT_EQ(serve_new<R::LoadBlacklist>(),
              Lines{"OperationFailed blacklist HTTP 200：响应格式错误"});
    answer("GET", "groups/g1/membersync", 200, "{oops");
    EXPECT_EQ(serve_new<R::LoadGroupMembers>(kGroup),
              Lines{"GroupMembersLoadFailed g1 HTTP 200：响应格式错误"});
}

TEST_F(DirectoryGroupsEndToEnd, GroupLoadsAndChangesAnswerWithTheirEventsAndReads) {
    answer("GET", "groups/g1/qrcode", 200, R"({"qrcode":"https://q.example/j","expire":"7天"})");
    answer("GET", "group/invites/inv-1", 200,
           R"({"group_no":"g1","invite_no":"inv-1","inviter_name":"邀请人","status":0})");
    answer("POST", "group/create", 200, R"({"group_no":"g9"})");
    answer("PUT", "groups/g9/setting", 200, "{}");
    answer("PUT", "groups/g1", 200, "{}");
    answer("POST", "groups/g1/forbidden/1", 200, "{}");
    answer("PUT", "groups/g1/setting", 200, "{}");
    restore_held();
    // A stale title, so that each later look at the cached title shows which request last wrote
    // it: `二群` after the name load, `三群` after the rename.
    add_conversation_row(kGroup, "旧名");

    // The service lists u1 first, yet m2 comes first in the event. The order is the worker's,
    // since `keys()` does not sort.
    EXPECT_EQ(serve_new<R::LoadGroupMembers>(kGroup), Lines{"GroupMembersLoaded g1 m2=二,u1=我"});
    EXPECT_EQ(serve_new<R::LoadGroupProfile>(kGroup),
              (Lines{"GroupTitleLoaded g1 一群", "GroupProfileLoaded g1 公告 role 1"}));
    answer("GET", "groups/g1", 200, R"({"notice":"无名","role":2})");
    // The reply has no name, so no `GroupTitleLoaded` is posted and the title known so far is not
    // overwritten with an empty one.
    EXPECT_EQ(serve_new<R::LoadGroupProfile>(kGroup), Lines{"GroupProfileLoaded g1 无名 role 2"});
    answer("GET", "groups/g1", 200, R"({"name":"二群","notice":"公告","role":1})");
    EXPECT_EQ(serve_new<R::LoadGroupName>(kGroup), Lines{"GroupTitleLoaded g1 二群"});
    EXPECT_EQ(cached_title(kGroup), "二群");
    EXPECT_EQ(serve_new<R::LoadGroupQrCode>(kGroup),
              Lines{"GroupQrCodeLoaded g1 https://q.example/j 7天"});
    EXPECT_EQ(serve_new<R::LoadGroupInvite>(kGroup, "inv-1"),
              Lines{"GroupInviteLoaded g1 inv-1 邀请人"});
    EXPECT_EQ(serve_new<R::AcceptGroupInvite>(kGroup, "inv 1"),
              Lines{"GroupInviteFailed g1 inv 1 邀请编号无效"});
    // The service returns only the number g9; the name in the event is the one given in the
    // request.
    EXPECT_EQ(serve_new<R::CreateGroup>("新群", std::vector<std::string>{"m2", "m3"}),
              Lines{"GroupCreated g9=新群"});
    EXPECT_EQ(serve_new<R::RenameGroup>(kGroup, "三群"), Lines{"GroupRenamed g1 三群"});
    EXPECT_EQ(cached_title(kGroup), "三群");
    EXPECT_EQ(serve_new<R::UpdateGroupNotice>(kGroup, "新公告"),
              Lines{"GroupNoticeUpdated g1 新公告"});
    answer("PUT", "groups/g1", 500, R"({"msg":"公告保存失败"})");
    EXPECT_EQ(serve_new<R::UpdateGroupNotice>(kGroup, "新公告"),
              Lines{"GroupNoticeUpdated g1 ! 公告保存失败"});
    answer("PUT", "groups/g1", 500, R"({"msg":"改名失败"})");
    EXPECT_EQ(serve_new<R::RenameGroup>(kGroup, "四群"),
              Lines{"OperationFailed directory 改名失败"});
    // The failed rename must not touch the cache: the title is still that of the last rename the
    // service accepted.
    EXPECT_EQ(cached_title(kGroup), "三群");

    // Settings actions: the saved list is read again only after action 0.
    EXPECT_EQ(serve_new<R::GroupAction>(1, 1, kGroup), Lines{"GroupActionDone g1 公告"});
    EXPECT_EQ(serve_new<R::GroupAction>(0, 1, kGroup),
              (Lines{"SavedGroupsLoaded g1=一群", "GroupActionDone g1 公告"}));
    answer("GET", "group/my", 500, R"({"msg":"群列表暂不可用"})");
    // The setting was accepted and only the saved list could not be read. The failure goes out
    // under its own scope with a text saying that the action was submitted, and `GroupActionDone`
    // still follows.
    EXPECT_EQ(serve_new<R::GroupAction>(0, 0, kGroup),
              (Lines{"OperationFailed saved_groups 操作已提交，刷新已保存群聊失败：群列表暂不可用",
                     "GroupActionDone g1 公告"}));
    answer("GET", "groups/g1", 500, R"({"msg":"群资料暂不可用"})");
    // Here the group's own state cannot be read after the change. `GroupActionDone` carries those
    // settings, so it cannot be posted and the failure takes its place.
    EXPECT_EQ(serve_new<R::GroupAction>(2, 1, kGroup),
              Lines{"OperationFailed group_manage 操作已提交，刷新群状态失败：群资料暂不可用"});
    EXPECT_EQ(serve_new<R::LoadGroupProfile>(kGroup),
              Lines{"GroupProfileLoadFailed g1 群资料暂不可用"});
    answer("PUT", "groups/g1/setting", 403, R"({"msg":"无权操作"})");
    // A refused setting gives the service's text alone, without the words that the action was
    // submitted; that wording is kept for failures after an accepted change.
    EXPECT_EQ(serve_new<R::GroupAction>(2, 0, kGroup),
              Lines{"OperationFailed group_manage 无权操作"});

    EXPECT_EQ(sent_to("POST", "group/create"),
              Lines{R"(POST /v1/group/create {"name":"新群","members":["m2","m3"]})"});
    // Four requests, including the second notice and the second rename that were answered with
    // 500.
    EXPECT_EQ(sent_to("PUT", "groups/g1"), (Lines{R"(PUT /v1/groups/g1 {"name":"三群"})",
                                                  R"(PUT /v1/groups/g1 {"notice":"新公告"})",
                                                  R"(PUT /v1/groups/g1 {"notice":"新公告"})",
                                                  R"(PUT /v1/groups/g1 {"name":"四群"})"}));
    EXPECT_EQ(sent_to("POST", "groups/g1/forbidden/1"), Lines{"POST /v1/groups/g1/forbidden/1 {}"});
    // Action 0 writes `save` and action 2 writes `invite`, each with the request's value. Action 1
    // appears in the check above instead, with its value 1 as the last part of the path.
    EXPECT_EQ(
        sent_to("PUT", "groups/g1/setting"),
        (Lines{R"(PUT /v1/groups/g1/setting {"save":1})", R"(PUT /v1/groups/g1/setting {"save":0})",
               R"(PUT /v1/groups/g1/setting {"invite":1})",
               R"(PUT /v1/groups/g1/setting {"invite":0})"}));
    // One read for each of the two uses of action 0. Creating and renaming a group do not read the
    // list again.
    EXPECT_EQ(sent_to("GET", "group/my").size(), 2u);
    EXPECT_TRUE(group_end_commands().empty());
}

TEST_F(DirectoryGroupsEndToEnd, MemberAdministrationRefreshesTheMembersOrSaysWhatFailed) {
    answer("POST", "groups/g1/forbidden_with_member", 200, "{}");
    answer("POST", "groups/g1/managers", 200, "{}");
    answer("POST", "groups/g1/transfer/m2", 500, R"({"msg":"转让失败"})");
    restore_held();

    EXPECT_EQ(serve_new<R::ManageGroupMember>(0, 2, kGroup, "m2"),
              Lines{"GroupMembersLoaded g1 m2=二,u1=我"});
    // u1 is the signed-in user. The request is turned down by the worker itself, as the single
    // recorded POST further down confirms.
    EXPECT_EQ(serve_new<R::ManageGroupMember>(0, 2, kGroup, "u1"),
              Lines{"GroupMemberActionFailed g1 请选择其他群成员"});
    EXPECT_EQ(serve_new<R::ChangeGroupManager>(1, kGroup, "m2"),
              Lines{"GroupMembersLoaded g1 m2=二,u1=我"});
    // Kind 0 transfers the group to the member, while 1 and 2 add and remove a manager. The
    // service's reason is put behind a text that says what could not be done.
    EXPECT_EQ(serve_new<R::ChangeGroupManager>(0, kGroup, "m2"),
              Lines{"GroupMemberActionFailed g1 无法修改群成员角色：转让失败"});
    EXPECT_EQ(
        sent_to("POST", "groups/g1/forbidden_with_member"),
        Lines{
            R"(POST /v1/groups/g1/forbidden_with_member {"member_uid":"m2","action":1,"key":2})"});
    EXPECT_EQ(sent_to("POST", "groups/g1/managers"),
              Lines{R"(POST /v1/groups/g1/managers ["m2"])"});

    // The change went through, only the member list cannot be read again.
    answer("POST", "groups/g1/members_delete", 200, "{}");
    answer("POST", "groups/g1/blacklist/add", 200, "{}");
    answer("DELETE", "groups/g1/managers", 200, "{}");
    // The reads made so far are counted here, because the requests above have already read the
    // list and only the following ones are to be measured.
    const std::size_t reads = requests_to("GET", "groups/g1/membersync").size();
    // The once-reply is used up by the first read, after which the standing 500 applies. It names
    // u1 with role 1, which the role check needs in order to let the change through.
    service_.script_once(
        RestOrigin::Api, "GET", std::string(kApiPath) + "groups/g1/membersync",
        reply(200, R"([{"uid":"u1","role":1,"version":1},{"uid":"m2","version":2}])"));
    answer("GET", "groups/g1/membersync", 500, R"({"msg":"成员服务繁忙"})");
    // The role check reads the list (once-reply) before the change; the refresh meets the 500.
    EXPECT_EQ(serve_new<R::ManageGroupMember>(1, 1, kGroup, "m2"),
              Lines{"GroupMemberActionFailed g1 成员服务繁忙"});
    // The standing 500 does not stop this change, which shows that changing a manager does not
    // read the member list beforehand.
    EXPECT_EQ(serve_new<R::ChangeGroupManager>(2, kGroup, "m2"),
              Lines{"GroupMembersRefreshFailed g1 角色已修改，刷新成员失败：成员服务繁忙"});
    EXPECT_EQ(serve_new<R::ChangeGroupMembers>(true, kGroup, std::vector<std::string>{"m2"}),
              Lines{"GroupMemberActionFailed g1 成员已移除，刷新成员失败：成员服务繁忙"});
    EXPECT_EQ(sent_to("POST", "groups/g1/blacklist/add"),
              Lines{R"(POST /v1/groups/g1/blacklist/add {"uids":["m2"]})"});
    EXPECT_EQ(sent_to("DELETE", "groups/g1/managers"),
              Lines{R"(DELETE /v1/groups/g1/managers ["m2"])"});
    EXPECT_EQ(sent_to("POST", "groups/g1/members_delete"),
              Lines{R"(POST /v1/groups/g1/members_delete {"members":["m2"]})"});
    // Four reads: two for `ManageGroupMember`, the role check and the refresh, and one refresh
    // each for the manager change and the removal.
    EXPECT_EQ(requests_to("GET", "groups/g1/membersync").size(), reads + 4);
    answer("POST", "groups/g1/members_delete", 403, R"({"msg":"无权移除"})");
    EXPECT_EQ(serve_new<R::ChangeGroupMembers>(true, kGroup, std::vector<std::string>{"m2"}),
              Lines{"GroupMemberActionFailed g1 无法移除群成员：无权移除"});
}

TEST_F(DirectoryGroupsEndToEnd, AnInvitationIsSubmittedThenTheMembersAreReadAgain) {
    answer("POST", "groups/g1/members", 200, "{}");
    restore_held();
    const std::vector<std::string> invited{"m3", "m4"};
    // With role 1 in the group the members are added at once. The submission is reported before
    // the list is read, so a failing read cannot hide that the invitation went out.
    EXPECT_EQ(serve_new<R::ChangeGroupMembers>(false, kGroup, invited),
              (Lines{"GroupInviteSubmitted g1 added", "GroupMembersLoaded g1 m2=二,u1=我"}));
    EXPECT_EQ(sent_to("POST", "groups/g1/members"),
              Lines{R"(POST /v1/groups/g1/members {"members":["m3","m4"]})"});

    // Members who need approval: the request is submitted; the list then fails to read.
    answer("GET", "groups/g1", 200, R"({"name":"一群","role":0,"invite":1})");
    answer("POST", "groups/g1/member/invite", 200, "{}");
    answer("GET", "groups/g1/membersync", 500, R"({"msg":"成员服务繁忙"})");
    // Role 0 in a group with `invite` set sends the same uids to another endpoint, under another
    // body key, and the event says `approval`. The failed read is then a separate event after it.
    const Lines answered = serve_new<R::ChangeGroupMembers>(false, kGroup, invited);
    EXPECT_EQ(answered,
              (Lines{"GroupInviteSubmitted g1 approval",
                     "OperationFailed directory 邀请已提交，暂时无法刷新群成员：成员服务繁忙"}));
    EXPECT_EQ(sent_to("POST", "groups/g1/member/invite"),
              Lines{R"(POST /v1/groups/g1/member/invite {"uids":["m3","m4"],"remark":""})"});

    // A group the user has quit: no role, and the member list does not name the user.
    answer("GET", "groups/g1", 200, R"({"name":"一群","role":1,"quit":1})");
    answer("GET", "groups/g1/membersync", 200, R"([{"uid":"m2","version":1}])");
    // Role 1 led to a direct add at the start of this test. With `quit` set it no longer counts,
    // and the request is refused instead of submitted.
    EXPECT_EQ(serve_new<R::ChangeGroupMembers>(false, kGroup, invited),
              Lines{"OperationFailed group_invite_submit 当前身份不能邀请群成员"});

    // An expired session after the submission: the submission stays sent, the outcome does not
    // come, the loop ends.
    answer("GET", "groups/g1", 200, R"({"name":"一群","role":1})");
    answer("GET", "groups/g1/membersync", 401, R"({"msg":"登录已失效"})");
    ASSERT_TRUE(submit_new<R::ChangeGroupMembers>(false, kGroup, invited));
    ASSERT_TRUE(wait_for_kind(K::SessionExpired));
    // Both events are still in `seen_`, since neither `serve()` nor `settle()` has run since the
    // submission.
    EXPECT_EQ(describe(seen_), (Lines{"GroupInviteSubmitted g1 added", "SessionExpired"}));
    EXPECT_FALSE(std::filesystem::exists(record_path()));
}

TEST_F(DirectoryGroupsEndToEnd, LeavingOrDisbandingEndsTheGroupInOrder) {
    answer("POST", "groups/g1/exit", 200, "{}");
    answer("DELETE", "groups/g1/disband", 200, "{}");
    answer("DELETE", "conversations/g1/2", 200, "{}");
    restore_held();

    // Leave: the row and the avatar go; the command is queued before the event.
    add_conversation_row(kGroup, "一群");
    add_avatar(kGroup);
    // Not sent through `serve()`: the queue has to be inspected as soon as `GroupLeft` is seen.
    // After a barrier, a command queued later than the event would look the same as one queued
    // before it.
    ASSERT_TRUE(submit_new<R::GroupAction>(3, 0, kGroup));
    ASSERT_TRUE(wait_for_kind(K::GroupLeft));
    EXPECT_EQ(group_end_commands(), Lines{"GroupLeft g1"});
    // Waiting for the kind left the event in `seen_`, so `settle()` returns it here together with
    // anything that followed. The single line shows that nothing did.
    EXPECT_EQ(describe(settle()), Lines{"GroupLeft g1 3 0"});
    EXPECT_EQ(cached_title(kGroup), std::nullopt);
    EXPECT_FALSE(recorded_disbanded(kGroup));
    EXPECT_FALSE(avatar_cached(kGroup));
    EXPECT_EQ(sent_to("POST", "groups/g1/exit"), Lines{"POST /v1/groups/g1/exit {}"});
    EXPECT_EQ(sent_to("DELETE", "conversations/g1/2"), Lines{"DELETE /v1/conversations/g1/2 {}"});

    // Disband: recorded as disbanded instead; a failed clean-up on the service travels inside.
    add_conversation_row(kGroup, "一群");
    add_avatar(kGroup);
    // Replaces the 200 used by the leave above. The group is already disbanded when this delete
    // fails, so the failure does not keep the group from ending.
    answer("DELETE", "conversations/g1/2", 500, R"({"msg":"清理失败"})");
    ASSERT_TRUE(submit_new<R::GroupAction>(4, 1, kGroup));
    ASSERT_TRUE(wait_for_kind(K::GroupLeft));
    // Only the new command is listed, since the earlier check has already taken `GroupLeft` out of
    // the queue.
    EXPECT_EQ(group_end_commands(), Lines{"GroupDisbanded g1"});
    EXPECT_EQ(describe(settle()), Lines{"GroupLeft g1 4 1 清理失败"});
    EXPECT_TRUE(recorded_disbanded(kGroup));
    EXPECT_EQ(cached_title(kGroup), std::nullopt);
    EXPECT_FALSE(avatar_cached(kGroup));
    EXPECT_EQ(sent_to("DELETE", "groups/g1/disband"), Lines{"DELETE /v1/groups/g1/disband {}"});

    // A refused leave ends nothing.
    answer("POST", "groups/g1/exit", 403, R"({"msg":"群主不能退群"})");
    EXPECT_EQ(serve_new<R::GroupAction>(3, 0, kGroup),
              Lines{"OperationFailed group_manage 群主不能退群"});
    // No command was queued for the refused request, so the real-time loop keeps treating the
    // group as a live one.
    EXPECT_TRUE(group_end_commands().empty());
}

TEST_F(DirectoryGroupsEndToEnd, AProfileThatReadsDisbandedEndsTheGroup) {
    // Status 2 is what makes this profile end the group; the other profiles in these tests have
    // status 1 or none.
    answer("GET", "groups/g2", 200, R"({"name":"二群","status":2,"role":1})");
    restore_held();
    const ConversationKey disbanded{"g2", 2};
    add_conversation_row(disbanded, "二群");
    ASSERT_TRUE(submit_new<R::LoadGroupProfile>(disbanded));
    ASSERT_TRUE(wait_for_kind(K::GroupLeft));
    EXPECT_EQ(group_end_commands(), Lines{"GroupDisbanded g2"});
    // The event looks like the user's own disbanding with value 0: action 4. It replaces the title
    // and profile events, even though the reply has a name and a role.
    EXPECT_EQ(describe(settle()), Lines{"GroupLeft g2 4 0"});
    EXPECT_TRUE(recorded_disbanded(disbanded));
    EXPECT_EQ(cached_title(disbanded), std::nullopt);
    // Unlike after a leave or a disband sent by the user, no conversation delete goes to the
    // service. The clean-up is limited to the cache and the real-time loop.
    EXPECT_TRUE(requests_to("DELETE", "conversations/g2/2").empty());
}

TEST_F(DirectoryGroupsEndToEnd, AClosedRealtimeQueueIsReportedAndTheGroupStillEnds) {
    answer("GET", "groups/g2", 200, R"({"status":2})");
    answer("DELETE", "groups/g1/disband", 200, "{}");
    answer("DELETE", "conversations/g1/2", 200, "{}");
    restore_held();
    // Closed only after the restore, so the worker starts normally and meets the closed queue when
    // it tries to send the command that ends a group.
    realtime_.close();
    EXPECT_EQ(serve_new<R::LoadGroupProfile>(ConversationKey{"g2", 2}),
              (Lines{"OperationFailed cache 无法更新已解散群的待发队列", "GroupLeft g2 4 0"}));
    // The queue failure comes before the group's end and does not replace it. The checks below
    // show that the steps around it, the cache record and the delete on the service, were still
    // carried out.
    EXPECT_EQ(serve_new<R::GroupAction>(4, 0, kGroup),
              (Lines{"OperationFailed cache 无法更新该群的待发队列", "GroupLeft g1 4 0"}));
    EXPECT_TRUE(recorded_disbanded(kGroup));
    EXPECT_EQ(requests_to("DELETE", "conversations/g1/2").size(), 1u);
}

TEST_F(DirectoryGroupsEndToEnd, WithTheCacheClosedAGroupStillEndsOnTheRealtimeLoop) {
    // A directory with content at the cache path cannot be opened as a database file, nor removed
    // as if it were an empty one. It must exist before the restore, which is when the worker opens
    // the cache.
    std::filesystem::create_directories(std::filesystem::path(cache_path()) / "inside");
    answer("GET", "groups/g2", 200, R"({"status":2})");
    answer("POST", "groups/g1/exit", 200, "{}");
    answer("DELETE", "conversations/g1/2", 200, "{}");
    const auto restored = restore_held();
    ASSERT_FALSE(failures_of(restored).empty());
    // Only the start of the text is compared. The assertion above guards `front()`, which is
    // undefined on an empty list.
    EXPECT_TRUE(failures_of(restored).front().starts_with("cache: 本地缓存不可用："));
    // One line each: the missing cache was reported at the restore and is not reported again for
    // every group that ends.
    EXPECT_EQ(serve_new<R::LoadGroupProfile>(ConversationKey{"g2", 2}), Lines{"GroupLeft g2 4 0"});
    EXPECT_EQ(serve_new<R::GroupAction>(3, 0, kGroup), Lines{"GroupLeft g1 3 0"});
    const Lines commands = group_end_commands();
    // Both commands come from one `take()`, so this also checks that they were queued in the order
    // of the requests.
    EXPECT_EQ(commands, (Lines{"GroupDisbanded g2", "GroupLeft g1"}));
    EXPECT_EQ(requests_to("DELETE", "conversations/g1/2").size(), 1u);
}

TEST_F(DirectoryGroupsEndToEnd, IdsFromRequestsNeverReachAnotherPath) {
    restore_held();
    // Requests sent by the restore are left out of the path checks below, which start at this
    // index.
    const std::size_t before = service_.requests(RestOrigin::Api).size();
    // Two ids that would move within a path, one that would split into two segments, and one that
    // would leave a segment empty. Each is tried as a group, as a member and as a person.
    for (const char* id : {"..", "a/b", ".", ""}) {
        const ConversationKey group{id, 2};
        const ConversationKey person{id, 1};
        std::vector<RequestPtr> requests;
        requests.push_back(std::make_unique<R::LoadGroupMembers>(group));
        requests.push_back(std::make_unique<R::LoadGroupProfile>(group));
        requests.push_back(std::make_unique<R::GroupAction>(3, 0, group));
        requests.push_back(std::make_unique<R::ManageGroupMember>(0, 1, kGroup, id));
        requests.push_back(std::make_unique<R::ChangeGroupManager>(0, kGroup, id));
        requests.push_back(std::make_unique<R::LoadContactCard>(id));
        requests.push_back(std::make_unique<R::DeleteFriend>(person));
        requests.push_back(std::make_unique<R::SetUserBlacklisted>(true, person));
        requests.push_back(std::make_unique<R::DeleteFriendRequest>(id));
        requests.push_back(
            std::make_unique<R::AnswerFriendRequest>(false, FriendRequest{id, "", "", "t", 0}));
        requests.push_back(std::make_unique<R::RenameGroup>(group, "名"));
        requests.push_back(std::make_unique<R::LoadGroupQrCode>(group));
        requests.push_back(
            std::make_unique<R::ChangeGroupMembers>(true, group, std::vector<std::string>{"m2"}));
        const std::size_t count = requests.size();
        for (auto& request : requests) {
            // The whole batch goes in before a single barrier, so `settle()` returns the answers
            // to all of it. Which request gave which answer is not checked, only their number.
            EXPECT_TRUE(submit(std::move(request))) << id;
        }
        const auto events = settle();
        // One answer each, none of them a group's end.
        EXPECT_EQ(events.size(), count) << id << ::testing::PrintToString(describe(events));
        // `position_of()` gives the size of the list when the kind is not in it, so equality means
        // that no `GroupLeft` was posted, even for the leave request with the unusable id.
        EXPECT_EQ(position_of(events, K::GroupLeft), events.size()) << id;
    }
    const auto all = service_.requests(RestOrigin::Api);
    for (std::size_t i = before; i < all.size(); ++i) {
        // Only the path is examined. Without a `?`, `find` gives `npos` and `substr` keeps the
        // whole target.
        const std::string path = all[i].target.substr(0, all[i].target.find('?'));
        EXPECT_EQ(path.find("/../"), std::string::npos) << path;
        // Covers a dot id in last place, as `users/..` would be; the checks for `/../` and `/./`
        // cover one followed by more, as in `groups/../exit`.
        EXPECT_FALSE(path.ends_with("/..") || path.ends_with("/.")) << path;
        EXPECT_EQ(path.find("/./"), std::string::npos) << path;
        EXPECT_EQ(path.find("a/b"), std::string::npos) << path;
        // An empty id in last place would show up as a trailing slash, for example `users/`.
        EXPECT_FALSE(path.ends_with("/")) << path;
    }
    // The encoded id reaches the service as one segment.
    EXPECT_EQ(requests_to("GET", "users/a%2Fb").size(), 1u);
}

}  // namespace
}  // namespace mirvok::core::dispatch_test

// The conversation-list requests through a whole worker: settings, deletion, the two syncs, the
// sync acknowledgement and Connect, with the exact bodies the service saw and the events in order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "worker_requests_e2e_support.hpp"

namespace mirvok::core::dispatch_test {
namespace {

// Fixture for requests whose effect shows as events and as calls to the service. Tests call
// mark(), submit a request, wait for its last expected event and then compare the events since the
// mark, while call counts are taken before and after.
class ConversationRequests : public RequestsEndToEnd {
  protected:
    // Full and incremental syncs post to the same path, so this counts both.
    std::size_t syncs() const { return requests_to("POST", "conversation/sync").size(); }
};

TEST_F(ConversationRequests, ASettingChangeSendsItsNumberThenAFullSyncIsTheAnswer) {
    answer("PUT", "users/u2/setting", 200, "{}");
    answer("PUT", "groups/g1/setting", 200, "{}");
    restore_settled();
    // Pinning is sent as "top" and muting as "mute", each as 1 or 0. The conversation's type picks
    // the path: a person goes to users/, a group to groups/. Both values and both types are
    // covered.
    const struct {
        const char* name;
        bool muted;
        ConversationKey key;
        bool value;
        std::string path;
        std::string body;
    } cases[] = {
        {"pin", false, kPeer, true, "users/u2/setting", R"({"top":1})"},
        {"unpin", false, kGroup, false, "groups/g1/setting", R"({"top":0})"},
        {"mute", true, kPeer, true, "users/u2/setting", R"({"mute":1})"},
        {"unmute", true, kGroup, false, "groups/g1/setting", R"({"mute":0})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each path is used by two cases, so the counts are taken anew per case and compared as
        // growth by one.
        const std::size_t syncs_before = syncs();
        const std::size_t puts_before = requests_to("PUT", c.path).size();
        mark();
        if (c.muted) {
            ASSERT_TRUE(submit_new<WorkerRequest::SetConversationMuted>(c.key, c.value));
        } else {
            ASSERT_TRUE(submit_new<WorkerRequest::SetConversationPinned>(c.key, c.value));
        }
        // The snapshot is the result of the sync that follows the change, so once it is here the
        // whole exchange can be examined.
        ASSERT_TRUE(wait_for_kind(K::ConversationListSnapshot));
        const auto events = since_mark();
        ASSERT_FALSE(events.empty());
        // Being first matters: the changed value is announced before the fresh list arrives.
        const auto* changed = as<WorkerEvent::ConversationSettingChanged>(*events.front());
        ASSERT_NE(changed, nullptr) << "the setting change comes first";
        EXPECT_EQ(changed->conversation, c.key);
        EXPECT_EQ(changed->muted_setting, c.muted);
        EXPECT_EQ(changed->value, c.value);
        EXPECT_EQ(failures_since_mark(), std::vector<std::string>{});
        const auto sent = requests_to("PUT", c.path);
        ASSERT_EQ(sent.size(), puts_before + 1);
        EXPECT_EQ(sent.back().body, c.body);
        expect_token({sent.back()});
        EXPECT_EQ(syncs(), syncs_before + 1);
    }

    // A refused change gives its text and no sync.
    answer("PUT", "users/u2/setting", 400, JsonValue{{"msg", "会话不存在"}}.dump());
    const std::size_t syncs_before = syncs();
    mark();
    ASSERT_TRUE(submit_new<WorkerRequest::SetConversationPinned>(kPeer, true));
    EXPECT_EQ(next_failure(), "conversation_setting: 会话不存在");
    // Leaves time for a late event or a sync that should not come; without it the next two checks
    // could pass too early.
    events_within(300ms);
    // The exact list also shows that no ConversationSettingChanged was posted for the refused
    // value.
    EXPECT_EQ(kinds_since_mark(), std::vector<WorkerEventKind>{K::OperationFailed});
    EXPECT_EQ(syncs(), syncs_before);
}

TEST_F(ConversationRequests, ADeletionAnswersRemovedOrAFullSyncWhenItsResultIsUnknown) {
    restore_settled();
    // Only a lost connection leaves the outcome open, so that case alone expects a sync, with the
    // snapshot ahead of the failure text. A clear refusal leaves the list as it is, and the id
    // with a slash is turned down before any request.
    const struct {
        const char* name;
        ConversationKey key;
        std::optional<RestReply> reply;  // none: refused before any request
        std::vector<WorkerEventKind> kinds;
        std::string failure;
        std::size_t syncs;
    } cases[] = {
        {"deleted", kPeer, reply(200, "{}"), {K::ConversationRemoved}, "", 0},
        {"dropped connection",
         kPeer,
         dropped_connection(),
         {K::ConversationListSnapshot, K::OperationFailed},
         "conversation_remove: 删除会话结果暂未确认，请核对会话列表",
         1},
        {"refused",
         kPeer,
         refusal(400, "不能删除此会话"),
         {K::OperationFailed},
         "conversation_remove: 不能删除此会话",
         0},
        {"invalid id",
         ConversationKey{"a/b", kPersonConversation},
         std::nullopt,
         {K::OperationFailed},
         "conversation_remove: 无效的会话标识",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All replies go to the same path, so each is scripted right before its own case. The
        // invalid id has none to script.
        if (c.reply) {
            service_.script(RestOrigin::Api, "DELETE", std::string(kApiPath) + "conversations/u2/1",
                            *c.reply);
        }
        const std::size_t deletes_before = requests_to("DELETE", "conversations/u2/1").size();
        const std::size_t syncs_before = syncs();
        mark();
        ASSERT_TRUE(submit_new<WorkerRequest::DeleteConversation>(c.key));
        // The kinds are listed in order of arrival, so waiting for the last one covers the others.
        // The pause after it catches surplus events.
        ASSERT_TRUE(wait_for_kind(c.kinds.back()));
        events_within(300ms);
        // The sync's acknowledgement state is its own side event.
        auto kinds = kinds_since_mark();
        // Removes every such event, wherever it stands, so that only the order of the main events
        // is compared.
        std::erase(kinds, K::ConversationSyncState);
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(failures_since_mark(), c.failure.empty() ? std::vector<std::string>{}
                                                           : std::vector<std::string>{c.failure});
        // One request per case with a reply: a deletion whose connection dropped is not sent a
        // second time.
        EXPECT_EQ(requests_to("DELETE", "conversations/u2/1").size() - deletes_before,
                  c.reply ? 1u : 0u);
        EXPECT_EQ(syncs() - syncs_before, c.syncs);
    }
    const auto deletes = requests_to("DELETE", "conversations/u2/1");
    ASSERT_FALSE(deletes.empty());
    expect_token(deletes);
    // Searched in all events, not since the mark, because the only removal came from the first
    // case and mark() has moved on since.
    const auto* removed =
        as<WorkerEvent::ConversationRemoved>(*seen_[position_of(seen_, K::ConversationRemoved)]);
    EXPECT_EQ(removed->conversation, kPeer);
}

TEST_F(ConversationRequests, BothSyncsAnswerASnapshotUnderSync) {
    restore_settled();
    // Both kinds of sync are held to the same result: one more call and a snapshot.
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full);
        const std::size_t before = syncs();
        mark();
        if (full) {
            ASSERT_TRUE(submit_new<WorkerRequest::SyncConversationsFull>());
        } else {
            ASSERT_TRUE(submit_new<WorkerRequest::SyncConversations>());
        }
        ASSERT_TRUE(wait_for_kind(K::ConversationListSnapshot));
        EXPECT_EQ(syncs(), before + 1);
        expect_token({requests_to("POST", "conversation/sync").back()});
    }
    // A failed sync reports the service's own message under the name "sync".
    answer("POST", "conversation/sync", 503, JsonValue{{"msg", "同步服务维护中"}}.dump());
    mark();
    ASSERT_TRUE(submit_new<WorkerRequest::SyncConversations>());
    EXPECT_EQ(next_failure(), "sync: 同步服务维护中");
}

TEST_F(ConversationRequests, TheAcknowledgementReportsOnlyItsPendingFlag) {
    restore_settled();
    ASSERT_TRUE(submit_new<WorkerRequest::AcknowledgeConversationSync>());
    const auto* state = next<WorkerEvent::ConversationSyncState>();
    ASSERT_NE(state, nullptr);
    // The restore's sync was already acknowledged, so nothing is pending and the request just
    // reports that.
    EXPECT_FALSE(state->ack_pending);
    EXPECT_EQ(failures_since_mark(), std::vector<std::string>{});
    EXPECT_EQ(kinds_since_mark(), std::vector<WorkerEventKind>{K::ConversationSyncState});
}

TEST_F(ConversationRequests, ARejectedAcknowledgementExpiresTheSessionAfterItsFlag) {
    // The restore's sync cannot deliver its acknowledgement, which stays staged; then the
    // service refuses the token.
    answer("POST", "conversation/syncack", 503, "{}");
    restore_settled();
    ASSERT_TRUE(submit_new<WorkerRequest::AcknowledgeConversationSync>());
    const auto* still = next<WorkerEvent::ConversationSyncState>();
    ASSERT_NE(still, nullptr);
    // The flag stays true because the service answered 503 again; the staged acknowledgement is
    // kept for another try.
    EXPECT_TRUE(still->ack_pending);
    events_within(200ms);
    // A failed delivery is told by the flag alone, with no OperationFailed beside it.
    EXPECT_EQ(kinds_since_mark(), std::vector<WorkerEventKind>{K::ConversationSyncState});

    mark();
    answer("POST", "conversation/syncack", 401, "{}");
    const std::size_t acks = requests_to("POST", "conversation/syncack").size();
    ASSERT_TRUE(submit_new<WorkerRequest::AcknowledgeConversationSync>());
    ASSERT_TRUE(wait_for_kind(K::SessionExpired));
    // One more call shows that the staged acknowledgement was really sent again before the session
    // expired.
    EXPECT_EQ(requests_to("POST", "conversation/syncack").size(), acks + 1);
    expect_token(requests_to("POST", "conversation/syncack"));
    // An assertion, not an expectation, because the next line reads the first event as a sync
    // state.
    ASSERT_EQ(kinds_since_mark(),
              (std::vector<WorkerEventKind>{K::ConversationSyncState, K::SessionExpired}));
    // A rejected delivery doesn't clear the flag: it's reported as still pending before the
    // expiry.
    EXPECT_TRUE(as<WorkerEvent::ConversationSyncState>(*since_mark()[0])->ack_pending);
    EXPECT_FALSE(std::filesystem::exists(record_path()));
}

TEST_F(ConversationRequests, ConnectHandsTheEndpointOverThenSyncs) {
    ScriptedRealtime realtime;
    restore_settled(scripted_bodies(realtime), false);
    // The restore sends a connect command of its own. It has to be taken out first, or the wait
    // below would return that one and prove nothing about the request.
    ASSERT_TRUE(realtime.next_of<RealtimeCommand::ConnectWithApiBase>());  // the restore's
    const std::size_t profiles = requests_to("GET", "users/u1").size();
    const std::size_t syncs_before = syncs();
    ASSERT_TRUE(submit_new<WorkerRequest::Connect>());
    auto connect = realtime.next_of<RealtimeCommand::ConnectWithApiBase>();
    ASSERT_TRUE(connect);
    // The endpoint handed over must point at the test's service, so its address begins with
    // line().
    EXPECT_EQ(connect->api_base.href().starts_with(line()), true) << connect->api_base.href();
    ASSERT_TRUE(wait_for_kind(K::ConversationListSnapshot));
    // Connect reads the profile afresh, once, instead of relying on what the restore had read.
    EXPECT_EQ(requests_to("GET", "users/u1").size(), profiles + 1);
    expect_token(requests_to("GET", "users/u1/im"));
    EXPECT_EQ(syncs(), syncs_before + 1);
    EXPECT_EQ(failures_since_mark(), std::vector<std::string>{});
    // position_of() gives the list's size when the kind is absent, so this says that no such event
    // was ever posted.
    EXPECT_EQ(position_of(seen_, K::RealtimeUnavailable), seen_.size());
}

TEST_F(ConversationRequests, ConnectFailuresPostUnavailableBeforeTheirText) {
    restore_with_realtime_gone();
    const std::size_t syncs_before = syncs();
    ASSERT_TRUE(submit_new<WorkerRequest::Connect>());
    EXPECT_EQ(next_failure(), "connect: 实时服务不可用");
    // The state change comes first and the text for the user second; the next line depends on that
    // order.
    ASSERT_EQ(kinds_since_mark(),
              (std::vector<WorkerEventKind>{K::RealtimeUnavailable, K::OperationFailed}));
    EXPECT_TRUE(as<WorkerEvent::RealtimeUnavailable>(*since_mark()[0])->unavailable);
    // Without a real-time connection the request stops before its sync.
    EXPECT_EQ(syncs(), syncs_before);

    // A rejected token: unavailable, then the session expires instead of the text.
    answer("GET", "users/u1", 401, "{}");
    mark();
    ASSERT_TRUE(submit_new<WorkerRequest::Connect>());
    ASSERT_TRUE(wait_for_kind(K::SessionExpired));
    // The expiry takes the place of the text, so no OperationFailed appears even though the
    // connect failed.
    EXPECT_EQ(kinds_since_mark(),
              (std::vector<WorkerEventKind>{K::RealtimeUnavailable, K::SessionExpired}));
    EXPECT_FALSE(std::filesystem::exists(record_path()));
}

TEST_F(ConversationRequests, BeforeSignInOnlyTheRequestsThatNeedAClientFail) {
    start_worker(real_bodies());
    ASSERT_TRUE(wait_for_kind(K::SignInRequired));
    mark();
    // Submitted ahead of the others on purpose. They are expected to stay silent, and the failures
    // waited for below show that the loop has moved past them.
    ASSERT_TRUE(submit_new<WorkerRequest::Connect>());
    ASSERT_TRUE(submit_new<WorkerRequest::AcknowledgeConversationSync>());
    ASSERT_TRUE(submit_new<WorkerRequest::SetConversationPinned>(kPeer, true));
    // Each failure is awaited before the next submit, so every text is tied to its own request.
    EXPECT_EQ(next_failure(), "conversation_setting: 请先登录");
    ASSERT_TRUE(submit_new<WorkerRequest::DeleteConversation>(kPeer));
    EXPECT_EQ(next_failure(), "conversation_remove: 请先登录");
    ASSERT_TRUE(submit_new<WorkerRequest::SyncConversations>());
    EXPECT_EQ(next_failure(), "sync: 请先登录");
    events_within(300ms);
    // 36 and 35 answered nothing at all.
    EXPECT_EQ(kinds_since_mark(), (std::vector<WorkerEventKind>{
                                      K::OperationFailed, K::OperationFailed, K::OperationFailed}));
    // Without a sign-in no request reaches the service, including the two that gave no answer.
    EXPECT_TRUE(service_.requests(RestOrigin::Api).empty());
}

}  // namespace
}  // namespace mirvok::core::dispatch_test

// Forwards through a whole worker: the service's copy is fetched, the real-time loop queues the
// built message and confirms it, and every failure goes out under "forward".
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "worker_requests_e2e_support.hpp"

namespace mirvok::core::dispatch_test {
namespace {

// The id follows from the sequence number, so seq 3 gives id "103", the same id channel_page(3)
// puts in the service's record. The text is "local" on purpose: it differs from the text in the
// scripted pages, so a test can tell whether the window's copy or the fetched one was forwarded.
ChatMessage group_message(std::uint64_t seq, ConversationKey conversation = kGroup) {
    ChatMessage message;
    message.conversation = std::move(conversation);
    message.id = std::to_string(100 + seq);
    message.seq = seq;
    message.sender = "u3";
    message.content_type = 1;
    message.text = "local";
    return message;
}

// Builds a page with one record whose id, sequence number and sender match group_message(seq), so
// a lookup for that message finds it. The revoke member is left out unless asked for, which makes
// the ordinary record look like one that was not recalled.
std::string channel_page(std::uint64_t seq, const std::string& content, bool revoked = false) {
    JsonValue record = {{"message_id", std::to_string(100 + seq)},
                        {"message_seq", seq},
                        {"from_uid", "u3"},
                        {"timestamp", 1000 + seq},
                        {"payload", {{"type", 1}, {"content", content}}}};
    if (revoked) {
        record["revoke"] = 1;
    }
    return JsonValue{{"messages", JsonValue::array({record})}}.dump();
}

class ForwardRequests : public RequestsEndToEnd {
  protected:
    // Counts the lookups since the fixture started, so a test with several steps has to compare
    // differences.
    std::size_t lookups() const { return requests_to("POST", "message/channel/sync").size(); }
};

TEST_F(ForwardRequests, AForwardPostsNothingFromTheLoopUntilTheRealtimeLoopQueuedIt) {
    answer("POST", "message/channel/sync", 200, channel_page(3, "来自服务的原文"));
    restore_settled();
    ASSERT_TRUE(submit_new<WorkerRequest::ForwardMessage>(kPeer, group_message(3)));
    const auto* queued = next<WorkerEvent::ForwardQueued>();
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(queued->message.conversation, kPeer);
    // The selected message said "local", so this text can only have come from the looked-up page.
    EXPECT_EQ(queued->message.text, "来自服务的原文");
    EXPECT_EQ(kinds_since_mark(), std::vector<WorkerEventKind>{K::ForwardQueued});
    const auto looked_up = requests_to("POST", "message/channel/sync");
    ASSERT_EQ(looked_up.size(), 1u);
    expect_token(looked_up);
    // The lookup addresses the group the message came from, while the forward itself goes to
    // kPeer.
    EXPECT_EQ(JsonValue::parse(looked_up[0].body)["channel_id"], "g1");
    // The queued event may come before the message reaches the server, so this polls for up to 100
    // x 50 ms = 5 s. If nothing arrives, the size assertion below ends the test before sends[0] is
    // read.
    for (int i = 0; i < 100 && realtime_server_->sends_received(0) == 0; ++i) {
        std::this_thread::sleep_for(50ms);
    }
    const auto record = realtime_server_->record(0);
    ASSERT_EQ(record.sends.size(), 1u);
    EXPECT_NE(record.sends[0].content.find("来自服务的原文"), std::string::npos);
}

TEST_F(ForwardRequests, BuilderRefusalsGoOutUnderForwardAndQueueNothing) {
    // Served as a recalled message, for the first case of the table.
    answer("POST", "message/channel/sync", 200, channel_page(3, "x", true));
    ScriptedRealtime realtime;
    restore_settled(scripted_bodies(realtime), false);
    std::vector<ForwardSelection> many;
    // 21 messages is one over the limit of 20 named in the refusal. They share one conversation,
    // so the count is the sole reason for it.
    for (std::uint64_t seq = 1; seq <= 21; ++seq) {
        many.push_back(ForwardSelection{group_message(seq), "丙"});
    }
    // Two messages are well inside the limit, but the second belongs to kPeer, so this case
    // reaches the same refusal text through the conversation rule.
    std::vector<ForwardSelection> two_places{ForwardSelection{group_message(1), "丙"},
                                             ForwardSelection{group_message(2, kPeer), "丁"}};
    const struct {
        const char* name;
        // A factory, because submit takes the request over; it is built when its case runs, from
        // lists that outlive the loop.
        std::function<RequestPtr()> request;
        std::string failure;
        // The recalled case needs one lookup, since the recall shows only in the service's copy.
        // The other four are refused from the request alone and expect 0.
        std::size_t lookups;
    } cases[] = {
        {"recalled",
         [] { return std::make_unique<WorkerRequest::ForwardMessage>(kPeer, group_message(3)); },
         "forward: 已撤回的消息无法转发", 1},
        {"21 messages", [&] { return std::make_unique<WorkerRequest::ForwardMerged>(many, kPeer); },
         "forward: 请选择同一会话中最多 20 条消息", 0},
        {"two conversations",
         [&] { return std::make_unique<WorkerRequest::ForwardMerged>(two_places, kPeer); },
         "forward: 请选择同一会话中最多 20 条消息", 0},
        {"nothing selected",
         [] {
             return std::make_unique<WorkerRequest::ForwardMerged>(std::vector<ForwardSelection>{},
                                                                   kPeer);
         },
         "forward: 请选择要合并转发的消息", 0},
        {"card of a group",
         [] { return std::make_unique<WorkerRequest::ShareContactCard>(kGroup, kPeer); },
         "forward: 请选择要分享的好友", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = lookups();
        // Counts requests to the API on every path, so a refused forward that called some other
        // endpoint would show up as well.
        const std::size_t all_before = service_.requests(RestOrigin::Api).size();
        mark();
        ASSERT_TRUE(submit(c.request()));
        EXPECT_EQ(next_failure(), c.failure);
        EXPECT_EQ(lookups() - before, c.lookups);
        EXPECT_EQ(service_.requests(RestOrigin::Api).size() - all_before, c.lookups);
    }
    // Looks once after the whole table, because no case may hand a prepared message to the
    // real-time loop.
    EXPECT_FALSE(realtime.next_of<RealtimeCommand::EnqueuePrepared>(200ms));
}

// The scripted loop takes the command without acting on it, which lets the test read exactly what
// the worker hands over.
TEST_F(ForwardRequests, AQueuedForwardIsHandedToTheRealtimeLoopWithItsLabel) {
    answer("POST", "message/channel/sync", 200, channel_page(3, "原文"));
    ScriptedRealtime realtime;
    restore_settled(scripted_bodies(realtime), false);
    ASSERT_TRUE(submit_new<WorkerRequest::ForwardMessage>(kPeer, group_message(3)));
    auto command = realtime.next_of<RealtimeCommand::EnqueuePrepared>();
    ASSERT_TRUE(command);
    EXPECT_EQ(command->conversation, kPeer);
    EXPECT_EQ(command->attachment_id, std::nullopt);
    EXPECT_EQ(command->scope, OperationScope::Forward);
    EXPECT_EQ(command->text, "原文");
    // The text travels twice: as the plain field above and as the content of the JSON payload.
    EXPECT_EQ(JsonValue::parse(command->payload)["content"], "原文");
    // Nobody acted on the command, so no event may appear: the queued answer depends on the
    // real-time side, not on the hand-over.
    EXPECT_EQ(events_within(300ms), std::vector<const WorkerEvent*>{});
}

// The lookup succeeds here, so the failure can come only from handing the message over.
TEST_F(ForwardRequests, AFullOrClosedRealtimeQueueRefusesTheForwardWithoutAQueuedAnswer) {
    answer("POST", "message/channel/sync", 200, channel_page(3, "原文"));
    restore_with_realtime_gone();
    ASSERT_TRUE(submit_new<WorkerRequest::ForwardMessage>(kPeer, group_message(3)));
    EXPECT_EQ(next_failure(), "forward: 发送队列繁忙，未转发");
    // Keeps listening for 500 ms after the failure, to catch a queued answer that arrives late.
    for (const WorkerEvent* event : events_within(500ms)) {
        EXPECT_NE(event->kind(), K::ForwardQueued);
    }
    EXPECT_EQ(kinds_since_mark(), std::vector<WorkerEventKind>{K::OperationFailed});
}

// The 401 is scripted after the restore has settled, so that the forward is the request that meets
// it.
TEST_F(ForwardRequests, ARejectedTokenWaitsForTheNextRequestWithAnOutcome) {
    restore_settled();
    answer("POST", "message/channel/sync", 401, "{}");
    ASSERT_TRUE(submit_new<WorkerRequest::ForwardMessage>(kPeer, group_message(3)));
    const std::string failure = next_failure();
    EXPECT_TRUE(failure.starts_with("forward: ")) << failure;
    // position_of gives seen_.size() when the kind is absent, so this says the session has not
    // expired yet. The stored session record must also still be there.
    EXPECT_EQ(position_of(seen_, K::SessionExpired), seen_.size());
    EXPECT_TRUE(std::filesystem::exists(record_path()));
    // The next request of the outcome form meets the flag and ends the session.
    ASSERT_TRUE(submit_new<WorkerRequest::SyncConversations>());
    ASSERT_TRUE(wait_for_kind(K::SessionExpired));
    // The session record goes away together with the expiry, not with the 401 itself.
    EXPECT_FALSE(std::filesystem::exists(record_path()));
}

TEST_F(ForwardRequests, BeforeSignInAForwardFailsWithSignInFirst) {
    // No session is restored here. Waiting for SignInRequired makes sure the worker has settled in
    // the signed-out state before the first forward.
    start_worker(real_bodies());
    ASSERT_TRUE(wait_for_kind(K::SignInRequired));
    ASSERT_TRUE(submit_new<WorkerRequest::ForwardMessage>(kPeer, group_message(3)));
    EXPECT_EQ(next_failure(), "forward: 请先登录");
    // The card names a person, so it would pass the friend check that refuses a group, and the
    // sign-in refusal is what answers.
    ASSERT_TRUE(submit_new<WorkerRequest::ShareContactCard>(kPeer, kPeer));
    EXPECT_EQ(next_failure(), "forward: 请先登录");
    EXPECT_TRUE(service_.requests(RestOrigin::Api).empty());
}

}  // namespace
}  // namespace mirvok::core::dispatch_test

// The real-time loop's group status checks, read-report timer and read positions, driven
// through its command queue with its request queues read by the test, on the virtual clock.
#include <gtest/gtest.h>

#include "loop_test_support.hpp"
#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/synced_cache/ingest.hpp"

namespace mirvok::core::realtime {
namespace {

using Strings = std::vector<std::string>;

const ConversationKey kOtherGroup{"g2", kGroupConversation};

class GroupLoopTest : public LoopTest {
  protected:
    void start_online() {
        server = start_server();
        start();
        open_account();
        connect_online(tcp_endpoint(server->port()));
    }

    // The generation of the next group status request, or 0 when none comes.
    std::uint64_t next_check(std::chrono::milliseconds limit = 2s) {
        auto request = group_requests.receive_until(std::chrono::steady_clock::now() + limit);
        if (!request) {
            return 0;
        }
        const auto* check = as<WorkerRequest::CheckGroupStatus>(**request);
        EXPECT_NE(check, nullptr);
        return check == nullptr ? 0 : check->connection;
    }

    std::unique_ptr<FakeRealtimeServer> server;
};

TEST_F(GroupLoopTest, GroupItemsWaitForAStatusCheckOfTheCurrentGeneration) {
    start_online();
    EXPECT_EQ(next_check(300ms), 0u) << "a check without queued group items";
    send(RealtimeCommand::SendText{kGroup, "hi"});
    const std::uint64_t generation = next_check();
    ASSERT_NE(generation, 0u);
    EXPECT_EQ(server->sends_received(0), 0u);

    // An answer to an older check changes nothing; the check repeats after 5 s.
    send(RealtimeCommand::GroupStatusChecked{{}, {kGroup}, generation - 1});
    settle();
    EXPECT_EQ(server->sends_received(0), 0u);
    clock.advance(5s);
    EXPECT_EQ(next_check(), generation);

    send(RealtimeCommand::GroupStatusChecked{{}, {kGroup}, generation});
    EXPECT_FALSE(next_matching("129 ").empty());
    EXPECT_TRUE(eventually([&] { return server->sends_received(0) == 1; }));
    clock.advance(5s);
    EXPECT_EQ(next_check(300ms), 0u) << "checked again although every group is known";
}

TEST_F(GroupLoopTest, AGroupTheAccountLeftLosesItsQueuedItemsAndConversation) {
    start_online();
    send(RealtimeCommand::SendText{kOtherGroup, "left behind"});
    const std::uint64_t generation = next_check();
    ASSERT_NE(generation, 0u);
    send(RealtimeCommand::GroupStatusChecked{{kOtherGroup}, {}, generation});
    EXPECT_EQ(next_matching("51 "), "51 g2/2 3");
    EXPECT_EQ(cache_rows("SELECT count(*) FROM conversation_v1 WHERE channel='g2'"), Strings{"0"});
    // The item was failed, not sent.
    clock.advance(5s);
    take_for(300ms);
    EXPECT_EQ(server->sends_received(0), 0u);
}

TEST_F(GroupLoopTest, ReadReportsAreFlushedOnlineEveryThirtySecondsOrSoonWhenAsked) {
    start_online();
    const auto flushes = [&](std::chrono::milliseconds span) {
        return requests_for(read_requests, span).size();
    };
    EXPECT_EQ(flushes(500ms), 1u) << "coming online flushes at once";
    clock.advance(29s);
    EXPECT_EQ(flushes(300ms), 0u);
    send(RealtimeCommand::FlushReadReportsSoon{});
    settle();
    clock.advance(999ms);
    EXPECT_EQ(flushes(300ms), 0u);
    clock.advance(1ms);
    EXPECT_EQ(flushes(500ms), 1u);
    clock.advance(30s);
    EXPECT_EQ(flushes(500ms), 1u);

    // Offline there is no timer, and asking for a flush soon does not start one.
    server->drop(0);
    ASSERT_FALSE(next_matching("84 4").empty());
    send(RealtimeCommand::FlushReadReportsSoon{});
    settle();
    clock.advance(60s);
    EXPECT_EQ(flushes(300ms), 0u);
}

TEST_F(GroupLoopTest, AReadPositionPostsTheCountLeftOrAClear) {
    start();
    // Without an account the command's own count is told.
    send(RealtimeCommand::ApplyReadPosition{{"p1", 1}, 3, 9});
    EXPECT_EQ(next_matching("115"), "115 p1/1 3");
    send(RealtimeCommand::ApplyReadPosition{{"p1", 1}, 0, 9});
    EXPECT_EQ(next_matching("113"), "113 p1/1");
}

ChatMessage from_peer(const std::string& peer, std::uint64_t seq) {
    ChatMessage m;
    m.conversation = {peer, kPersonConversation};
    m.id = std::to_string(seq);
    m.sender = peer;
    m.text = "m" + std::to_string(seq);
    m.seq = seq;
    m.content_type = 1;
    return m;
}

TEST_F(GroupLoopTest, ReadPositionsQueuedTogetherEachPostTheirCountAndLeaveTheStoreCurrent) {
    {
        auto local = outbox::open_local_cache(kServer, kAccount);
        ASSERT_TRUE(local) << local.error();
        const std::vector<ChatMessage> received{from_peer("p1", 1), from_peer("p1", 2),
                                                from_peer("p2", 5)};
        ASSERT_TRUE(cache::ingest_message_batch(*local, received));
    }
    start();
    open_account();
    // The test's write lock holds the loop at the command before them, so the three positions
    // wait in the queue together.
    auto lock = raw(cache_path());
    // The storage thread may still be opening its own connection.
    ASSERT_TRUE(
        eventually([&] { return cache::execute_batch(lock, "BEGIN IMMEDIATE").has_value(); }));
    send(RealtimeCommand::GroupDisbanded{{"g9", kGroupConversation}});
    send(RealtimeCommand::ApplyReadPosition{{"p1", kPersonConversation}, 0, 1});
    send(RealtimeCommand::ApplyReadPosition{{"p2", kPersonConversation}, 0, 5});
    send(RealtimeCommand::ApplyReadPosition{{"p1", kPersonConversation}, 0, 2});
    run(lock, "COMMIT");
    settle();
    Strings answers;
    std::ranges::copy_if(log, std::back_inserter(answers), [](const std::string& line) {
        return line.starts_with("113 ") || line.starts_with("115 ");
    });
    EXPECT_EQ(answers, (Strings{"115 p1/1 1", "113 p2/1", "113 p1/1"}));
    EXPECT_TRUE(logged("135").empty()) << logged("135").front();

    auto db = open(kServer, kAccount);
    EXPECT_EQ(cache_rows("SELECT count(*) FROM sdk_conversation_current"), Strings{"1"});
    auto store = SdkStore::load(*sdk_store_path(db, cache_path()));
    ASSERT_TRUE(store) << store.error();
    auto snapshot = read_conversation_snapshot(*store);
    ASSERT_TRUE(snapshot) << snapshot.error();
    Strings unread;
    for (const ConversationSummary& row : *snapshot) {
        unread.push_back(row.key.channel_id + " " + std::to_string(row.unread));
    }
    std::ranges::sort(unread);
    EXPECT_EQ(unread, (Strings{"p1 0", "p2 0"}));
}

}  // namespace
}  // namespace mirvok::core::realtime

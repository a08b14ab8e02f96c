// What the real-time loop does with what the service pushes: received messages through the
// message-storage thread into the real cache and store files, server commands that change the
// cache, stream ends and their timed loads, and the end of the loop with commands still queued.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "loop_test_support.hpp"

namespace mirvok::core::realtime {
namespace {

using qv::testing::OutgoingMessage;
using Strings = std::vector<std::string>;

// The sequence number is the id narrowed to 32 bits, so message 2 also has sequence 2; the history
// clear below relies on that. The text goes into the JSON unescaped.
OutgoingMessage text_message(std::string channel, std::uint64_t id, std::string text) {
    return {.channel_id = std::move(channel),
            .message_id = id,
            .message_seq = static_cast<std::uint32_t>(id),
            .payload = R"({"type":1,"content":")" + text + R"("})"};
}

// The parameter is raw JSON and must not be empty, or the payload would not parse. No sequence
// number is set, unlike in text_message.
OutgoingMessage command_message(std::uint64_t id, const std::string& name,
                                const std::string& param) {
    return {.channel_id = "p9",
            .message_id = id,
            .payload = R"({"type":99,"cmd":")" + name + R"(","param":)" + param + "}"};
}

class EventsTest : public LoopTest {
  protected:
    // The account is opened before the connection, so messages pushed once online have a cache to
    // go to. The options are moved on to start.
    void start_online(LoopOptions options = {}) {
        server = start_server();
        start(std::move(options));
        open_account();
        connect_online(tcp_endpoint(server->port()));
    }

    // A member rather than a local, because the tests go on pushing through it after start_online
    // has returned.
    std::unique_ptr<FakeRealtimeServer> server;
};

// The stores are read straight after the last event, with no further wait: a message posted before
// it was written could be missing there.
TEST_F(EventsTest, PushedMessagesAreStoredBeforeTheyArePosted) {
    start_online();
    for (std::uint64_t id = 1; id <= 40; ++id) {
        server->push_message(0, text_message("p9", id, "t" + std::to_string(id)));
    }
    // Messages arrive in order, so the event for 40 means the other 39 should already be in the
    // log, which the count then checks.
    ASSERT_EQ(next_matching("120 p9/1 40"), "120 p9/1 40");
    EXPECT_EQ(logged("120 ").size(), 40u);
    EXPECT_EQ(cache_rows("SELECT count(*) FROM message_v1 WHERE channel='p9'"), Strings{"40"});
    // The same messages must also be in the second store, which is read through its own library
    // call instead of SQL.
    auto local = outbox::open_local_cache(kServer, kAccount);
    ASSERT_TRUE(local && local->sdk_store);
    auto page = local->sdk_store->visible_history(
        local->sdk_store->api().tazu_store_visible_history, {"p9", 1}, 0, 50, kAccount);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page->messages.size(), 40u);
}

// Switches accounts while messages are still streaming in. How many land on either side depends on
// timing, so the test checks sums and matches instead of fixed counts.
TEST_F(EventsTest, ResultsForThePreviousAccountAreDropped) {
    start_online();
    for (std::uint64_t id = 1; id <= 300; ++id) {
        server->push_message(0, text_message("p9", id, "t"));
    }
    // Makes sure that storing for the first account has begun before the switch is queued.
    ASSERT_FALSE(next_matching("120 ").empty());
    send(RealtimeCommand::OpenAccount{kServer, "user-2"});
    // The switch waits behind the messages already taken in.
    ASSERT_FALSE(next_matching("126", 30s).empty())
        << logged("120 ").size() << " messages stored, and besides: " << logged_besides("120 ");
    // Messages still arriving go to the new account; nothing written for the first one shows
    // after the switch. Waits until every message is stored and its event taken (a loaded
    // machine takes longer than the usual fraction of a second).
    std::size_t first = 0, second = 0, after = 0;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    do {
        take_for(100ms);
        first = std::stoul(
            cache_rows("SELECT count(*) FROM message_v1 WHERE account='user-1' AND channel='p9'")
                .at(0));
        second = std::stoul(
            cache_rows("SELECT count(*) FROM message_v1 WHERE account='user-2' AND channel='p9'")
                .at(0));
        // Searching backwards finds the latest switch line, and base() turns that into a forward
        // iterator just past it. For a log of 120, 126, 120, 120 the count below starts at the
        // third line and gives 2.
        const auto switched =
            std::ranges::find_if(log.rbegin(), log.rend(), [](const std::string& l) {
                return l.starts_with("126");
            }).base();
        after = static_cast<std::size_t>(std::count_if(
            switched, log.end(), [](const std::string& l) { return l.starts_with("120 "); }));
    } while ((first + second != 300 || after != second) &&
             std::chrono::steady_clock::now() < deadline);
    // A late result of the first account would be logged after the switch without a row for
    // user-2, making the left side larger.
    EXPECT_EQ(after, second);
    EXPECT_EQ(first + second, 300u);
}

TEST_F(EventsTest, ServerCommandsChangeTheCacheAndArePosted) {
    start_online();
    server->push_message(0, text_message("p9", 1, "hello"));
    ASSERT_FALSE(next_matching("120 p9/1 1").empty());
    // Establishes a count of 1, so that the 0 read after the clear proves a change.
    ASSERT_EQ(cache_rows("SELECT unread FROM conversation_v1 WHERE channel='p9'"), Strings{"1"});

    server->push_message(
        0, command_message(2, "unreadClear", R"({"channel_id":"p9","channel_type":1,"unread":0})"));
    EXPECT_EQ(next_matching("115"), "115 p9/1 0");
    EXPECT_EQ(cache_rows("SELECT unread FROM conversation_v1 WHERE channel='p9'"), Strings{"0"});

    server->push_message(
        0, command_message(3, "conversationDeleted", R"({"channel_id":"p9","channel_type":1})"));
    EXPECT_EQ(next_matching("30"), "30 p9/1");
    EXPECT_EQ(cache_rows("SELECT count(*) FROM conversation_v1 WHERE channel='p9'"), Strings{"0"});
}

TEST_F(EventsTest, DeletesAndHistoryClearsFromTheServiceChangeTheCache) {
    start_online();
    for (std::uint64_t id = 1; id <= 3; ++id) {
        server->push_message(0, text_message("p9", id, "t" + std::to_string(id)));
    }
    // The rows have to exist before the delete and the clear arrive, or both would find nothing to
    // remove.
    ASSERT_FALSE(next_matching("120 p9/1 3").empty());

    server->push_message(
        0,
        command_message(10, "messageDeleted",
                        R"({"messages":[{"channel_id":"p9","channel_type":1,"message_id":"1"}]})"));
    EXPECT_EQ(next_matching("108"), "108 p9/1 1");
    EXPECT_EQ(cache_rows("SELECT id FROM message_v1 WHERE channel='p9' ORDER BY seq"),
              (Strings{"2", "3"}));

    // The clear includes its boundary: of the remaining messages 2 and 3, sequence 2 goes and 3
    // stays.
    const std::string clear =
        R"({"channel_id":"p9","channel_type":1,"unread":0,"history_cleared":true,)"
        R"("cleared_through_message_seq":2})";
    server->push_message(0, command_message(11, "unreadClear", clear));
    EXPECT_EQ(next_matching("109"), "109 p9/1 2");
    EXPECT_EQ(cache_rows("SELECT id FROM message_v1 WHERE channel='p9'"), Strings{"3"});
    // The same clear again has nothing to apply: the window is told to look again instead.
    server->push_message(0, command_message(12, "unreadClear", clear));
    EXPECT_EQ(next_matching("98"), "98 p9/1");
    EXPECT_TRUE(logged("135").empty());
}

// Gives id, sequence and attempt, as in "77 77 0". Another kind of request becomes "other", so a
// comparison fails with readable text. The pointer must not be null.
std::string describe_load(const RequestPtr& request) {
    const auto* load = as<WorkerRequest::LoadStreamMessage>(*request);
    if (load == nullptr) {
        return "other";
    }
    return load->message_id + " " + std::to_string(load->message_seq) + " " +
           std::to_string(load->attempt);
}

// A main queue with room for one request makes the loop hold back the second of two retries that
// fall due together.
TEST_F(EventsTest, AStreamEndLoadsTheFinalTextOnceAndRetriesBackOff) {
    start_online({.main_capacity = 1});
    server->push_stream(0, text_message("p9", 77, "x"), {"a", "b"});
    auto load = main_requests.receive_until(std::chrono::steady_clock::now() + 5s);
    ASSERT_TRUE(load);
    EXPECT_EQ(describe_load(*load), "77 77 0");
    // The end is also recorded in the cache, and the row stays until the final text has been
    // stored.
    EXPECT_EQ(cache_rows("SELECT id FROM pending_stream_end"), Strings{"77"});
    // The same end again starts no second load.
    server->push_stream(0, text_message("p9", 77, "x"), {"a"});
    EXPECT_TRUE(requests_for(main_requests, 300ms).empty());

    // Two retries due at once with room for one: both go, in order.
    send(RealtimeCommand::RetryStreamMessage{{"p9", 1}, "77", 77, 2});
    send(RealtimeCommand::RetryStreamMessage{{"p9", 1}, "78", 78, 2});
    // The loop must take both retries in before its clock moves, because their delay counts from
    // then.
    settle();
    // 749 ms is one short of the delay for attempt 2; the next millisecond completes 750 and
    // releases both.
    clock.advance(749ms);
    EXPECT_TRUE(requests_for(main_requests, 200ms).empty());
    clock.advance(1ms);
    Strings loads;
    // Receiving the first request frees the single slot, and only then can the second one follow.
    for (int i = 0; i < 2; ++i) {
        auto next = main_requests.receive_until(std::chrono::steady_clock::now() + 5s);
        ASSERT_TRUE(next);
        loads.push_back(describe_load(*next));
    }
    EXPECT_EQ(loads, (Strings{"77 77 2", "78 78 2"}));

    ChatMessage final_text;
    final_text.conversation = {"p9", 1};
    final_text.id = "77";
    final_text.seq = 77;
    final_text.sender = "u-peer";
    // The two pushed pieces "a" and "b" joined, standing for the loaded final text.
    final_text.text = "ab";
    final_text.content_type = 1;
    send(RealtimeCommand::StoreStreamedMessage{final_text});
    EXPECT_EQ(next_matching("124"), "124 p9/1 77");
    EXPECT_EQ(cache_rows("SELECT count(*) FROM pending_stream_end"), Strings{"0"});
    send(RealtimeCommand::StreamMessageGone{{"p9", 1}, "78"});
    EXPECT_EQ(next_matching("122"), "122 p9/1 78");
}

// RTLD_NOLOAD yields a handle only if the library is already in the process, so asking does not
// load it. A successful call still adds a reference, which has to be given back or the check
// itself would keep the library loaded.
bool tazu_loaded() {
    void* handle = ::dlopen(beside("libtazu.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        ::dlclose(handle);
    }
    return handle != nullptr;
}

TEST_F(LoopTest, ClosingTheQueueHandlesEveryWaitingCommandThenReleasesEverything) {
    auto server = start_server();
    start();
    open_account();
    connect_online(tcp_endpoint(server->port()));
    for (int i = 0; i < 5; ++i) {
        // The disband is queued ahead of the send to the same group, so each send meets a group
        // that is already gone and must report an error.
        ASSERT_TRUE(post_realtime_command(commands, RealtimeCommand{RealtimeCommand::GroupDisbanded{
                                                        {"g" + std::to_string(i), 2}}}));
        ASSERT_TRUE(post_realtime_command(commands, RealtimeCommand{RealtimeCommand::SendText{
                                                        {"g" + std::to_string(i), 2}, "x"}}));
    }
    // Closing stops new commands, but those already queued still have to be handled.
    commands.close();
    // Waits for the loop to finish before looking at the library, which the loop keeps loaded
    // while it runs.
    EXPECT_FALSE(completion.receive_until(std::chrono::steady_clock::now() + 5s));
    EXPECT_FALSE(tazu_loaded()) << "the library outlived the loop";
    // Every command was handled before the event queue's sender went.
    while (auto event = events.receive_until(std::chrono::steady_clock::now() + 1s)) {
        log.push_back(describe(**event));
    }
    // Ended differs from merely empty: it shows that the sender is gone as well as the queue
    // drained.
    EXPECT_EQ(events.try_receive().error(), ReceiveError::Ended);
    EXPECT_EQ(logged("135 send").size(), 5u);
    // The failed sends must not have created conversations for the disbanded groups.
    EXPECT_EQ(cache_rows("SELECT count(*) FROM conversation_v1 WHERE kind=2"), Strings{"0"});
    EXPECT_TRUE(server->closed(0) || server->connection_count() == 1);
}

}  // namespace
}  // namespace mirvok::core::realtime

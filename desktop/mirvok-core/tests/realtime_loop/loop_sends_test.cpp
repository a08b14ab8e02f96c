// Sends through the real-time loop: the outbox in the account's real cache and store files,
// libtazu.so beside the test program and the scripted service over TCP, whose acknowledgements
// the tests send when they want them. Time-outs run on the loop's virtual clock.
#include <gtest/gtest.h>

#include <algorithm>

#include "loop_test_support.hpp"
#include "mirvok-core/outbox/local_cache.hpp"

namespace mirvok::core::realtime {
namespace {

using qv::proto::ReasonCode;
using Strings = std::vector<std::string>;

const ConversationKey kPerson{"p1", kPersonConversation};

// The number after the kind of a description such as "129 7".
std::uint32_t outbox_id_of(const std::string& line) {
    return static_cast<std::uint32_t>(std::stoul(line.substr(line.find(' ') + 1)));
}

class SendTest : public LoopTest {
  protected:
    void start_online(PeerScript script = {}, LoopOptions options = {}) {
        server = start_server(std::move(script));
        start(std::move(options));
        open_account();
        connect_online(tcp_endpoint(server->port()));
    }

    // Sends a text and waits until it went out; its outbox id.
    std::uint32_t send_out(const ConversationKey& conversation, const std::string& text) {
        const std::size_t before = server->sends_received(0);
        send(RealtimeCommand::SendText{conversation, text});
        const std::string sent = next_matching("129 ");
        EXPECT_FALSE(sent.empty()) << "nothing went out";
        EXPECT_TRUE(eventually([&] { return server->sends_received(0) == before + 1; }));
        return sent.empty() ? 0 : outbox_id_of(sent);
    }

    // The client seq of the `index`-th send the service received.
    std::uint32_t client_seq(std::size_t index) const {
        return server->record(0).sends.at(index).packet.client_seq;
    }

    // The texts and ids of the store's history of a conversation, newest first.
    static Strings store_history(const ConversationKey& conversation) {
        auto local = outbox::open_local_cache(kServer, kAccount);
        EXPECT_TRUE(local) << local.error();
        if (!local || !local->sdk_store) {
            return {};
        }
        SdkStore& store = *local->sdk_store;
        auto page = store.visible_history(store.api().tazu_store_visible_history, conversation, 0,
                                          30, std::string_view(kAccount));
        EXPECT_TRUE(page) << page.error();
        Strings lines;
        for (const ChatMessage& m : page ? page->messages : std::vector<ChatMessage>{}) {
            lines.push_back(m.id + " " + m.text);
        }
        return lines;
    }

    std::unique_ptr<FakeRealtimeServer> server;
};

TEST_F(SendTest, ATextGoesOutWithItsClientNumberAndIsConfirmedIntoTheHistory) {
    start_online();
    send(RealtimeCommand::SendText{kPerson, "你好"});
    const std::string changed = next_matching("129 ");
    ASSERT_FALSE(changed.empty());
    const std::uint32_t id = outbox_id_of(changed);
    EXPECT_EQ(logged("125"), Strings{"125 p1/1 " + std::to_string(id) + " 你好 waiting"});
    const std::string sent = next_matching("127 ");
    EXPECT_EQ(sent, "127 1000 " + std::to_string(id) + " 1 accepted");

    const auto record = server->record(0);
    ASSERT_EQ(record.sends.size(), 1u);
    EXPECT_EQ(record.sends[0].content, R"({"type":1,"content":"你好"})");
    const std::string& number = record.sends[0].packet.client_msg_no;
    EXPECT_EQ(number.size(), 32u);
    EXPECT_TRUE(std::ranges::all_of(number, [](char c) { return std::isxdigit(c) != 0; }));
    EXPECT_EQ(store_history(kPerson), Strings{"1000 你好"});
    EXPECT_TRUE(logged("135").empty());
}

TEST_F(SendTest, AtMostFourWaitAndOverdueOnesAreFlaggedButStillConfirmedLate) {
    start_online({.ack_sends = false});
    for (int i = 1; i <= 5; ++i) {
        send(RealtimeCommand::SendText{kPerson, "m" + std::to_string(i)});
    }
    ASSERT_TRUE(eventually([&] { return server->sends_received(0) == 4; }));
    take_for(300ms);
    EXPECT_EQ(server->sends_received(0), 4u) << "a fifth went out with four outstanding";
    const Strings changed = logged("129 ");
    ASSERT_EQ(changed.size(), 4u);

    clock.advance(29s);
    EXPECT_TRUE(take_for(200ms).empty());
    clock.advance(1s);
    ASSERT_TRUE(eventually([&] { return server->sends_received(0) == 5; }));
    take_for(200ms);
    Strings flagged;
    for (const std::string& line : changed) {
        flagged.push_back("133 " + line.substr(4));
    }
    EXPECT_EQ(logged("133 "), flagged);

    clock.advance(10s);  // 40 s after the first send
    server->push_sendack(0, client_seq(0), 777, 7, ReasonCode::Success);
    EXPECT_EQ(next_matching("127 "), "127 777 " + changed[0].substr(4) + " 7 accepted");
    EXPECT_EQ(store_history(kPerson), Strings{"777 m1"});
}

TEST_F(SendTest, OnlyTheNewestSixtyFourOverdueSendsAreRemembered) {
    start_online({.ack_sends = false});
    constexpr std::size_t kSends = 65;
    for (std::size_t i = 0; i < kSends; ++i) {
        send(RealtimeCommand::SendText{kPerson, "m" + std::to_string(i)});
    }
    for (std::size_t out = 4; out < kSends + 4; out += 4) {
        const std::size_t expected_out = std::min(out, kSends);
        // Listed as sent only once the loop took the send's time.
        ASSERT_TRUE(eventually([&] {
            take_for(5ms);
            return logged("129 ").size() == expected_out;
        })) << logged("129 ").size()
            << " of " << expected_out;
        clock.advance(30s);
        ASSERT_TRUE(eventually([&] {
            take_for(5ms);
            return logged("133 ").size() == expected_out;
        })) << logged("133 ").size()
            << " flagged of " << expected_out << ", " << logged("129 ").size() << " sent";
    }
    server->push_sendack(0, client_seq(0), 900, 1, ReasonCode::Success);
    EXPECT_TRUE(take_for(300ms).empty()) << "the oldest overdue send was still matched";
    server->push_sendack(0, client_seq(1), 901, 2, ReasonCode::Success);
    EXPECT_EQ(next_matching("127 ").substr(0, 8), "127 901 ");
}

TEST_F(SendTest, RefusedSendsReportRejectionsOrTheirReasonText) {
    struct Case {
        ConversationKey conversation;
        std::uint8_t reason;
        Strings reports;  // 81 and 135 in order
    };
    const std::vector<Case> cases = {
        {kGroup, 4, {"81 g1/2 4"}},
        {kGroup, 13, {"81 g1/2 13"}},
        {kGroup, 25, {"81 g1/2 25"}},
        {kPerson, 13, {"135 send 没有权限向此会话发送消息"}},
        {kPerson, 6, {"135 send 发送失败，请重试"}},
        {kGroup, 3, {"135 send 你已不在该群聊或对方不是好友"}},
        {kPerson, 30, {"135 send 发送失败，请重试"}},
    };
    // Without a group-status queue group items go out without a status check.
    start_online({.ack_sends = false}, {.group_status = false});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        const std::uint32_t id = send_out(c.conversation, "x");
        log.clear();
        server->push_sendack(0, client_seq(i), 100 + i, 1, static_cast<ReasonCode>(c.reason));
        const std::string sent = next_matching("127 ");
        EXPECT_EQ(sent, "127 " + std::to_string(100 + i) + " " + std::to_string(id) + " 1 refused");
        take_for(100ms);
        Strings reports = logged("81 ");
        for (const std::string& line : logged("135 ")) {
            reports.push_back(line);
        }
        EXPECT_EQ(reports, c.reports);
    }
}

TEST_F(SendTest, OfflineSendsFailAtOnceAndAreRetriedOnceOnline) {
    server = start_server();
    start();
    open_account();
    send(RealtimeCommand::SendText{kPerson, "later"});
    const std::string queued = next_matching("125");
    ASSERT_TRUE(queued.starts_with("125 p1/1 ") && queued.ends_with(" later failed")) << queued;
    const std::string id = queued.substr(9, queued.find(' ', 9) - 9);
    const auto outbox_id = static_cast<std::uint32_t>(std::stoul(id));
    send(RealtimeCommand::RetryOutboxMessage{kPerson, outbox_id});
    EXPECT_EQ(next_matching("132"), "132 p1/1 " + id + " 网络未连接，请联网后重试");

    connect_online(tcp_endpoint(server->port()));
    EXPECT_EQ(take_for(300ms), Strings{}) << "a failed entry went out by itself";
    send(RealtimeCommand::RetryOutboxMessage{kPerson, outbox_id});
    EXPECT_EQ(next_matching("131"), "131 p1/1 " + id);
    EXPECT_EQ(next_matching("127 "), "127 1000 " + id + " 1 accepted");
}

TEST_F(SendTest, SendsTheLoopStoppedTrackingCanBeCancelledOrRetried) {
    start_online({.ack_sends = false});
    const std::uint32_t first = send_out(kPerson, "one");
    const std::uint32_t second = send_out(kPerson, "two");
    send(RealtimeCommand::CancelOutboxMessage{kPerson, first});
    EXPECT_EQ(next_matching("135"), "135 outbox_cancel 消息已提交或已移除");

    // A connect to another line abandons both: the service may or may not have them.
    auto other = start_server({.ack_sends = false});
    log.clear();
    send(RealtimeCommand::ConnectWithApiBase{tcp_endpoint(other->port()),
                                             *validate_api_base_url(kServer)});
    ASSERT_EQ(next_matching("3 false"), "3 false");
    EXPECT_EQ(logged("133 "),
              (Strings{"133 " + std::to_string(first), "133 " + std::to_string(second)}));

    send(RealtimeCommand::CancelOutboxMessage{kPerson, first});
    EXPECT_EQ(next_matching("130"), "130 p1/1 " + std::to_string(first));
    send(RealtimeCommand::RetryOutboxMessage{kPerson, second});
    EXPECT_EQ(next_matching("131"), "131 p1/1 " + std::to_string(second));
    EXPECT_EQ(next_matching("129 "), "129 " + std::to_string(second));
    EXPECT_TRUE(eventually([&] { return other->sends_received(0) == 1; }));
    EXPECT_TRUE(logged("135").empty());
}

TEST_F(SendTest, OwnMessagesFromTheServiceConfirmSendsWhoseAcknowledgementWasLost) {
    start_online({.ack_sends = false});
    const std::uint32_t id = send_out(kPerson, "lost ack");
    const std::string number = server->record(0).sends.at(0).packet.client_msg_no;
    const auto message = [&](std::string message_id, std::uint64_t seq, std::string sender) {
        ChatMessage m;
        m.conversation = kPerson;
        m.id = std::move(message_id);
        m.seq = seq;
        m.sender = std::move(sender);
        m.text = "lost ack";
        m.content_type = 1;
        m.sent_at = 1700000000;
        return m;
    };
    auto [reply, answer] = bounded<expected<void, std::string>>(1);
    send(RealtimeCommand::ConfirmSubmitted{std::move(reply),
                                           {{message("0", 5, kAccount), number},
                                            {message("-4", 5, kAccount), number},
                                            {message("5000", 0, kAccount), number},
                                            {message("5000", 4294967296ull, kAccount), number},
                                            {message("5000", 9, "someone-else"), number},
                                            {message("+5000", 9, kAccount), number}}});
    const auto answered = answer.receive_until(std::chrono::steady_clock::now() + 5s);
    ASSERT_TRUE(answered);
    EXPECT_TRUE(answered->has_value());
    take_for(200ms);
    EXPECT_EQ(logged("127 "), Strings{"127 5000 " + std::to_string(id) + " 9 accepted"});
    // It is no longer waited for.
    clock.advance(30s);
    EXPECT_TRUE(take_for(300ms).empty());
}

// A send the line broke under: no acknowledgement can come for it any more, and only the
// service's history tells whether it was stored. A conversation sync begun once the loop was
// online again settles it: confirmed when the sync confirmed it, otherwise failed, so that the
// user can send it again.
class LostSendTest : public SendTest {
  protected:
    void SetUp() override {
        server = start_server();
        server->script_connection(0, {.hang_up_on_send = true});
        start();
        open_account();
        connect_online(tcp_endpoint(server->port()));
        before_loss = clock.now();
        clock.advance(1ms);
        lost = send_out(kPerson, "lost");
        number = server->record(0).sends.at(0).packet.client_msg_no;
        ASSERT_EQ(next_matching("133 "), "133 " + std::to_string(lost));
        ASSERT_EQ(next_matching("84 3"), "84 3") << "not back online";
    }

    // What the loop posts on a sync's settling, up to a marker.
    Strings settled_by(LoopInstant began, const std::string& account = kAccount) {
        log.clear();
        send(RealtimeCommand::SettleUnansweredSends{kServer, account, began});
        settle();
        Strings sent = logged("127 ");
        for (const std::string& line : logged("135 ")) {
            sent.push_back(line);
        }
        return sent;
    }

    LoopInstant before_loss;
    std::uint32_t lost = 0;
    std::string number;
};

TEST_F(LostSendTest, ASyncBegunAfterTheReconnectionFailsItAndARetrySendsItOnce) {
    EXPECT_EQ(settled_by(before_loss), Strings{}) << "a sync begun before the loss settled it";
    EXPECT_EQ(settled_by(clock.now(), "someone-else"), Strings{}) << "another account's sync";
    const std::string id = std::to_string(lost);
    EXPECT_EQ(settled_by(clock.now()), Strings{"127 0 " + id + " 0 refused"});
    EXPECT_EQ(settled_by(clock.now()), Strings{}) << "settled twice";

    send(RealtimeCommand::RetryOutboxMessage{kPerson, lost});
    EXPECT_EQ(next_matching("131"), "131 p1/1 " + id);
    EXPECT_EQ(next_matching("127 "), "127 1000 " + id + " 1 accepted");
    EXPECT_EQ(server->sends_received(1), 1u);
    EXPECT_EQ(server->record(1).sends.at(0).content, R"({"type":1,"content":"lost"})");
    EXPECT_EQ(store_history(kPerson), Strings{"1000 lost"});
}

TEST_F(LostSendTest, OneTheSyncConfirmedStaysConfirmedAndIsNotSentAgain) {
    ChatMessage stored;
    stored.conversation = kPerson;
    stored.id = "5000";
    stored.seq = 9;
    stored.sender = kAccount;
    stored.text = "lost";
    stored.content_type = 1;
    auto [reply, answer] = bounded<expected<void, std::string>>(1);
    send(RealtimeCommand::ConfirmSubmitted{std::move(reply), {{stored, number}}});
    const auto answered = answer.receive_until(std::chrono::steady_clock::now() + 5s);
    ASSERT_TRUE(answered);
    EXPECT_TRUE(answered->has_value());
    EXPECT_EQ(next_matching("127 "), "127 5000 " + std::to_string(lost) + " 9 accepted");
    EXPECT_EQ(settled_by(clock.now()), Strings{});
    take_for(300ms);
    EXPECT_EQ(server->sends_received(1), 0u);
    EXPECT_EQ(store_history(kPerson), Strings{"5000 lost"});
}

TEST_F(SendTest, EnqueueRepliesAndRefusesWithoutAnAccountOrForAnEndedGroup) {
    start();
    auto [reply, answer] = bounded<expected<void, std::string>>(1);
    send(RealtimeCommand::EnqueueMessage{std::move(reply), kPerson, "x", ""});
    auto answered = answer.receive_until(std::chrono::steady_clock::now() + 5s);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->error(), "发送队列不可用");

    open_account();
    send(RealtimeCommand::GroupDisbanded{kGroup});
    send(RealtimeCommand::EnqueuePrepared{std::nullopt, kGroup, "x", R"({"type":1,"content":"x"})",
                                          OperationScope::Forward});
    EXPECT_EQ(next_matching("135"), "135 forward 群聊已结束");
    send(RealtimeCommand::EnqueuePrepared{7, kPerson, "x", R"({"type":1,"content":"x"})",
                                          OperationScope::Attachment});
    EXPECT_EQ(next_matching("28"), "28");
}

// Queued texts go out one a pass without a pause between them: the pass that takes one polls
// without waiting and goes on at once after the send. With the clock's pauses held, the loop let
// out of one pause sends all four queued texts, and pauses again only once four wait for their
// acknowledgement and nothing moves, so a stalled loop does not spin.
TEST_F(SendTest, QueuedTextsGoOutBackToBackAndTheLoopPausesOnceNothingMoves) {
    start_online({.ack_sends = false});
    clock.hold_pauses(true);
    ASSERT_TRUE(eventually([&] { return clock.pausing(); })) << "the idle loop did not pause";
    for (int i = 1; i <= 4; ++i) {
        send(RealtimeCommand::SendText{kPerson, "text " + std::to_string(i)});
    }
    clock.end_one_pause();
    EXPECT_TRUE(eventually([&] { return server->sends_received(0) == 4; }))
        << server->sends_received(0) << " of 4 went out before the loop paused";
    EXPECT_TRUE(eventually([&] { return clock.pausing(); })) << "the stalled loop did not pause";
    EXPECT_EQ(server->sends_received(0), 4u);
    clock.hold_pauses(false);
}

// Once the loop found nothing to send it stops asking the outbox until something can have
// changed it. The virtual clock stands still here, so only that tracking can get these out:
// each step waits first, letting the loop settle on an empty outbox.
TEST_F(SendTest, AnIdleLoopSendsWhateverBecomesSendableWithoutTimePassing) {
    server = start_server({.ack_sends = false});
    start();
    open_account();
    auto [reply, answer] = bounded<expected<void, std::string>>(1);
    send(RealtimeCommand::EnqueueMessage{std::move(reply), kPerson, "queued offline", ""});
    ASSERT_TRUE(answer.receive_until(std::chrono::steady_clock::now() + 5s));
    connect_online(tcp_endpoint(server->port()));
    std::size_t sends = 0;
    const auto goes_out = [&](const char* what) {
        ++sends;
        EXPECT_TRUE(eventually([&] { return server->sends_received(0) == sends; })) << what;
        sends = server->sends_received(0);
    };
    const auto idle = [&] { take_for(150ms); };
    goes_out("queued before the connect");
    server->push_sendack(0, client_seq(0), 500, 1, ReasonCode::Success);

    idle();
    send(RealtimeCommand::SendText{kPerson, "typed"});
    goes_out("a typed text");

    idle();
    send(RealtimeCommand::EnqueuePrepared{std::nullopt, kPerson, "reply",
                                          R"({"type":1,"content":"reply"})", OperationScope::Send});
    goes_out("a prepared payload");

    // A refused send fails its entry; a retry queues it again.
    server->push_sendack(0, client_seq(2), 501, 2, static_cast<ReasonCode>(6));
    const std::string refused = next_matching("127 501 ");
    ASSERT_FALSE(refused.empty());
    idle();
    send(RealtimeCommand::RetryOutboxMessage{kPerson, outbox_id_of(refused.substr(4))});
    goes_out("a retried entry");

    // A group item waits unsent until the group's status is known.
    idle();
    send(RealtimeCommand::SendText{kGroup, "to the group"});
    auto request = group_requests.receive_until(std::chrono::steady_clock::now() + 5s);
    ASSERT_TRUE(request);
    const auto* check = as<WorkerRequest::CheckGroupStatus>(**request);
    ASSERT_NE(check, nullptr);
    idle();
    EXPECT_EQ(server->sends_received(0), sends) << "an unchecked group item went out";
    send(RealtimeCommand::GroupStatusChecked{{}, {kGroup}, check->connection});
    goes_out("a group item once the group is known");

    // With four outstanding a fifth waits; an acknowledgement makes room for it.
    send(RealtimeCommand::SendText{kPerson, "four"});
    goes_out("a fourth outstanding");
    send(RealtimeCommand::SendText{kPerson, "five"});
    idle();
    EXPECT_EQ(server->sends_received(0), sends) << "a fifth went out with four outstanding";
    server->push_sendack(0, client_seq(1), 502, 3, ReasonCode::Success);
    goes_out("the fifth after an acknowledgement");
}

}  // namespace
}  // namespace mirvok::core::realtime

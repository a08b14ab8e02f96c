// The wallet and red-packet requests through a whole worker: the pending-check mark in the
// account's cache file, every road of a send, and the details, status, claims and claim of a
// received packet.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/cache/red_packet_marks.hpp"
#include "mirvok-core/worker/wallet_requests.hpp"
#include "worker_requests_e2e_support.hpp"

namespace mirvok::core::dispatch_test {
namespace {

constexpr const char* kPassword = "135790";
constexpr const char* kWallets =
    R"({"success":true,"result":[{"currency":{"id":"c1","symbol":"¥","name":"人民币"},"balance":"10.50"}]})";
constexpr const char* kCreated =
    R"({"success":true,"result":{"id":"rp1","senderId":"u1","currencyId":"c1","totalCount":1,"totalAmount":"1.00"}})";
constexpr const char* kRejected = "钱包服务拒绝了红包请求，请检查余额和支付密码";
constexpr const char* kSendUnknown = "发送结果待确认，请先核对钱包记录，勿重复支付";
constexpr const char* kQueueUnknown = "红包已创建，消息入队结果待确认，请核对钱包和聊天记录";
constexpr const char* kPendingCheck = "有红包待核对，请先查看钱包记录";

RedPacketSendRequest send_form() {
    RedPacketSendRequest form;
    form.target = kPeer;
    form.currency = {"c1", "¥", "10.50"};
    form.sender_name = "安";
    form.payment_password = kPassword;
    form.amount = 100;
    form.count = 1;
    return form;
}

std::string details_of(const std::string& id, const std::string& claims = "[]") {
    return R"({"success":true,"result":{"id":")" + id +
           R"(","remainingCount":1,"totalCount":2,"totalAmount":"1.00","currency":{"symbol":"¥"},)"
           R"("currencyId":"c1","redEnvelopeState":"Active","expireTime":"2030-01-01T00:00:00Z",)"
           R"("redEnvelopeClaims":)" +
           claims + "}}";
}

ChatMessage packet_message(std::optional<std::string> packet_id) {
    ChatMessage message;
    message.conversation = kPeer;
    message.id = "105";
    message.seq = 5;
    message.sender = "u2";
    message.content_type = 9;
    if (packet_id) {
        message.detail = MessageDetail{MessageDetail::RedPacket{*packet_id, "恭喜", "", 0, {}}};
    }
    return message;
}

class WalletRequests : public RequestsEndToEnd {
  protected:
    WalletRequests() {
        answer("GET", "payment/wallet/all", 200, kWallets);
        answer("POST", "payment/red-envelope/send", 200, kCreated);
    }
    ~WalletRequests() override { set_red_packet_reply_limit(kRedPacketReplyLimit); }

    bool mark_present() {
        auto db = own_cache();
        auto present = cache::has_packet_issue_mark(db);
        EXPECT_TRUE(present);
        return present && *present;
    }
    void set_mark(bool present) {
        auto db = own_cache();
        if (present) {
            ASSERT_TRUE(cache::set_packet_issue_mark(db));
        } else {
            ASSERT_TRUE(cache::clear_packet_issue_mark(db));
        }
    }
    // The failure text of the next `RedPacketSent`; "" for a success, "none" when none came.
    std::string next_send_answer() {
        const auto* sent = next<WorkerEvent::RedPacketSent>();
        if (!sent) {
            return "none";
        }
        return sent->failure.value_or("");
    }
    std::size_t sends() const { return requests_to("POST", "payment/red-envelope/send").size(); }
    std::size_t wallet_reads() const { return requests_to("GET", "payment/wallet/all").size(); }
};

TEST_F(WalletRequests, ThePendingCheckMarkDecidesEachWalletRequestAndSend) {
    answer("POST", "payment/red-envelope/send", 200, R"({"success":false})");
    restore_settled();
    const struct {
        bool mark_before;
        int request;         // 0, 2 or 1
        std::string answer;  // the send's failure, or "pending" / "wallets" for the lists
        bool wallets_asked;
        bool send_made;
        bool mark_after;
    } cases[] = {
        {false, 0, "wallets", true, false, false},
        {true, 0, "pending", false, false, true},
        {false, 2, "wallets", true, false, false},
        {true, 2, "wallets", true, false, false},  // opening the form is the user's check
        {false, 1, kRejected, false, true, false},
        {true, 1, kPendingCheck, false, false, true},
    };
    std::uint64_t generation = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mark_before) + " request " + std::to_string(c.request));
        set_mark(c.mark_before);
        const std::size_t wallets_before = wallet_reads();
        const std::size_t sends_before = sends();
        ++generation;
        mark();
        if (c.request == 1) {
            ASSERT_TRUE(submit_new<WorkerRequest::SendRedPacket>(send_form()));
            EXPECT_EQ(next_send_answer(), c.answer);
        } else {
            if (c.request == 0) {
                ASSERT_TRUE(submit_new<WorkerRequest::LoadWallets>(generation));
            } else {
                ASSERT_TRUE(submit_new<WorkerRequest::LoadWalletsForSend>(generation));
            }
            const auto* loaded = next<WorkerEvent::WalletsLoaded>();
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(loaded->generation, generation);
            ASSERT_TRUE(loaded->wallets) << loaded->wallets.error();
            if (c.answer == "pending") {
                EXPECT_EQ(*loaded->wallets, (WalletList{{}, true}));
            } else {
                EXPECT_EQ(*loaded->wallets,
                          (WalletList{{WalletBalance{"c1", "¥", "10.50"}}, false}));
            }
        }
        EXPECT_EQ(wallet_reads() - wallets_before, c.wallets_asked ? 1u : 0u);
        EXPECT_EQ(sends() - sends_before, c.send_made ? 1u : 0u);
        EXPECT_EQ(mark_present(), c.mark_after);
        EXPECT_EQ(failures_since_mark(), std::vector<std::string>{});
    }
    expect_token(requests_to("GET", "payment/wallet/all"));
}

TEST_F(WalletRequests, ACreatedPacketReachesTheRealtimeServerAndNoOutputShowsThePassword) {
    restore_settled();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(submit_new<WorkerRequest::SendRedPacket>(send_form()));
    const std::string answered = next_send_answer();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answered, "");
    EXPECT_FALSE(mark_present());
    EXPECT_EQ(out.find(kPassword), std::string::npos);
    EXPECT_EQ(err.find(kPassword), std::string::npos);

    const auto sent = requests_to("POST", "payment/red-envelope/send");
    ASSERT_EQ(sent.size(), 1u);
    expect_token(sent);
    EXPECT_EQ(JsonValue::parse(sent[0].body)["paymentPassword"], kPassword);
    for (int i = 0; i < 100 && realtime_server_->sends_received(0) == 0; ++i) {
        std::this_thread::sleep_for(50ms);
    }
    const auto record = realtime_server_->record(0);
    ASSERT_EQ(record.sends.size(), 1u);
    EXPECT_NE(record.sends[0].content.find(R"("red_packet_id":"rp1")"), std::string::npos)
        << record.sends[0].content;
    EXPECT_EQ(record.sends[0].content.find(kPassword), std::string::npos);
}

TEST_F(WalletRequests, EachSendOutcomeKeepsOrClearsTheMark) {
    ScriptedRealtime realtime;
    restore_settled(scripted_bodies(realtime), false);
    set_red_packet_reply_limit(300ms);
    enum class Reply { none, success, failure, withheld, dropped };
    const struct {
        const char* name;
        RestReply service;
        Reply realtime;
        std::string answer;
        bool mark_after;
    } cases[] = {
        {"rejected", reply(200, R"({"success":false})"), Reply::none, kRejected, false},
        {"dropped connection", dropped_connection(), Reply::none, kSendUnknown, true},
        {"5xx", refusal(503, "钱包维护中"), Reply::none, kSendUnknown, true},
        {"unreadable", reply(200, "ok"), Reply::none, kSendUnknown, true},
        {"queued", reply(200, kCreated), Reply::success, "", false},
        {"loop answers a failure", reply(200, kCreated), Reply::failure, kQueueUnknown, true},
        {"reply withheld", reply(200, kCreated), Reply::withheld, kQueueUnknown, true},
        {"command dropped", reply(200, kCreated), Reply::dropped, kQueueUnknown, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_mark(false);
        service_.script(RestOrigin::Api, "POST",
                        std::string(kApiPath) + "payment/red-envelope/send", c.service);
        mark();
        ASSERT_TRUE(submit_new<WorkerRequest::SendRedPacket>(send_form()));
        std::optional<RealtimeCommand::EnqueueMessage> held;
        if (c.realtime != Reply::none) {
            auto command = realtime.next_of<RealtimeCommand::EnqueueMessage>();
            ASSERT_TRUE(command);
            EXPECT_EQ(command->conversation, kPeer);
            EXPECT_EQ(command->text, "[红包] 恭喜发财，大吉大利");
            EXPECT_NE(command->payload.find(R"("red_packet_id":"rp1")"), std::string::npos);
            if (c.realtime == Reply::success) {
                ASSERT_TRUE(command->reply.try_send(expected<void, std::string>()));
            } else if (c.realtime == Reply::failure) {
                ASSERT_TRUE(command->reply.try_send(unexpected(std::string("队列已满"))));
            } else if (c.realtime == Reply::withheld) {
                held = std::move(*command);
            }
        }
        EXPECT_EQ(next_send_answer(), c.answer);
        held.reset();
        EXPECT_EQ(mark_present(), c.mark_after);
        EXPECT_EQ(failures_since_mark(), std::vector<std::string>{});
    }
    // Nothing went to the real-time loop for the sends the service did not create.
    EXPECT_FALSE(realtime.next_of<RealtimeCommand::EnqueueMessage>(200ms));
}

TEST_F(WalletRequests, ACreatedPacketTheRealtimeQueueRefusesKeepsTheMark) {
    restore_with_realtime_gone();
    ASSERT_TRUE(submit_new<WorkerRequest::SendRedPacket>(send_form()));
    EXPECT_EQ(next_send_answer(), kQueueUnknown);
    EXPECT_TRUE(mark_present());
    EXPECT_EQ(sends(), 1u);
    // The mark now refuses the next send before the service is asked.
    ASSERT_TRUE(submit_new<WorkerRequest::SendRedPacket>(send_form()));
    EXPECT_EQ(next_send_answer(), kPendingCheck);
    EXPECT_EQ(sends(), 1u);
}

TEST_F(WalletRequests, AnOwnClaimIsRecordedAndLaterStatusQueriesSkipTheService) {
    answer(
        "PUT", "payment/red-envelope-claim/claiming", 200,
        R"({"success":true,"result":{"receiverId":"u1","amount":"0.50","creationTime":"t","redEnvelope":{"id":"rp1"}}})");
    restore_settled();
    ASSERT_TRUE(submit_new<WorkerRequest::ClaimRedPacket>("rp1"));
    const auto* claimed = next<WorkerEvent::RedPacketClaimed>();
    ASSERT_NE(claimed, nullptr);
    EXPECT_EQ(claimed->packet_id, "rp1");
    ASSERT_TRUE(claimed->claim);
    EXPECT_EQ(*claimed->claim, (RedPacketClaim{"u1", "0.50", "t"}));
    EXPECT_EQ(kinds_since_mark(),
              (std::vector<WorkerEventKind>{K::ClaimedRedPacketsLoaded, K::RedPacketClaimed}));
    EXPECT_EQ(as<WorkerEvent::ClaimedRedPacketsLoaded>(*since_mark()[0])->packet_ids,
              std::vector<std::string>{"rp1"});
    const auto claims = requests_to("PUT", "payment/red-envelope-claim/claiming");
    ASSERT_EQ(claims.size(), 1u);
    EXPECT_EQ(claims[0].body, R"({"id":"rp1"})");
    expect_token(claims);
    {
        auto db = own_cache();
        const auto recorded = cache::is_red_packet_claimed(db, "rp1");
        ASSERT_TRUE(recorded);
        EXPECT_TRUE(*recorded);
    }

    mark();
    ASSERT_TRUE(submit_new<WorkerRequest::QueryRedPacketStatus>(packet_message("rp1")));
    const auto* status = next<WorkerEvent::RedPacketStatus>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->details, std::nullopt);
    EXPECT_EQ(status->conversation, kPeer);
    EXPECT_EQ(status->message_seq, 5u);
    EXPECT_EQ(kinds_since_mark(),
              (std::vector<WorkerEventKind>{K::ClaimedRedPacketsLoaded, K::RedPacketStatus}));
    EXPECT_TRUE(requests_to("GET", "payment/red-envelope/rp1").empty());
}

TEST_F(WalletRequests, AStatusQueryWithoutAPacketDetailFetchesAndStoresTheMessageFirst) {
    answer("GET", "payment/red-envelope/rp2", 200, details_of("rp2"));
    restore_settled();
    answer("POST", "message/channel/sync", 200,
           R"({"messages":[{"message_id":"105","message_seq":5,"from_uid":"u2","timestamp":1005,)"
           R"("payload":{"type":9,"red_packet_id":"rp2","remark":"恭喜"}}]})");
    ASSERT_TRUE(submit_new<WorkerRequest::QueryRedPacketStatus>(packet_message(std::nullopt)));
    const auto* status = next<WorkerEvent::RedPacketStatus>();
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(status->details);
    EXPECT_EQ(status->details->total_count, 2u);
    ASSERT_TRUE(status->detail);
    const auto* packet = std::get_if<MessageDetail::RedPacket>(&status->detail->value);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->id, "rp2");
    EXPECT_EQ(requests_to("POST", "message/channel/sync").size(), 1u);
    const auto asked = requests_to("GET", "payment/red-envelope/rp2");
    ASSERT_EQ(asked.size(), 1u);
    expect_token(asked);
    EXPECT_TRUE(requests_to("GET", "payment/currency/all").empty());  // no currency lookup
    {
        auto db = own_cache();
        auto stored = cache::load_message(db, kPeer, "105");
        ASSERT_TRUE(stored && *stored);
        EXPECT_EQ((*stored)->content_type, 9u);
    }

    // A message that is gone answers without details and asks for no packet.
    answer("POST", "message/channel/sync", 200, R"({"messages":[]})");
    ASSERT_TRUE(submit_new<WorkerRequest::QueryRedPacketStatus>(packet_message(std::nullopt)));
    status = next<WorkerEvent::RedPacketStatus>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->details, std::nullopt);
    EXPECT_EQ(requests_to("GET", "payment/red-envelope/rp2").size(), 1u);

    // A failing packet read is an answer without details, never a failure text.
    answer("GET", "payment/red-envelope/rp4", 500, JsonValue{{"msg", "红包不存在"}}.dump());
    mark();
    ASSERT_TRUE(submit_new<WorkerRequest::QueryRedPacketStatus>(packet_message("rp4")));
    status = next<WorkerEvent::RedPacketStatus>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->details, std::nullopt);
    EXPECT_EQ(failures_since_mark(), std::vector<std::string>{});
}

TEST_F(WalletRequests, DetailsAndClaimPagesEchoTheirRequest) {
    answer("GET", "payment/red-envelope/rp3", 200,
           details_of("rp3", R"([{"receiverId":"u1","amount":"0.40","creationTime":"t"}])"));
    answer(
        "GET", "payment/red-envelope-claim/paging", 200,
        R"({"success":true,"result":{"items":[{"receiverId":"u7","amount":"0.10","creationTime":"t","redEnvelope":{"id":"rp1"}}]}})");
    restore_settled();
    ASSERT_TRUE(submit_new<WorkerRequest::LoadRedPacket>("rp3"));
    const auto* loaded = next<WorkerEvent::RedPacketLoaded>();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->packet_id, "rp3");
    ASSERT_TRUE(loaded->details) << loaded->details.error();
    EXPECT_EQ(loaded->details->claims.size(), 1u);
    // The own claim among the details is recorded and announced before the answer.
    EXPECT_EQ(kinds_since_mark(),
              (std::vector<WorkerEventKind>{K::ClaimedRedPacketsLoaded, K::RedPacketLoaded}));

    mark();
    ASSERT_TRUE(submit_new<WorkerRequest::LoadRedPacketClaims>(30, "rp1"));
    const auto* page = next<WorkerEvent::RedPacketClaimsLoaded>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->offset, 30u);
    EXPECT_EQ(page->packet_id, "rp1");
    ASSERT_TRUE(page->page) << page->page.error();
    EXPECT_EQ(page->page->claims.size(), 1u);
    // Another user's claim records nothing.
    EXPECT_EQ(kinds_since_mark(), std::vector<WorkerEventKind>{K::RedPacketClaimsLoaded});
    const auto paged = requests_to("GET", "payment/red-envelope-claim/paging");
    ASSERT_EQ(paged.size(), 1u);
    EXPECT_EQ(paged[0].target,
              std::string(kApiPath) +
                  "payment/red-envelope-claim/paging?redEnvelopeId=rp1&skip=30&limit=30");
    expect_token(paged);
}

TEST_F(WalletRequests, BeforeSignInEveryAnswerCarriesItsFailureInsideItsEvent) {
    start_worker(real_bodies());
    ASSERT_TRUE(wait_for_kind(K::SignInRequired));
    mark();
    ASSERT_TRUE(submit_new<WorkerRequest::LoadWallets>(3));
    const auto* wallets = next<WorkerEvent::WalletsLoaded>();
    ASSERT_NE(wallets, nullptr);
    EXPECT_EQ(wallets->wallets,
              (expected<WalletList, std::string>(unexpected(std::string("本地缓存不可用")))));
    EXPECT_EQ(wallets->generation, 3u);
    ASSERT_TRUE(submit_new<WorkerRequest::SendRedPacket>(send_form()));
    EXPECT_EQ(next_send_answer(), "本地缓存不可用");
    ASSERT_TRUE(submit_new<WorkerRequest::LoadRedPacket>("rp1"));
    const auto* loaded = next<WorkerEvent::RedPacketLoaded>();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->details,
              (expected<RedPacketInfo, std::string>(unexpected(std::string("请先登录")))));
    ASSERT_TRUE(submit_new<WorkerRequest::LoadRedPacketClaims>(0, "rp1"));
    const auto* page = next<WorkerEvent::RedPacketClaimsLoaded>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->page.error(), "请先登录");
    ASSERT_TRUE(submit_new<WorkerRequest::ClaimRedPacket>("rp1"));
    const auto* claimed = next<WorkerEvent::RedPacketClaimed>();
    ASSERT_NE(claimed, nullptr);
    EXPECT_EQ(claimed->claim.error(), "请先登录");
    ASSERT_TRUE(submit_new<WorkerRequest::QueryRedPacketStatus>(packet_message("rp1")));
    const auto* status = next<WorkerEvent::RedPacketStatus>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->details, std::nullopt);
    EXPECT_EQ(failures_since_mark(), std::vector<std::string>{});
    EXPECT_TRUE(service_.requests(RestOrigin::Api).empty());
}

}  // namespace
}  // namespace mirvok::core::dispatch_test

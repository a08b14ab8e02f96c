/*
 * Checks the worker's request, event and real-time command types: their numbers and names, casts
 * by kind, constructor field order, the release of reply slots, and printers that leave secrets
 * out. The tests build these values directly and start no worker; the one extra thread is a waiter
 * blocked on a reply slot. The slot tests rest on ownership: a slot's sending end lives inside the
 * request or command, so destroying that object, or the queue it waits in, is what ends the wait.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "mirvok-core/channel.hpp"
#include "mirvok-core/vocabulary/event.hpp"
#include "mirvok-core/vocabulary/operation_scope.hpp"
#include "mirvok-core/vocabulary/realtime_command.hpp"
#include "mirvok-core/vocabulary/request.hpp"

namespace mirvok::core {
namespace {

using namespace std::chrono_literals;

// Shared by the tests below, so a conversation read back from a request can be compared with the
// one put in.
const ConversationKey kGroup{"g-1", kGroupConversation};

TEST(WorkerVocabularyTest, KindsCarryTheSystemsNumbersAndNames) {
    // The highest rows in the table sit one below these counts for requests (111 of 112) and
    // events (135 of 136). A kind appended at the end therefore breaks the count check even though
    // every row still matches.
    EXPECT_EQ(kWorkerRequestKindCount, 112u);
    EXPECT_EQ(kWorkerEventKindCount, 136u);
    EXPECT_EQ(kRealtimeCommandCount, 21u);
    struct Row {
        int number;
        std::string_view name;
        std::string_view actual;
    };
    // If Connect moved to another number, the name of 36 would no longer be "Connect" and its row
    // would fail.
    const Row rows[] = {
        {0, "LoadWallets", kind_name(WorkerRequestKind{0})},
        {30, "LoginWithPassword", kind_name(WorkerRequestKind{30})},
        {36, "Connect", kind_name(WorkerRequestKind{36})},
        {107, "LoadVoice", kind_name(WorkerRequestKind{107})},
        {111, "DiscardMedia", kind_name(WorkerRequestKind{111})},
        {0, "LoginCaptcha", kind_name(WorkerEventKind{0})},
        {37, "AvatarChanged", kind_name(WorkerEventKind{37})},
        {38, "AvatarVersionChanged", kind_name(WorkerEventKind{38})},
        {123, "StreamEnded", kind_name(WorkerEventKind{123})},
        {135, "OperationFailed", kind_name(WorkerEventKind{135})},
        {0, "OpenAccount", command_name(0)},
        {2, "ConnectWithApiBase", command_name(2)},
        {19, "EnqueuePrepared", command_name(19)},
    };
    for (const Row& row : rows) {
        // The number 0 stands in the table three times, once for each vocabulary, so on a failure
        // the name is needed as well to tell which row broke.
        EXPECT_EQ(row.actual, row.name) << row.number;
    }
    EXPECT_EQ(static_cast<int>(WorkerRequest::SendTrackedFile::kKind), 102);
    EXPECT_EQ(static_cast<int>(WorkerEvent::MessageQueued::kKind), 125);
    // Here the number comes from the alternative a command object holds, while `kKind` above is
    // read from the class without an object.
    EXPECT_EQ(RealtimeCommand{RealtimeCommand::EnqueueMessage{}}.number(), 18u);
    EXPECT_EQ(RealtimeCommand{RealtimeCommand::FlushReadReportsSoon{}}.number(), 9u);
}

TEST(WorkerVocabularyTest, OperationScopesAreTheFiftyThreeFixedLabels) {
    EXPECT_EQ(kOperationScopeCount, 53u);
    // A set keeps one copy of equal labels, so two scopes sharing a label would leave 52 entries
    // and fail the size check after the loop.
    std::set<std::string_view> labels;
    for (std::size_t i = 0; i < kOperationScopeCount; ++i) {
        // The cast walks the values 0 to 52, so the scopes must be numbered from zero without gaps
        // for each one to be reached.
        const auto text = label(static_cast<OperationScope>(i));
        EXPECT_FALSE(text.empty());
        labels.insert(text);
    }
    EXPECT_EQ(labels.size(), kOperationScopeCount);
    EXPECT_EQ(label(OperationScope::Cache), "cache");
    EXPECT_EQ(label(OperationScope::GroupInviteSubmit), "group_invite_submit");
    EXPECT_EQ(label(OperationScope::LocalMessageSearch), "local_message_search");
    EXPECT_EQ(label(OperationScope::ImConnection), "im_connection");
    EXPECT_EQ(label(OperationScope::Sync), "sync");
}

TEST(WorkerVocabularyTest, DowncastsAreCheckedByKind) {
    // Held through the base type, so the casts below have to go by the kind the object reports and
    // not by its static type.
    std::unique_ptr<WorkerRequest> request = std::make_unique<WorkerRequest::SearchUser>("alice");
    ASSERT_EQ(request->kind(), WorkerRequestKind::SearchUser);
    ASSERT_NE(as<WorkerRequest::SearchUser>(*request), nullptr);
    EXPECT_EQ(as<WorkerRequest::SearchUser>(*request)->keyword, "alice");
    EXPECT_EQ(as<WorkerRequest::LoadContactCard>(*request), nullptr);

    // A refused owning cast leaves the request where it was.
    EXPECT_EQ(take_as<WorkerRequest::LoadContactCard>(request), nullptr);
    ASSERT_NE(request, nullptr);
    // A matching owning cast moves the object out: the source pointer becomes null and `search` is
    // the sole owner.
    auto search = take_as<WorkerRequest::SearchUser>(request);
    EXPECT_EQ(request, nullptr);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->keyword, "alice");

    const std::unique_ptr<WorkerEvent> event = std::make_unique<WorkerEvent::OperationFailed>(
        "无法写入本地缓存：disk full", OperationScope::Cache);
    // Read through a const reference, as a receiver that only looks at an event would do.
    const WorkerEvent& view = *event;
    ASSERT_NE(as<WorkerEvent::OperationFailed>(view), nullptr);
    EXPECT_EQ(as<WorkerEvent::OperationFailed>(view)->scope, OperationScope::Cache);
    EXPECT_EQ(as<WorkerEvent::MessageQueued>(view), nullptr);
}

TEST(WorkerVocabularyTest, FieldsKeepTheirOrderAndTypes) {
    // The neighbouring integers get different values, 9 and 2, so swapping the two parameters
    // would show in the checks.
    const WorkerRequest::LoadBotTablePage page(9, 2, BotTablePageReply{}, kGroup, "m-1");
    EXPECT_EQ(page.message_seq, 9u);
    EXPECT_EQ(page.page, 2u);
    EXPECT_EQ(page.conversation, kGroup);
    EXPECT_EQ(page.message_id, "m-1");

    const WorkerEvent::GroupLeft left(kGroup, "清理失败", 4, 1);
    EXPECT_EQ(left.cleanup_error, "清理失败");
    EXPECT_EQ(left.action, 4);
    EXPECT_EQ(left.value, 1);

    const WorkerEvent::LocalMessageQueued queued(ChatMessage{}, 77);
    EXPECT_EQ(queued.attachment_id, 77u);

    const WorkerEvent::HistoryPageLoaded loaded(std::nullopt, kGroup, {});
    EXPECT_FALSE(loaded.older_cursor.has_value());

    ContentDigest digest{};
    // Setting only the last of the 32 bytes shows that the whole digest arrives; a copy that
    // stopped early would leave index 31 at zero.
    digest[31] = 0xab;
    const WorkerRequest::SendTrackedFile file(5, digest, kGroup, "/tmp/a.pdf");
    EXPECT_EQ(file.file_facts[31], 0xab);
    // Holds only while the digest is stored inline as 32 bytes, with no pointer or length beside
    // it.
    static_assert(sizeof(file.file_facts) == 32);
}

// A reply slot owned by a request that is never served: its waiter reads no answer, whether the
// request is dropped by hand or released with the queue it waits in.
TEST(WorkerVocabularyTest, DroppingAnUnservedRequestReleasesItsReplySlot) {
    {
        auto [reply, answer] = bounded<expected<Bytes, std::string>>(1);
        auto request = std::make_unique<WorkerRequest::DownloadFileTo>(std::move(reply), "k");
        // The move leaves one sending end, the one inside the request. A second one kept elsewhere
        // would make the `receive()` below block for good instead of answering with no value.
        EXPECT_EQ(answer.sender_count(), 1u);
        request.reset();
        EXPECT_FALSE(answer.receive().has_value());
    }
    {
        auto [reply, answer] = bounded<expected<BotTablePage, std::string>>(1);
        auto [main_tx, main_rx] = bounded<std::unique_ptr<WorkerRequest>>(64);
        // Nothing receives this request, so it stays in the queue and its reply slot can only go
        // when the queue does.
        ASSERT_TRUE(main_tx.try_send(std::make_unique<WorkerRequest::LoadBotTablePage>(
            1, 1, std::move(reply), kGroup, "m")));
        // The waiter is already blocked when the serving thread's queue goes.
        bool ended = false;
        std::thread waiter([&, answer = std::move(answer)]() mutable {
            // The deadline turns a missed wake-up into a failed test instead of a hang, and
            // comparing with `Ended` tells a released slot from a wait that merely ran out of
            // time.
            auto result = answer.receive_until(std::chrono::steady_clock::now() + 5s);
            ended = !result && result.error() == ReceiveError::Ended;
        });
        // Gives the waiter time to block before the receiver is destroyed. Should it start later,
        // it finds the slot already ended and the result is the same.
        std::this_thread::sleep_for(10ms);
        { auto gone = std::move(main_rx); }
        // `ended` is a plain bool written by the waiter, so it may be read only after the join.
        waiter.join();
        EXPECT_TRUE(ended);
        // With the receiver gone the queue also refuses new requests, so none can be stranded in
        // it.
        EXPECT_FALSE(main_tx.try_send(std::make_unique<WorkerRequest::Logout>()));
    }
    {
        // A command's reply slot, and the commit signal of a line switch, go with the command.
        auto [reply, answer] = bounded<expected<void, std::string>>(1);
        // The two channels run in opposite directions: the command owns the sender of the reply
        // but the receiver of the commit signal. Dropping it has to be noticed from both sides, as
        // no answer on one and a refused send on the other.
        auto [commit_tx, commit_rx] = bounded<std::monostate>(1);
        auto [rt_tx, rt_rx] = bounded<RealtimeCommand>(64);
        ASSERT_TRUE(rt_tx.try_send(RealtimeCommand{RealtimeCommand::SwitchLine{
            std::move(reply), std::move(commit_rx), ImEndpoint{}, Url{}}}));
        EXPECT_EQ(commit_tx.receiver_count(), 1u);
        { auto gone = std::move(rt_rx); }
        EXPECT_FALSE(answer.receive().has_value());
        EXPECT_EQ(commit_tx.receiver_count(), 0u);
        EXPECT_FALSE(commit_tx.try_send(std::monostate{}));
    }
}

TEST(WorkerVocabularyTest, AVoiceRequestDoesNotKeepTheWindowsKeyAlive) {
    auto key = std::make_shared<const std::string>("voice/clip.amr");
    WorkerRequest::LoadVoice request(key);
    // The pointer locked here is a temporary that ends with the statement, so `key` is again the
    // sole owner when it is reset below.
    EXPECT_EQ(request.key.lock(), key);
    key.reset();
    EXPECT_EQ(request.key.lock(), nullptr);
}

// The printers name the kind and never show a password or a token.
TEST(WorkerVocabularyTest, PrintingShowsTheKindAndNoSecret) {
    // Neither value occurs in a type name, so finding one in a printed text can only mean that a
    // field was printed.
    const std::string password = "hunter2-secret";
    const std::string token = "tok-9f8e7d";
    const WorkerRequest::LoginWithPassword login("https://line.example/v1", "alice", password);
    const WorkerRequest::LoginWithPasswordAndCaptcha captcha("https://line.example/v1", "alice",
                                                             password, "cap-1", 40);
    RedPacketSendRequest form;
    form.payment_password = password;
    const WorkerRequest::SendRedPacket packet(form);
    ImEndpoint endpoint;
    endpoint.token = token;
    endpoint.tcp_host = "im.example";
    endpoint.tcp_port = 5100;
    const RealtimeCommand connect{RealtimeCommand::Connect{endpoint}};
    const RealtimeCommand::ConnectWithApiBase with_base{endpoint, Url{}};
    // The static type is the base class, so the printer must find the concrete name at run time.
    const std::unique_ptr<WorkerRequest> boxed =
        std::make_unique<WorkerRequest::LoginWithPassword>("u", "a", password);

    struct Row {
        std::string printed;
        std::string expected;
    };
    const Row rows[] = {
        {::testing::PrintToString(login), "WorkerRequest::LoginWithPassword"},
        {fmt::format("{}", login), "WorkerRequest::LoginWithPassword"},
        {::testing::PrintToString(*boxed), "WorkerRequest::LoginWithPassword"},
        {fmt::format("{}", *boxed), "WorkerRequest::LoginWithPassword"},
        {::testing::PrintToString(captcha), "WorkerRequest::LoginWithPasswordAndCaptcha"},
        {::testing::PrintToString(packet), "WorkerRequest::SendRedPacket"},
        {fmt::format("{}", packet), "WorkerRequest::SendRedPacket"},
        {::testing::PrintToString(form), "RedPacketSendRequest"},
        {::testing::PrintToString(connect), "RealtimeCommand::Connect"},
        {fmt::format("{}", connect), "RealtimeCommand::Connect"},
        {::testing::PrintToString(with_base), "RealtimeCommand::ConnectWithApiBase"},
        {::testing::PrintToString(endpoint), "ImEndpoint"},
        {fmt::format("{}", WorkerEventKind::OperationFailed), "WorkerEvent::OperationFailed"},
        {::testing::PrintToString(WorkerEvent::RealtimeUnavailable(true)),
         "WorkerEvent::RealtimeUnavailable"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.printed, row.expected);
        // The exact match above already excludes a leak while the expected names are clean of both
        // values; these searches still fail if an expected text is later changed to include one.
        EXPECT_EQ(row.printed.find(password), std::string::npos);
        EXPECT_EQ(row.printed.find(token), std::string::npos);
    }
}

}  // namespace
}  // namespace mirvok::core

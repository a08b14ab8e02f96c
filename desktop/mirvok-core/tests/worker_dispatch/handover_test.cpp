// Handing the real-time endpoint over and the shared answer texts.
#include "mirvok-core/worker/handover.hpp"

#include <gtest/gtest.h>

#include <system_error>

namespace mirvok::core {
namespace {

// Serves as a plain value: the tests compare it with the posted endpoint, and a fresh call gives
// an equal one.
ImEndpoint endpoint() {
    ImEndpoint e;
    e.tcp_host = "127.0.0.1";
    e.tcp_port = 9;
    e.uid = "u1";
    return e;
}

TEST(Handover, RefusedHandOversSendNothing) {
    // The sender stays open, so the last check can tell an empty queue from a closed one.
    auto [tx, rx] = bounded<RealtimeCommand>(1);
    const ApiClient signed_out;
    EXPECT_EQ(request_realtime_connect(signed_out, tx, endpoint()),
              unexpected(std::string("请先登录")));
    const std::pair<const char*, const char*> refused[] = {
        {"http://example.com/v1", "请输入 HTTPS API 地址（本机开发允许 HTTP）"},
        {"not a url", "API 地址无效"},
    };
    for (const auto& [url, text] : refused) {
        EXPECT_EQ(request_realtime_connect_to(url, tx, endpoint()), unexpected(std::string(text)))
            << url;
    }
    EXPECT_EQ(rx.try_receive().error(), ReceiveError::Empty);
}

TEST(Handover, AcceptedHandOversPostTheEndpointWithTheBaseUrl) {
    // With room for one command, each accepted hand-over must be taken out by check before the
    // next can succeed.
    auto [tx, rx] = bounded<RealtimeCommand>(1);
    ApiClient client;
    ASSERT_TRUE(client.set_base_url("https://api.example.com/v1"));
    // The init-capture gives the structured binding a name of its own, as not every compiler lets
    // a lambda capture a binding directly. A failed ASSERT in here leaves the lambda, not the
    // test.
    const auto check = [&rx = rx](const std::string& base) {
        auto command = rx.try_receive();
        ASSERT_TRUE(command);
        const auto* connect = std::get_if<RealtimeCommand::ConnectWithApiBase>(&command->value);
        ASSERT_NE(connect, nullptr);
        EXPECT_EQ(connect->endpoint, endpoint());
        EXPECT_EQ(connect->api_base.href(), base);
    };
    ASSERT_TRUE(request_realtime_connect(client, tx, endpoint()));
    check(client.base_url()->href());
    ASSERT_TRUE(request_realtime_connect_to("http://127.0.0.1:8080/v1", tx, endpoint()));
    // The base is the address passed in, not the one the client holds.
    check("http://127.0.0.1:8080/v1");

    // A full queue refuses: the command is released and the text answered.
    ASSERT_TRUE(request_realtime_connect(client, tx, endpoint()));
    // The slot is still taken by the command just posted, so both ways of asking are refused.
    EXPECT_EQ(request_realtime_connect_to("https://api.example.com/v1", tx, endpoint()),
              unexpected(std::string("实时服务不可用")));
    EXPECT_EQ(request_realtime_connect(client, tx, endpoint()),
              unexpected(std::string("实时服务不可用")));
    // Closing and then emptying the slot rules out a full queue, so the next refusal comes from
    // the closed channel.
    tx.close();
    (void)rx.try_receive();
    EXPECT_EQ(request_realtime_connect(client, tx, endpoint()),
              unexpected(std::string("实时服务不可用")));
}

TEST(Handover, TextsAreExact) {
    const IoError denied{std::make_error_code(std::errc::permission_denied), "Permission denied"};
    // The overloads that take the unsent command or a reason answer the same text as those
    // without, so neither detail reaches the user. For a failed save, the system's message is kept
    // and follows a fixed prefix.
    const std::pair<std::string, std::string> cases[] = {
        {realtime_unavailable_text(), "实时服务不可用"},
        {realtime_unavailable_text(RealtimeCommand{RealtimeCommand::OpenAccount{"s", "a"}}),
         "实时服务不可用"},
        {red_packet_unconfirmed_text(), "红包已创建，消息入队结果待确认，请核对钱包和聊天记录"},
        {red_packet_unconfirmed_text(std::string("queue full")),
         "红包已创建，消息入队结果待确认，请核对钱包和聊天记录"},
        {line_save_error_text(denied), "无法保存线路：Permission denied"},
        {error_text(denied), "Permission denied"},
    };
    for (const auto& [text, wanted] : cases) {
        EXPECT_EQ(text, wanted);
    }
    const AccountScope scope{"https://a/v1", "u1"};
    EXPECT_EQ(clone_account_scope(scope), scope);
}

}  // namespace
}  // namespace mirvok::core

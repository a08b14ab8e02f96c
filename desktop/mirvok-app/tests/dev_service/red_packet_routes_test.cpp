// The development service's red-packet sends as the program makes them: each currency's wallet
// pays for its own packets, a wrong payment password moves nothing, and the switch that cuts off
// the next send's reply leaves a send the program cannot confirm although the wallet paid.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <variant>

#include "mirvok-app/tests/dev_service/dev_service_fixture.hpp"
#include "mirvok-core/messages/red_packet_send.hpp"
#include "mirvok-core/messages/red_packets.hpp"

namespace mirvok::dev {
namespace {

namespace fs = std::filesystem;
using core::ApiClient;

class RedPacketRoutes : public DevServiceTest {
  protected:
    void SetUp() override {
        drop_ = folder_.path() / "drop-next-packet-reply";
        start({.packet_reply_drop = drop_});
    }
    // The balance texts of the account's wallets, in the service's order.
    std::vector<std::string> balances(ApiClient& client) {
        std::vector<std::string> texts;
        const auto wallets = core::fetch_wallets(client);
        EXPECT_TRUE(wallets) << failure(wallets);
        for (const core::WalletBalance& w : wallets.value_or(std::vector<core::WalletBalance>{})) {
            texts.push_back(w.currency_id + " " + w.balance);
        }
        return texts;
    }
    core::RedPacketSendRequest dollars_to_the_group(ApiClient& client, const char* password) {
        const auto wallets = core::fetch_wallets(client);
        EXPECT_TRUE(wallets && wallets->size() == 2);
        return {kWeekend, wallets ? wallets->back() : core::WalletBalance{},
                "周末",   "林晓",
                password, 300,
                3,        core::RedPacketKind::Normal};
    }

    mirvok::testing::TempDir folder_;
    fs::path drop_;
};

TEST_F(RedPacketRoutes, EachWalletPaysItsOwnPacketsAndAWrongPasswordMovesNothing) {
    ApiClient lin = signed_in(kFirst, kFirstPassword);
    EXPECT_EQ(balances(lin), (std::vector<std::string>{"cny 1000.00", "usd 200.00"}));
    const auto wrong = core::send_red_packet(lin, dollars_to_the_group(lin, "000000"));
    EXPECT_TRUE(std::holds_alternative<core::red_packet_send::Rejected>(wrong));
    EXPECT_EQ(balances(lin), (std::vector<std::string>{"cny 1000.00", "usd 200.00"}));
    const auto sent = core::send_red_packet(lin, dollars_to_the_group(lin, kDemoPaymentPassword));
    ASSERT_TRUE(std::holds_alternative<core::red_packet_send::Sent>(sent));
    EXPECT_EQ(balances(lin), (std::vector<std::string>{"cny 1000.00", "usd 197.00"}));
    // More than the wallet holds.
    auto too_much = dollars_to_the_group(lin, kDemoPaymentPassword);
    too_much.amount = 19800;
    too_much.count = 1;
    EXPECT_TRUE(std::holds_alternative<core::red_packet_send::Rejected>(
        core::send_red_packet(lin, too_much)));
}

TEST_F(RedPacketRoutes, TheSwitchCutsOffTheNextReplyOnlyAfterTheWalletPaid) {
    ApiClient lin = signed_in(kFirst, kFirstPassword);
    std::ofstream(drop_).put('1');
    const auto cut = core::send_red_packet(lin, dollars_to_the_group(lin, kDemoPaymentPassword));
    EXPECT_TRUE(std::holds_alternative<core::red_packet_send::Unconfirmed>(cut));
    EXPECT_FALSE(fs::exists(drop_));
    EXPECT_EQ(balances(lin), (std::vector<std::string>{"cny 1000.00", "usd 197.00"}));
    // The switch is spent: the next send is answered.
    const auto next = core::send_red_packet(lin, dollars_to_the_group(lin, kDemoPaymentPassword));
    EXPECT_TRUE(std::holds_alternative<core::red_packet_send::Sent>(next));
    EXPECT_EQ(balances(lin), (std::vector<std::string>{"cny 1000.00", "usd 194.00"}));
}

}  // namespace
}  // namespace mirvok::dev

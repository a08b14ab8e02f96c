// The red-packet form's rules as tables: the share count's reading and every check of the
// validation, in its order, with its boundaries.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mirvok-window/red_packets/packet_validation.hpp"
#include "mirvok/input_checks.hpp"

namespace mirvok::window {
namespace {

using core::RedPacketKind;

std::string rule_text_repeat(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST(PacketCountReading, DigitsWithOneLeadingPlusUpToTheSixteenBitLimit) {
    struct Case {
        const char* text;
        std::optional<std::uint16_t> count;
    };
    const std::vector<Case> cases = {
        {"5", 5},
        {"+5", 5},
        {"0", 0},
        {"0003", 3},
        {"9999", 9999},
        {"10000", 10000},
        {"65535", 65535},
        {"65536", std::nullopt},
        {"70000", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"++5", std::nullopt},
        {"-5", std::nullopt},
        {"5+", std::nullopt},
        {"abc", std::nullopt},
        {"5a", std::nullopt},
        {"5.0", std::nullopt},
        {" 5", std::nullopt},
        {"\xEF\xBC\x95", std::nullopt},  // a full-width five
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_packet_count(c.text), c.count);
    }
}

TEST(PacketFormValidation, EachRuleInItsOrderWithItsBoundaries) {
    const std::string greeting_100 = rule_text_repeat("福", 100);
    const std::string greeting_101 = rule_text_repeat("福", 101);
    struct Case {
        const char* name;
        std::optional<std::uint16_t> count;
        std::optional<std::uint64_t> amount;
        RedPacketKind kind;
        std::string greeting;
        std::string password;
        std::optional<ValidRedPacket> result;
    };
    const auto normal = RedPacketKind::Normal;
    const auto random = RedPacketKind::Random;
    const std::vector<Case> cases = {
        {"a plain valid packet", 3, 300, normal, "恭喜", "123456", ValidRedPacket{3, 300}},
        {"the count did not parse", std::nullopt, 300, normal, "", "123456", std::nullopt},
        {"the amount did not parse", 3, std::nullopt, normal, "", "123456", std::nullopt},
        {"count 0", 0, 300, random, "", "123456", std::nullopt},
        {"count 9999", 9999, 9999, normal, "", "123456", ValidRedPacket{9999, 9999}},
        {"count 10000", 10000, 10000, normal, "", "123456", std::nullopt},
        {"1.00 in 3 normal shares", 3, 100, normal, "", "123456", std::nullopt},
        {"1.00 in 3 random shares", 3, 100, random, "", "123456", ValidRedPacket{3, 100}},
        {"0.02 in 3 random shares", 3, 2, random, "", "123456", std::nullopt},
        {"0.03 in 3 normal shares", 3, 3, normal, "", "123456", ValidRedPacket{3, 3}},
        {"amount 0", 1, 0, normal, "", "123456", std::nullopt},
        {"an empty greeting", 1, 1, normal, "", "000000", ValidRedPacket{1, 1}},
        {"100 Chinese characters", 1, 100, normal, greeting_100, "123456", ValidRedPacket{1, 100}},
        {"101 Chinese characters", 1, 100, normal, greeting_101, "123456", std::nullopt},
        {"101 ASCII letters", 1, 100, normal, rule_text_repeat("a", 101), "123456", std::nullopt},
        {"five digits", 1, 100, normal, "", "12345", std::nullopt},
        {"seven digits", 1, 100, normal, "", "1234567", std::nullopt},
        {"a letter", 1, 100, normal, "", "12345a", std::nullopt},
        {"a surrounding space", 1, 100, normal, "", " 123456", std::nullopt},
        {"six full-width digits", 1, 100, normal, "",
         "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93\xEF\xBC\x94\xEF\xBC\x95\xEF\xBC\x96", std::nullopt},
        {"empty", 1, 100, normal, "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validate_red_packet_form({c.count, c.amount, c.kind, c.greeting, c.password}),
                  c.result);
    }
}

TEST(PacketFormValidation, AmountsReadAsTheFormReadsThem) {
    // The form reads its amount with the shared money rule; these are the texts it must refuse
    // or read, end to end through the validation as a one-share packet.
    struct Case {
        const char* text;
        std::optional<ValidRedPacket> result;
    };
    const std::vector<Case> cases = {
        {"12.5", ValidRedPacket{1, 1250}},
        {"12.05", ValidRedPacket{1, 1205}},
        {"3.00", ValidRedPacket{1, 300}},
        {"12.", std::nullopt},
        {"1.234", std::nullopt},
        {"0", std::nullopt},
        {"-1", std::nullopt},
        {"1,00", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(validate_red_packet_form(
                      {1, parse_amount_hundredths(c.text), RedPacketKind::Normal, "", "123456"}),
                  c.result);
    }
}

}  // namespace
}  // namespace mirvok::window

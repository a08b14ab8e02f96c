// The red-packet form's input rules: reading the four texts (each trimmed of Unicode white space)
// and the validation of what they gave. `read_packet_count` takes decimal digits with one optional
// leading "+" up to 65,535; `validate_red_packet_form` checks, first failure wins: both parsed;
// 1 to 9,999 shares; at least one hundredth a share; a normal packet splits evenly; a greeting of
// at most 100 characters; a password of exactly six ASCII digits. Any failure is shown as the one
// text `kRedPacketFormInvalidText`. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "mirvok-core/records/wallet.hpp"

namespace mirvok::window {

inline constexpr std::string_view kRedPacketFormInvalidText =
    "请检查金额、份数、祝福语及 6 位支付密码。普通红包需按分均分。";

// What the form's inputs gave: none where the count or the amount did not parse.
struct RedPacketFormInput {
    std::optional<std::uint16_t> count;
    std::optional<std::uint64_t> amount;  // hundredths
    core::RedPacketKind kind = core::RedPacketKind::Normal;
    std::string_view greeting;
    std::string_view password;
};

struct ValidRedPacket {
    std::uint16_t count = 0;
    std::uint64_t amount = 0;  // hundredths
    bool operator==(const ValidRedPacket&) const = default;
};

// The share count typed into the form (already trimmed): "+5" is 5; empty, 65,536 or more, a
// sign other than one leading "+", or any other character gives none.
std::optional<std::uint16_t> read_packet_count(std::string_view text);

std::optional<ValidRedPacket> validate_red_packet_form(const RedPacketFormInput& input);

}  // namespace mirvok::window

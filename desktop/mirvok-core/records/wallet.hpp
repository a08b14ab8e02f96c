// The records of wallets and red packets.
//
// `RedPacketSendRequest` holds a payment password: its GoogleTest printer names the record and
// nothing else.
// Fields keep the order of the service's records.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "mirvok/chat_message.hpp"

namespace mirvok::core {

struct WalletBalance {
    std::string currency_id;
    std::string currency_label;
    std::string balance;  // decimal text
    bool operator==(const WalletBalance&) const = default;
};

// The wallets offered to the red-packet form, or none with the flag set while an earlier send
// still waits to be checked.
struct WalletList {
    std::vector<WalletBalance> wallets;
    bool check_pending = false;
    bool operator==(const WalletList&) const = default;
};

enum class RedPacketKind : std::uint8_t { Normal = 0, Random = 1 };

// A red packet to send, as the form fills it.
struct RedPacketSendRequest {
    ConversationKey target;
    WalletBalance currency;
    std::string description;
    std::string sender_name;
    std::string payment_password;
    std::uint64_t amount = 0;  // hundredths
    std::uint16_t count = 0;
    RedPacketKind kind = RedPacketKind::Normal;
    bool operator==(const RedPacketSendRequest&) const = default;
};
void PrintTo(const RedPacketSendRequest& request, std::ostream* os);

struct RedPacketClaim {
    std::string receiver_id;
    std::string amount;  // decimal text
    std::string creation_time;
    bool operator==(const RedPacketClaim&) const = default;
};

struct RedPacketInfo {
    bool claims_more = true;
    std::uint64_t claims_next_skip = 0;
    std::string description;
    std::string total_amount;
    std::string currency_symbol;
    std::string state;
    std::string expire_time;
    std::vector<RedPacketClaim> claims;
    std::uint64_t total_count = 0;
    std::uint64_t remaining_count = 0;
    bool operator==(const RedPacketInfo&) const = default;
};

struct RedPacketClaimPage {
    bool more = false;
    std::uint64_t next_skip = 0;
    std::vector<RedPacketClaim> claims;
    bool operator==(const RedPacketClaimPage&) const = default;
};

}  // namespace mirvok::core

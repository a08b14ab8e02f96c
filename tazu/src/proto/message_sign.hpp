// The sign every SEND carries: MD5 hex of the encrypted concatenation of client_seq (decimal),
// client_msg_no, channel_id, channel_type (decimal) and the already encrypted payload text.
#pragma once

#include <string>
#include <string_view>

#include "proto/packets.hpp"

namespace qv::proto {

std::string compute_sign(const SendPacket& packet, std::string_view session_key,
                         std::string_view session_iv);

// Encrypts `content` into packet.payload, then signs the packet.
void seal_send(SendPacket& packet, std::string_view content, std::string_view session_key,
               std::string_view session_iv);

}  // namespace qv::proto

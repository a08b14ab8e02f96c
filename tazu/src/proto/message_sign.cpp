#include "proto/message_sign.hpp"

#include "proto/encoding.hpp"
#include "proto/payload_cipher.hpp"

namespace qv::proto {

std::string compute_sign(const SendPacket& packet, std::string_view session_key,
                         std::string_view session_iv) {
    std::string signed_text = std::to_string(packet.client_seq);
    signed_text += packet.client_msg_no;
    signed_text += packet.channel_id;
    signed_text += std::to_string(packet.channel_type);
    signed_text += packet.payload;
    return md5_hex(encrypt_payload(signed_text, session_key, session_iv));
}

void seal_send(SendPacket& packet, std::string_view content, std::string_view session_key,
               std::string_view session_iv) {
    packet.payload = encrypt_payload(content, session_key, session_iv);
    packet.sign = compute_sign(packet, session_key, session_iv);
}

}  // namespace qv::proto

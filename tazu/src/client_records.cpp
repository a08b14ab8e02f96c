/*
 * Builds the C records by copying numbers and borrowing text pointers, without allocating, so each
 * source must stay alive and unmodified while its record is read.
 */
#include "client_records.hpp"

namespace qv {

namespace {

std::uint8_t flag(bool value) {
    return value ? 1 : 0;
}

// Seconds as the protocol carries them: the unsigned 32-bit value, never sign-extended.
std::uint64_t seconds(std::int64_t timestamp) {
    // The parameter is already 64 bits wide, so 4000000000 comes out as 4000000000.
    return static_cast<std::uint64_t>(timestamp);
}

}  // namespace

qv_message to_c_record(const net::IncomingMessage& m) {
    // Values are matched to fields by position: swapping two of the same type, such as both
    // leading texts, would still compile.
    return {m.from_uid.c_str(),   m.channel_id.c_str(),    m.channel_type,
            m.message_id,         m.message_seq,           m.payload.c_str(),
            flag(m.setting_bit7), m.client_msg_no.c_str(), seconds(m.timestamp),
            flag(m.stream)};
}

qv_game_message to_c_record(const net::IncomingGameMessage& m) {
    return {m.from_uid.c_str(),   m.channel_id.c_str(),    m.channel_type,      m.message_id,
            m.message_seq,        m.action.c_str(),        m.data.c_str(),      m.schema_version,
            flag(m.setting_bit7), m.client_msg_no.c_str(), seconds(m.timestamp)};
}

qv_cmd_message to_c_record(const net::IncomingCmd& m) {
    return {m.from_uid.c_str(),      m.channel_id.c_str(), m.channel_type,  m.message_id,
            m.message_seq,           m.cmd.c_str(),        m.param.c_str(), m.sign.c_str(),
            m.client_msg_no.c_str(), seconds(m.timestamp)};
}

qv_event to_c_record(const proto::EventPacket& e) {
    // Empty data becomes a null pointer with length 0; otherwise the length alone marks the end.
    const auto* data =
        e.data.empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(e.data.data());
    // The cast is explicit because braces reject an implicit narrowing of size().
    return {e.id.c_str(), e.type.c_str(), e.number, data,
            static_cast<std::uint32_t>(e.data.size())};
}

qv_sub_result to_c_record(const net::SubResult& r) {
    return {r.channel_id.c_str(), r.channel_type, flag(r.subscribe), r.reason};
}

qv_send_ack to_c_record(const net::SendResult& r) {
    // Holds numbers only, so this record does not depend on its source's lifetime.
    return {r.client_seq, r.message_id, r.message_seq, r.reason};
}

}  // namespace qv

// The records that cross the exported interface, built from the session's own records. Text
// pointers point into the source record, so a built record is valid only while its source is.
#pragma once

#include "net/session_records.hpp"
#include "proto/packets.hpp"
#include "tazu.h"

namespace qv {

qv_message to_c_record(const net::IncomingMessage& message);
qv_game_message to_c_record(const net::IncomingGameMessage& message);
qv_cmd_message to_c_record(const net::IncomingCmd& message);
qv_event to_c_record(const proto::EventPacket& event);
qv_sub_result to_c_record(const net::SubResult& result);
qv_send_ack to_c_record(const net::SendResult& result);

}  // namespace qv

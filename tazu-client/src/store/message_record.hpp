// The in-memory row of a message (table `messages`), with owned texts and the content in clear
// (sealing happens in SQL), and its conversions to and from the exported `tazu_message`.
// `to_message_record` takes only the first ten fields of an input record (channel_id to status);
// recall, edit, deletion and read state start cleared, for the callers that set them themselves.
// `to_history_record` takes all seventeen fields of a confirmed message from the service, with
// status 1 whatever the input says.
// `MessageTexts` is the group of six buffers that an outgoing record's texts point into.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tazu_client.h"

namespace qv::im::store {

struct MessageRecord {
    std::string channel_id;
    std::uint8_t channel_type = 1;
    std::string client_msg_no;
    std::int64_t message_id = 0;
    std::uint32_t message_seq = 0;
    std::string from_uid;
    std::int32_t content_type = 0;
    std::string content_json;
    std::int64_t timestamp = 0;
    std::int32_t status = 1;
    bool revoked = false;
    std::string revoker;
    bool edited = false;
    std::string content_edited;
    bool deleted = false;
    bool readed = false;
    std::int32_t readed_count = 0;
};

MessageRecord to_message_record(const tazu_message& message);
MessageRecord to_history_record(const tazu_message& message);

// channel_id, client_msg_no, from_uid, content_json, revoker, content_edited
using MessageTexts = std::array<std::string, 6>;

// Copies the record's texts into `texts` and returns a record pointing at them.
tazu_message to_tazu_message(const MessageRecord& record, MessageTexts& texts);

}  // namespace qv::im::store

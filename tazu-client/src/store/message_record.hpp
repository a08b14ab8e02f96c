// The in-memory row of a message (table `messages`), with owned texts and the content in clear
// (sealing happens in SQL).
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace qv::im::store

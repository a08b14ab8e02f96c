// The exported form of a conversation: `to_tazu_conversation` copies the record's three texts into
// a group of buffers and returns a `tazu_conversation` pointing at them (the unread floor is not
// part of it); `to_conversation_record` reads a caller's record, null texts becoming empty.
#pragma once

#include <array>
#include <string>

#include "store/conversation_record.hpp"
#include "tazu_client.h"

namespace qv::im::store {

// channel_id, last_client_msg_no, last_content_json
using ConversationTexts = std::array<std::string, 3>;

tazu_conversation to_tazu_conversation(const ConversationRecord& record, ConversationTexts& texts);
ConversationRecord to_conversation_record(const tazu_conversation& conversation);

}  // namespace qv::im::store

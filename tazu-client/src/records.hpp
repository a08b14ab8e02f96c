// The exported records and the store's own. `to_tazu_*` copies a record's texts into a group of
// buffers and returns the exported record pointing at them; `to_*_record` reads a caller's record,
// null texts becoming empty and flags becoming true or false.
// `to_message_record` takes only the first ten fields of a message (channel_id to status); recall,
// edit, deletion and read state start cleared. `to_history_record` takes all seventeen fields of a
// confirmed message from the service, with status 1 whatever the input says.
#pragma once

#include <array>
#include <string>

#include "store/channel_repository.hpp"
#include "store/conversation_record.hpp"
#include "store/member_repository.hpp"
#include "store/message_record.hpp"
#include "store/reaction_repository.hpp"
#include "store/reminder_repository.hpp"
#include "tazu_client.h"

namespace qv::im::store {

// channel_id, client_msg_no, from_uid, content_json, revoker, content_edited
using MessageTexts = std::array<std::string, 6>;
// channel_id, last_client_msg_no, last_content_json
using ConversationTexts = std::array<std::string, 3>;
// channel_id, name, avatar, extra_json
using ChannelTexts = std::array<std::string, 4>;
// channel_id, uid, name, avatar, extra_json
using MemberTexts = std::array<std::string, 5>;
// channel_id, uid, text, data_json
using ReminderTexts = std::array<std::string, 4>;

MessageRecord to_message_record(const tazu_message& message);
MessageRecord to_history_record(const tazu_message& message);
tazu_message to_tazu_message(const MessageRecord& record, MessageTexts& texts);

// The unread floor is not part of the exported record.
tazu_conversation to_tazu_conversation(const ConversationRecord& record, ConversationTexts& texts);
ConversationRecord to_conversation_record(const tazu_conversation& conversation);

tazu_channel to_tazu_channel(const ChannelRecord& record, ChannelTexts& texts);
ChannelRecord to_channel_record(const tazu_channel& channel);

tazu_member to_tazu_member(const MemberRecord& record, MemberTexts& texts);
MemberRecord to_member_record(const tazu_member& member);

tazu_reminder to_tazu_reminder(const ReminderRecord& record, ReminderTexts& texts);
ReminderRecord to_reminder_record(const tazu_reminder& reminder);

// Points into the record's own texts.
tazu_reaction to_tazu_reaction(const ReactionRecord& record);

}  // namespace qv::im::store

// The exported forms of channels, members and reminders: `to_tazu_*` copies a record's texts into
// a group of buffers and returns the exported record pointing at them; `to_*_record` reads a
// caller's record, null texts becoming empty and flags becoming true or false.
#pragma once

#include <array>
#include <string>

#include "store/channel_repository.hpp"
#include "store/member_repository.hpp"
#include "store/reminder_repository.hpp"
#include "tazu_client.h"

namespace qv::im::store {

// channel_id, name, avatar, extra_json
using ChannelTexts = std::array<std::string, 4>;
// channel_id, uid, name, avatar, extra_json
using MemberTexts = std::array<std::string, 5>;
// channel_id, uid, text, data_json
using ReminderTexts = std::array<std::string, 4>;

tazu_channel to_tazu_channel(const ChannelRecord& record, ChannelTexts& texts);
ChannelRecord to_channel_record(const tazu_channel& channel);

tazu_member to_tazu_member(const MemberRecord& record, MemberTexts& texts);
MemberRecord to_member_record(const tazu_member& member);

tazu_reminder to_tazu_reminder(const ReminderRecord& record, ReminderTexts& texts);
ReminderRecord to_reminder_record(const tazu_reminder& reminder);

}  // namespace qv::im::store

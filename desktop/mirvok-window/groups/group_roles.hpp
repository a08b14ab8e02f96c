// My standing in a group and whether I may pin, answered from the session model alone: no
// request, no state, no allocation; one hash lookup per table and one scan of the member list by
// user id. UI thread.
//
// `my_group_role`: 255 when the profile marks me blacklisted; else my member record's role (255
// when that record is blacklisted); else the profile's role; else 255. The key's kind is not
// tested: a private conversation has no records and yields 255.
// `is_group_manager` (may I pin here): always in a private conversation; in a group when its
// profile lets members pin, else when my member record's role is not 0 (the profile's role is not
// consulted); never for any other kind.
#pragma once

#include <cstdint>

#include "mirvok-core/records/directory.hpp"
#include "mirvok-session/session_model.hpp"

namespace mirvok::window {

// The first member of the group's list whose id text is mine; none without a list or a record.
const core::DirectoryEntry* my_member_record(const session::SessionModel& session,
                                             const ConversationKey& group);
// The group's profile record, or none.
const core::GroupSettings* group_profile(const session::SessionModel& session,
                                         const ConversationKey& group);

std::uint8_t my_group_role(const session::SessionModel& session, const ConversationKey& group);
bool is_group_manager(const session::SessionModel& session, const ConversationKey& conversation);

}  // namespace mirvok::window

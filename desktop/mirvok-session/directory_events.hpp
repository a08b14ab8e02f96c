// The reducer's handlers of the contacts side: the directory of friends and saved groups,
// presence, friend requests, the blacklist, the user search result, and per group its members,
// its state record, the own mute time and the last send rejection.
//
// Leaving a group, or learning that it was disbanded, retires it: every list and table that
// shows it lets it go (its clear and read cursors, hidden ids, pending messages and receipt
// setting stay), and the open group closes with a notice. A disbanded group is remembered until
// the model is reset, and later lists, states, messages and members of it are dropped. None of
// these events changes the open conversation's messages.
#pragma once

#include <string_view>

#include "mirvok-core/vocabulary/event.hpp"
#include "mirvok-session/session_model.hpp"

namespace mirvok::session {

using core::WorkerEvent;

// `WorkerEvent::GroupLeft`'s action byte for a disbanded group; any other means left.
inline constexpr std::uint8_t kGroupDisbanded = 4;

bool handle(SessionModel& model, WorkerEvent::GroupInviteAccepted& event);
bool handle(SessionModel& model, WorkerEvent::GroupInviteFailed& event);
bool handle(SessionModel& model, WorkerEvent::GroupProfileLoaded& event);
bool handle(SessionModel& model, WorkerEvent::GroupActionDone& event);
bool handle(SessionModel& model, WorkerEvent::GroupLeft& event);
bool handle(SessionModel& model, WorkerEvent::DirectoryLoaded& event);
bool handle(SessionModel& model, WorkerEvent::PresenceLoaded& event);
bool handle(SessionModel& model, WorkerEvent::SavedGroupsLoaded& event);
bool handle(SessionModel& model, WorkerEvent::UserSearchResult& event);
bool handle(SessionModel& model, WorkerEvent::FriendRequestsLoaded& event);
bool handle(SessionModel& model, WorkerEvent::FriendRequestAnswered& event);
bool handle(SessionModel& model, WorkerEvent::FriendRequestSent& event);
bool handle(SessionModel& model, WorkerEvent::FriendRequestFailed& event);
bool handle(SessionModel& model, WorkerEvent::FriendDeleted& event);
bool handle(SessionModel& model, WorkerEvent::BlacklistLoaded& event);
bool handle(SessionModel& model, WorkerEvent::FriendRemarkSaved& event);
bool handle(SessionModel& model, WorkerEvent::GroupMembersLoaded& event);
bool handle(SessionModel& model, WorkerEvent::GroupMembersLoadFailed& event);
bool handle(SessionModel& model, WorkerEvent::GroupMembersRefreshFailed& event);
bool handle(SessionModel& model, WorkerEvent::GroupCreated& event);
bool handle(SessionModel& model, WorkerEvent::GroupRenamed& event);
bool handle(SessionModel& model, WorkerEvent::GroupTitleLoaded& event);
bool handle(SessionModel& model, WorkerEvent::GroupNoticeUpdated& event);
bool handle(SessionModel& model, WorkerEvent::GroupMemberMuted& event);
bool handle(SessionModel& model, WorkerEvent::SendRejected& event);

}  // namespace mirvok::session

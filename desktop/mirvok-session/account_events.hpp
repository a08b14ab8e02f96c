// The reducer's handlers of the account side: who is signed in, the own profile and login
// devices, the connection state and the one status line.
//
// While signed in and not connected, a network failure shows the offline text instead of its
// own; reconnecting clears the offline text and only that text. Losing the connection forgets
// every pending send and edit (the local copies in the lists stay). None of these events changes
// the open conversation's messages.
#pragma once

#include <string_view>

#include "mirvok-core/vocabulary/event.hpp"
#include "mirvok-session/session_model.hpp"

namespace mirvok::session {

using core::WorkerEvent;

inline constexpr std::string_view kOfflineStatusText = "暂时无法连接服务器，仍可查看本地消息";

bool handle(SessionModel& model, WorkerEvent::HistoryLoadFailed& event);
bool handle(SessionModel& model, WorkerEvent::ConversationStatusText& event);
bool handle(SessionModel& model, WorkerEvent::OwnProfileLoaded& event);
bool handle(SessionModel& model, WorkerEvent::LoginDevicesLoaded& event);
bool handle(SessionModel& model, WorkerEvent::LoginDeviceRevoked& event);
bool handle(SessionModel& model, WorkerEvent::AvatarMissing& event);
bool handle(SessionModel& model, WorkerEvent::LoggedIn& event);
bool handle(SessionModel& model, WorkerEvent::ConnectionState& event);
bool handle(SessionModel& model, WorkerEvent::OperationFailed& event);

}  // namespace mirvok::session

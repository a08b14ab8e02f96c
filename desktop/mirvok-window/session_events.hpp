// How a worker event reaches the record and the flags its application computes before the
// reducer. `deliver_worker_event` fails with "app was released", "app is quitting", "window not
// found" (the main window is gone or closed) or "entity released" (the record is gone); the event
// is dropped then. `ChatWindow::apply_session_event` (session_events.cpp) is the fixed frame.
#pragma once

#include <QPointer>

#include <optional>
#include <string>
#include <string_view>

#include "mirvok-core/threads/queues.hpp"
#include "mirvok-session/session_model.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::window {

class ChatWindow;
class MainWindow;

inline constexpr std::string_view kAppReleasedText = "app was released";
inline constexpr std::string_view kAppQuittingText = "app is quitting";
inline constexpr std::string_view kWindowNotFoundText = "window not found";
inline constexpr std::string_view kEntityReleasedText = "entity released";

// True from the application's aboutToQuit on (once watched), and while it is being destroyed.
bool application_quitting();
// Starts watching the application for its quit; later calls do nothing.
void watch_application_quit();

expected<void, std::string> deliver_worker_event(const QPointer<MainWindow>& window,
                                                 const QPointer<ChatWindow>& view,
                                                 core::EventPtr event, bool& restoring);

// The per-event flags of one application, read before the reducer.
struct FrameFlags {
    bool group_data = false;
    bool reminder_sync = false;
    bool media = false;
    bool new_messages = false;
    bool keep_at_bottom = false;
    // Back online while signed in: every cached avatar is reloaded.
    bool avatars_forced = false;
};

FrameFlags frame_flags(const core::WorkerEvent& event, const session::SessionModel& session);

}  // namespace mirvok::window

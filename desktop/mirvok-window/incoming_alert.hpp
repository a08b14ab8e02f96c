// The new-message alert: which received or confirmed message alerts (from someone else, with a
// server id, of a content type that is a message, in a person or group chat, not yet read by the
// read cursor, in a conversation that is not muted, and new: neither its id nor its non-zero seq
// is held yet, found through the session's message index, never by a scan), the message sound it
// plays (silent for the open conversation while the window is in front) and the notice it returns
// while the window is not in front. The frame asks it before the reducer applies the event, so
// the checks see the state from before the message. The feature owns the window's `MessageSound`,
// loaded from the data directory when the record is built, and its chooser. UI thread only.
#pragma once

#include <QObject>

#include <optional>

#include "mirvok-session/session_model.hpp"
#include "mirvok-window/conversations/conversations_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/message_sound.hpp"
#include "mirvok-window/new_message_notice.hpp"
#include "mirvok-window/window_services.hpp"
#include "mirvok-window/window_tasks.hpp"

namespace mirvok::window {

// The message of a received or confirmed message event, else none.
const ChatMessage* incoming_message(const core::WorkerEvent& event);

// The conversation a message event alerts in (the event's own key), or none.
const ConversationKey* alert_target(session::SessionModel& session, const core::WorkerEvent& event);

class IncomingAlert {
  public:
    IncomingAlert(WindowServices& services, ConversationsFeature& conversations);

    MessageSound sound;

    // Plays the throttled sound for an alerting event; the notice for the subscribers when the
    // window is not in front, carrying the record's current token.
    std::optional<NewMessageNotice> play_sound_for_incoming_message(session::SessionModel& session,
                                                                    const core::WorkerEvent& event);

    // The settings view's choose action: one prompt at a time (Qt's file dialog, opened with
    // `open()`; tests replace it); the chosen file is checked off the UI thread and, back on it
    // while the feature lives, saved as the custom sound.
    FilePrompt sound_prompt;
    void choose_message_sound_file();

    using Claims = EventClaims<>;

  private:
    WindowServices& services_;
    ConversationsFeature& conversations_;
    QObject tasks_;  // guards the chooser's answer
};

}  // namespace mirvok::window

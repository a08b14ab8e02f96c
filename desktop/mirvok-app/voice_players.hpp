// The window's real voice players: each opens the hidden web player of the playback base in the
// main window and pauses or resumes it there. A main window already gone fails the opening with
// the opener's text. UI thread.
#pragma once

#include "mirvok-window/attachments/voice_playback.hpp"

class QWidget;

namespace mirvok::app {

window::VoicePlayerFactory web_voice_players(QWidget* main_window);

}  // namespace mirvok::app

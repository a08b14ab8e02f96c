// The test status stream: with `MIRVOK_TEST_STATUS=<file>` set, every sync of the window appends
// one JSON line with what a test drives the real program by and waits on: the sign-in state, the
// open conversation, the listed rows, the timeline's shown count and newest message, the pending
// sends, the composer, open dialogs, menus and panels, the red-packet sender, the open attachment
// preview and its pane as drawn, the pane and the status texts shown. A line equal to the last
// one written is skipped; each is flushed at once. Never a secret: no token, password or message
// text, only counts, ids, states and the program's own texts. Unset, a sync pays one test of a
// flag read once. UI thread only.
#pragma once

#include <string>

namespace mirvok::window {

class ChatWindow;

inline constexpr const char* kTestStatusVariable = "MIRVOK_TEST_STATUS";

// The status line of the window as it stands (no line break), its rectangles as laid out: the
// shows its layouts queued and the layouts still pending are carried out first.
std::string test_status_line(const ChatWindow& chat);

// Appends the line to the stream's file when the variable is set and the line changed; the
// first call for a record also has menus and dialogs that show or hide, controls of utility
// windows shown after their sync, the keyboard's moves and key presses sync it.
void write_test_status(ChatWindow& chat);

}  // namespace mirvok::window

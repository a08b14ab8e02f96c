// The media player window's web view on Qt WebEngine: a `WebPlayer` on the private media scheme
// that autoplays. It fails with the helper process's problem before making anything, since Qt
// WebEngine would abort without it. UI thread.
#pragma once

#include "mirvok-window/playback/player_view.hpp"

namespace mirvok::window {

PlayerViewFactory player_web_views();

}  // namespace mirvok::window

// The message sound's player port: `start` replaces whatever plays with the file at `path` and
// returns at once, answering only whether playback could start; `stop` ends the current sound.
// Errors that come later, while the file plays, are dropped. `make_qt_sound_player` is the real
// port on Qt Multimedia (a QMediaPlayer with a QAudioOutput). UI thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "std_compat/expected.hpp"

class QMediaPlayer;

namespace mirvok::window {

class SoundPlayer {
  public:
    virtual ~SoundPlayer() = default;
    virtual expected<void, std::string> start(const std::filesystem::path& path) = 0;
    virtual void stop() = 0;
};

std::unique_ptr<SoundPlayer> make_qt_sound_player();

// The real port's player for `path`, loading but not playing and with no audio output attached;
// fails with the playback text when the platform has no media backend.
expected<std::unique_ptr<QMediaPlayer>, std::string> open_sound_player(
    const std::filesystem::path& path);

}  // namespace mirvok::window

// A player port that records what it was asked to play and stop, and refuses to start while a
// refusal text is set.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mirvok-window/message_sound_player.hpp"

namespace mirvok::window::test {

struct PlayerLog {
    std::vector<std::filesystem::path> started;
    int stops = 0;
    std::optional<std::string> refusal;
};

class FakeSoundPlayer final : public SoundPlayer {
  public:
    explicit FakeSoundPlayer(PlayerLog& log) : log_(log) {}
    expected<void, std::string> start(const std::filesystem::path& file) override {
        if (log_.refusal) {
            return unexpected(*log_.refusal);
        }
        log_.started.push_back(file);
        return {};
    }
    void stop() override { ++log_.stops; }

  private:
    PlayerLog& log_;
};

}  // namespace mirvok::window::test

#include "mirvok-window/message_sound_player.hpp"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

#include "mirvok-window/message_sound.hpp"
#include "std_compat/address_checked.hpp"

namespace mirvok::window {
namespace {

class QtSoundPlayer final : public SoundPlayer {
  public:
    expected<void, std::string> start(const std::filesystem::path& path) override {
        stop();
        if (QMediaDevices::audioOutputs().isEmpty()) {
            return unexpected(std::string(kSoundPlaybackFailedText));
        }
        auto player = open_sound_player(path);
        if (!player) {
            return unexpected(std::move(player).error());
        }
        player_ = std::move(*player);
        output_ = std::make_unique<QAudioOutput>();
        player_->setAudioOutput(output_.get());
        player_->play();
        return {};
    }
    void stop() override {
        if (player_) {
            player_->stop();
        }
        player_.reset();
        output_.reset();
    }
    ~QtSoundPlayer() override { stop(); }

  private:
    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QAudioOutput> output_;
};

}  // namespace

expected<std::unique_ptr<QMediaPlayer>, std::string> open_sound_player(
    const std::filesystem::path& path) {
    auto player = std::make_unique<QMediaPlayer>();
    if (!player->isAvailable()) {
        return unexpected(std::string(kSoundPlaybackFailedText));
    }
    player->setSource(QUrl::fromLocalFile(QFile::decodeName(path.c_str())));
    return player;
}

std::unique_ptr<SoundPlayer> make_qt_sound_player() {
    return std::make_unique<QtSoundPlayer>();
}

}  // namespace mirvok::window

#if MIRVOK_ADDRESS_CHECKED
// Qt Multimedia's list of audio devices keeps, for the life of the process, the sound-server
// context of a connection that failed (a machine without a sound server); the leak checker of
// the sanitizer builds is told so beside the only code that reaches it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libpulse.so\n";
}
#endif

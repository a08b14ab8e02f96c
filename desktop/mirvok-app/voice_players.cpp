/*
 * Supplies a factory that opens a voice player in the main window and wraps it in the control
 * interface, passing open errors on as text.
 */
#include "mirvok-app/voice_players.hpp"

#include <QPointer>
#include <QWidget>

#include "mirvok-window/playback/voice_player.hpp"

namespace mirvok::app {
namespace {

// Sole owner of the opened player, which is destroyed together with this control.
class WebVoicePlayer final : public window::VoicePlayerControl {
  public:
    explicit WebVoicePlayer(std::unique_ptr<window::VoicePlayer> player)
        : player_(std::move(player)) {}
    expected<void, std::string> set_paused(bool paused) override {
        return window::set_voice_paused(*player_, paused);
    }

  private:
    std::unique_ptr<window::VoicePlayer> player_;
};

}  // namespace

window::VoicePlayerFactory web_voice_players(QWidget* main_window) {
    // The factory may be called long after it was made, so it holds the window by guarded pointer
    // and checks it at each call.
    return [main = QPointer<QWidget>(main_window)](window::MediaPage page,
                                                   core::Sender<window::VoicePlayerEvent> events)
               -> expected<window::VoicePlayerRef, std::string> {
        if (!main) {
            return unexpected(std::string(window::kVoicePlayerOpenFailedText) + "主窗口已关闭");
        }
        auto player = window::open_voice_player(std::move(page), main.data(), std::move(events));
        if (!player) {
            return unexpected(std::move(player.error()));
        }
        return std::make_unique<WebVoicePlayer>(std::move(*player));
    };
}

}  // namespace mirvok::app

// The hidden voice player: a web view of one pixel at (−1, −1) in the main window, not hidden
// and never taking the keyboard focus, that plays a prepared audio page at once.
//
// `open_voice_player` moves the page into the player and the sender into its message handler:
// each page message that `voice_page_event` reads is offered to the channel without waiting
// (full or closed drops it), and an ended render process counts as Error. It fails with the
// Qt WebEngine text when the helper process is missing. `set_voice_paused` runs the page's
// pause or resume in its main world; Qt reports no script failures, so it fails only once the
// render process has gone. Dropping the player stops the sound and closes the sender. UI thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mirvok-core/channel.hpp"
#include "mirvok-window/playback/media_content.hpp"
#include "mirvok-window/playback/voice_events.hpp"
#include "mirvok-window/playback/web_player.hpp"
#include "std_compat/expected.hpp"

class QWidget;

namespace mirvok::window {

inline constexpr std::string_view kVoicePlayerOpenFailedText =
    "无法启动语音播放器，请检查 Qt WebEngine 组件：";
inline constexpr std::string_view kVoiceControlFailedText = "无法控制语音播放：";

class VoicePlayer {
  public:
    using SharedSender = std::shared_ptr<core::Sender<VoicePlayerEvent>>;
    VoicePlayer(MediaPage page, QWidget* main_window, SharedSender events);

    WebPlayer& web() { return web_; }
    // Why the page can no longer be driven, once its render process has gone.
    const std::optional<std::string>& failure() const { return *failure_; }

  private:
    std::shared_ptr<std::optional<std::string>> failure_;
    WebPlayer web_;
};

expected<std::unique_ptr<VoicePlayer>, std::string> open_voice_player(
    MediaPage page, QWidget* main_window, core::Sender<VoicePlayerEvent> events);

expected<void, std::string> set_voice_paused(VoicePlayer& player, bool paused);

}  // namespace mirvok::window

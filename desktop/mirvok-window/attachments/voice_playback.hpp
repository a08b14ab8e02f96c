// The window's voice playback: at most one voice plays, and the one whose last load or playback
// failed is remembered for its retry. A click (`load_voice_message`) starts, pauses, resumes,
// cancels or retries; the clip comes from the media cache's voice clips or from the worker
// (`LoadVoice`, answered by `VoiceReady`), is prepared off the UI thread and plays in a hidden
// player opened through `open_player`, a factory the window holds (tests hold a fake). The
// player's events come over a channel of 24; a channel that closes without "ended" is a failure.
// A load that has not started `load_timeout` after the click fails as timed out.
//
// Every answer carries the playback's token, a fresh shared copy of the media key per click, and
// acts only while that very pointer (by address) is the current playback's. UI thread.
#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mirvok-core/channel.hpp"
#include "mirvok-window/chat_timeline/timeline_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/media/media_feature.hpp"
#include "mirvok-window/message_flow/voice_bubble.hpp"
#include "mirvok-window/playback/media_content.hpp"
#include "mirvok-window/playback/voice_events.hpp"
#include "mirvok-window/window_services.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::window {

inline constexpr std::string_view kVoiceRequestRefusedText = "语音加载请求未提交，请重试";
inline constexpr std::string_view kVoiceLoadFailedText = "语音加载失败，点击重试";
inline constexpr std::string_view kVoiceTimedOutText = "语音加载超时，点击重试";
inline constexpr std::string_view kVoicePlayFailedText = "无法播放语音，点击重试";
inline constexpr std::size_t kVoiceEventCapacity = 24;

// An open voice player; dropping it stops the sound and closes its event sender. Its failures
// carry their whole text ("无法控制语音播放：" and the reason).
class VoicePlayerControl {
  public:
    virtual ~VoicePlayerControl() = default;
    virtual expected<void, std::string> set_paused(bool paused) = 0;
};
using VoicePlayerRef = std::unique_ptr<VoicePlayerControl>;
// Opens the player for a prepared page; fails with the opener's whole text. Without one, every
// clip fails to play.
using VoicePlayerFactory = std::function<expected<VoicePlayerRef, std::string>(
    MediaPage page, core::Sender<VoicePlayerEvent> events)>;
using VoiceToken = std::shared_ptr<const std::string>;

class VoicePlaybackFeature {
  public:
    VoicePlaybackFeature(WindowServices& services, TimelineFeature& timeline, MediaFeature& media);
    ~VoicePlaybackFeature();
    VoicePlaybackFeature(const VoicePlaybackFeature&) = delete;
    VoicePlaybackFeature& operator=(const VoicePlaybackFeature&) = delete;

    VoicePlayerFactory open_player;
    // Closes the media player window before a voice starts (the media playback's; none: nothing).
    std::function<void()> close_media_player;
    std::chrono::milliseconds load_timeout{20'000};
    // How often the player's events are read.
    std::chrono::milliseconds event_poll{30};

    // What the bubbles show: the current playback and the voice that failed last.
    const VoiceStatus& status() const { return status_; }
    const VoiceToken& token() const { return token_; }
    bool loading() const { return loading_; }
    bool has_player() const { return static_cast<bool>(player_); }

    void load_voice_message(const VoiceRef& voice);
    // The voice half of stopping all playback: the current voice ends, its player closes.
    void close_voice_playback();

    // The completions of the player and time-out tasks.
    bool open_voice_player_page(const VoiceToken& token, expected<MediaPage, std::string_view> page,
                                core::Sender<VoicePlayerEvent> events);
    void apply_voice_player_event(const VoiceToken& token, VoicePlayerEvent event,
                                  const SharedBytes& bytes,
                                  const std::optional<VoiceWaveform>& peaks);
    void finish_voice_playback(const VoiceToken& token, bool ended);
    void expire_voice_load(const std::weak_ptr<const std::string>& token);

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::VoiceReady, K::HistoryCleared>;
    Route on(const E::VoiceReady& event);
    // A voice whose message the clear removes ends.
    void on(const E::HistoryCleared& event);

  private:
    bool is_current(const VoiceToken& token) const;
    void drop_playback();
    void voice_failure(std::string text);
    void start_voice_player_task(const VoiceToken& token, SharedBytes bytes);
    void follow_player(const VoiceToken& token, core::Receiver<VoicePlayerEvent> events,
                       SharedBytes bytes, std::optional<VoiceWaveform> peaks);

    WindowServices& services_;
    TimelineFeature& timeline_;
    MediaFeature& media_;
    VoiceStatus status_;
    VoiceToken token_;
    VoicePlayerRef player_;
    bool loading_ = false;
    // Owns the tasks' watchers, timers and followers: they end with the feature.
    QObject tasks_;
};

}  // namespace mirvok::window

// Playing the previewed file in the media player window: `prepare_media_playback` (the pane's
// "播放", and a previewed video once its bytes are in), its completion `open_prepared_playback`,
// `close_media_playback` and the window's report `on_media_player_closed`.
//
// Preparing does nothing without a preview, without its bytes or while its playback token is set;
// otherwise a fresh token, "正在准备播放…", the start of the inline preview showing that very
// video and message (none otherwise), all playback closed, and the page prepared off the UI
// thread. The completion acts only while the preview holds that very token (by address), which
// it clears: a failure text becomes the preview's status; else an open player closes and a new
// window opens. A video is recorded for its resume and closes the preview; other media keep it
// with "{size} 字节". The one record of an open player holds its identity (a shared marker by
// address): only the window with that identity may end it, and its report hands the video its
// resume position (the reported one, else the start it opened at). A voice's start, and a clear
// of the history that held the played message, close the player; a removal (deleted, here or on
// the service, or recalled) of the played message closes the player or ends the voice. UI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "mirvok-window/attachments/inline_video.hpp"
#include "mirvok-window/attachments/preview_opening.hpp"
#include "mirvok-window/attachments/voice_playback.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/media/media_feature.hpp"
#include "mirvok-window/playback/media_page.hpp"
#include "mirvok-window/playback/player_view.hpp"
#include "mirvok-window/secondary_windows.hpp"
#include "mirvok-window/window_services.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::window {

inline constexpr std::string_view kPreparingPlaybackText = "正在准备播放…";

// The open player window and what it plays.
struct MediaPlayerRecord {
    MediaTokenRef identity;
    QPointer<QWidget> window;
    std::optional<PreviewedMessage> message;
    // A video's media key and bytes.
    std::optional<std::string> video_key;
    SharedBytes video_bytes;
    std::optional<MediaStart> start;
};

class MediaPlaybackFeature {
  public:
    // Tells the media (the inline preview, the detail panel) whether a player is open, and ends the
    // playback of the messages the previews' removal rule removes, for as long as the feature
    // lives.
    MediaPlaybackFeature(WindowServices& services, MediaFeature& media, VoicePlaybackFeature& voice,
                         InlineVideoFeature& inline_video, PreviewOpening& previews);
    ~MediaPlaybackFeature();
    MediaPlaybackFeature(const MediaPlaybackFeature&) = delete;
    MediaPlaybackFeature& operator=(const MediaPlaybackFeature&) = delete;

    // The players' web views (the program sets Qt WebEngine's; without one, each window shows
    // the failure) and the window creation step (tests refuse it).
    PlayerViewFactory player_views;
    WindowCreation creation = create_secondary_window;
    // The position of the inline preview's frame when it shows `key` of that message (the media
    // cache's; tests replace it).
    std::function<std::optional<MediaStart>(const std::string& key,
                                            const std::optional<PreviewedMessage>& message)>
        inline_video_position;

    const std::optional<MediaPlayerRecord>& media_player() const { return media_player_; }
    // Where the card's preview of the last closed video starts (the media cache's).
    const std::optional<VideoResume>& video_resume() const { return media_.cache.video_resume; }

    void prepare_media_playback();
    void open_prepared_playback(const MediaTokenRef& token, std::uint16_t content_type,
                                std::size_t size, std::optional<MediaStart> start,
                                expected<MediaPage, std::string_view> page);
    // Ends the voice and closes the player window; nothing when neither is there.
    void close_media_playback();
    // The key of an open player's video, whose window closes; the record goes.
    std::optional<std::string> take_media_player_key();
    void on_media_player_closed(const MediaTokenRef& identity, std::optional<MediaStart> position);

    // Whether a preparation is still to come back.
    bool tasks_running() const { return !tasks_.children().isEmpty(); }

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::HistoryCleared>;
    // A player of a message the clear removes closes.
    void on(const E::HistoryCleared& event);

  private:
    // The removed messages of `conversation` at `seqs`: a player or voice of one of them ends.
    void close_removed_playback(const ConversationKey& conversation,
                                const std::set<std::uint64_t>& seqs);

    WindowServices& services_;
    MediaFeature& media_;
    VoicePlaybackFeature& voice_;
    InlineVideoFeature& inline_video_;
    PreviewOpening& previews_;
    std::optional<MediaPlayerRecord> media_player_;
    // Owns the preparations and the windows' weak handle: they end with the feature.
    QObject tasks_;
    QObject alive_;
};

}  // namespace mirvok::window

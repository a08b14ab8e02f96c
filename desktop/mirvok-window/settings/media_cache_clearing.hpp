// The system settings' media cache: the bytes of media the window holds and their clearing.
// A clear drops every decoded picture (media and avatars) at once, asks the worker to delete the
// stored full-size images (110; refused: the busy status and `Failed` "请求队列繁忙，请重试",
// the rest still runs), holds media, avatar and group-data requests back, closes an image
// preview with its viewer, abandons a voice still loading and empties the media cache, the
// avatar cache and their request bookkeeping. The worker's answer sets the status; the held
// requests resume (a forced avatar pass, then the visible media) once the clear is no longer
// `Clearing` and the system settings window is closed: at the answer when it is not open, else
// when it closes. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mirvok-window/attachments/media_playback.hpp"
#include "mirvok-window/attachments/preview_opening.hpp"
#include "mirvok-window/attachments/voice_playback.hpp"
#include "mirvok-window/avatar/avatar_fetching.hpp"
#include "mirvok-window/chat/workspace_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/media/media_feature.hpp"
#include "mirvok-window/utility_windows.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

inline constexpr std::string_view kMediaCacheClearingText = "正在清理原图缓存…";
inline constexpr std::string_view kMediaCacheClearedText = "原图缓存已清理";
inline constexpr std::string_view kMediaCacheFailedPrefix = "原图缓存清理失败：";

enum class MediaCacheClearPhase : std::uint8_t { Idle, Clearing, Cleared, Failed };

struct MediaCacheClearState {
    MediaCacheClearPhase phase = MediaCacheClearPhase::Idle;
    std::string error;  // `Failed`'s text
};

// "0 B"; below 1,024 the bytes and " B"; below 1,048,576 KiB to one decimal and " KB"; else
// MiB to one decimal and " MB".
std::string media_size_text(std::uint64_t bytes);
// The section's status line; empty while `Idle`.
std::string media_cache_status_text(const MediaCacheClearState& state);

class MediaCacheClearing {
  public:
    // Gives the system settings window its section and its close the held requests' resume.
    MediaCacheClearing(WindowServices& services, MediaFeature& media, AvatarFetching& avatars,
                       PreviewOpening& previews, VoicePlaybackFeature& voice,
                       MediaPlaybackFeature& playback, WorkspaceFeature& workspace,
                       UtilityWindowsFeature& utility_windows);
    ~MediaCacheClearing();
    MediaCacheClearing(const MediaCacheClearing&) = delete;
    MediaCacheClearing& operator=(const MediaCacheClearing&) = delete;

    const MediaCacheClearState& status() const { return status_; }
    // Whether a clear holds media, avatar and group-data requests back.
    bool refresh_held() const { return media_.media_fetch_paused; }
    // The decoded pictures of the media and avatar caches, the media cache's own bytes and the
    // media player's.
    std::uint64_t held_bytes() const;

    // "清理".
    void clear_media_cache();
    // Lets the held requests go, unless the clear is still `Clearing` or nothing is held.
    void resume_media_requests();

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::MediaCacheCleared>;
    void on(const E::MediaCacheCleared& event);

  private:
    void hold_refresh(bool held);

    WindowServices& services_;
    MediaFeature& media_;
    AvatarFetching& avatars_;
    PreviewOpening& previews_;
    VoicePlaybackFeature& voice_;
    MediaPlaybackFeature& playback_;
    WorkspaceFeature& workspace_;
    UtilityWindowsFeature& utility_windows_;
    MediaCacheClearState status_;
};

}  // namespace mirvok::window

/*
 * Counts the media bytes held in memory and runs a clear as a small state machine. A clear empties
 * the caches at once and raises flags that hold new requests back, then waits for two things in
 * either order: the worker's answer and the closing of the system settings window. Whichever comes
 * second finds the way open and resumes the requests. The object registers itself with the utility
 * windows, which is how the window's closing reaches it.
 */
#include "mirvok-window/settings/media_cache_clearing.hpp"

#include <fmt/format.h>

#include "mirvok-core/vocabulary/request.hpp"
#include "mirvok-window/busy_texts.hpp"

namespace mirvok::window {

namespace {

constexpr std::uint64_t kKibibyte = 1024;
constexpr std::uint64_t kMebibyte = 1024 * 1024;

// The previewed pictures: images and animated images.
bool previews_picture(const std::optional<FilePreview>& preview) {
    return preview && (preview->content_type == 2 || preview->content_type == 3);
}

// The open player's video, unless the media cache already counts that very buffer.
std::uint64_t playback_cache_bytes(const MediaPlaybackFeature& playback, const MediaCache& cache) {
    // The player and the cache can share one buffer, and counting it twice would overstate the
    // total: a clip of 10 MB held by both adds 0 here and is counted once, by the cache.
    const std::optional<MediaPlayerRecord>& player = playback.media_player();
    if (!player || !player->video_bytes ||
        (cache.latest_video() && cache.latest_video()->bytes == player->video_bytes)) {
        return 0;
    }
    return player->video_bytes->size();
}

}  // namespace

// The limits are tested in rising order and belong to the larger unit: 1023 gives "1023 B", 1024
// gives "1.0 KB" and 1536 gives "1.5 KB". The cast to double keeps the fraction that integer
// division would drop.
std::string media_size_text(std::uint64_t bytes) {
    if (bytes < kKibibyte) {
        return fmt::format("{} B", bytes);
    }
    if (bytes < kMebibyte) {
        return fmt::format("{:.1f} KB", static_cast<double>(bytes) / kKibibyte);
    }
    return fmt::format("{:.1f} MB", static_cast<double>(bytes) / kMebibyte);
}

std::string media_cache_status_text(const MediaCacheClearState& state) {
    switch (state.phase) {
        case MediaCacheClearPhase::Idle:
            return {};
        case MediaCacheClearPhase::Clearing:
            return std::string(kMediaCacheClearingText);
        case MediaCacheClearPhase::Cleared:
            return std::string(kMediaCacheClearedText);
        case MediaCacheClearPhase::Failed:
            return std::string(kMediaCacheFailedPrefix) + state.error;
    }
    return {};
}

MediaCacheClearing::MediaCacheClearing(WindowServices& services, MediaFeature& media,
                                       AvatarFetching& avatars, PreviewOpening& previews,
                                       VoicePlaybackFeature& voice, MediaPlaybackFeature& playback,
                                       WorkspaceFeature& workspace,
                                       UtilityWindowsFeature& utility_windows)
    : services_(services),
      media_(media),
      avatars_(avatars),
      previews_(previews),
      voice_(voice),
      playback_(playback),
      workspace_(workspace),
      utility_windows_(utility_windows) {
    // Both hooks point at this object, so the destructor must take them back, and
    // `utility_windows` has to outlive it.
    utility_windows_.media_cache = this;
    utility_windows_.flush_pending_refresh = [this] { resume_media_requests(); };
}

MediaCacheClearing::~MediaCacheClearing() {
    utility_windows_.media_cache = nullptr;
    utility_windows_.flush_pending_refresh = nullptr;
}

std::uint64_t MediaCacheClearing::held_bytes() const {
    const MediaCache& cache = media_.cache;
    return cache.image_bytes() + cache.inline_preview_bytes() + avatar_cache_bytes(avatars_.cache) +
           cache.memory_bytes() + playback_cache_bytes(playback_, cache);
}

// The one place that sets these flags. `refresh_held` reads just the media flag, so the three must
// change together.
void MediaCacheClearing::hold_refresh(bool held) {
    // The media, the avatars and the conversation list's profile requests each read their own.
    media_.media_fetch_paused = held;
    avatars_.media_cache_clearing = held;
    workspace_.media_refresh_held = held;
}

void MediaCacheClearing::clear_media_cache() {
    // A refused command has no answer to wait for, so the phase becomes `Failed` at once. As that
    // is not `Clearing`, closing the settings window is then enough to resume.
    if (services_.post_command(std::make_unique<core::WorkerRequest::ClearMediaCache>())) {
        status_ = {MediaCacheClearPhase::Clearing, {}};
        media_.clearing_full_images = true;
    } else {
        status_ = {MediaCacheClearPhase::Failed, std::string(kQueueBusyRetryText)};
    }
    // Held before the caches are emptied, so that their sudden gaps do not set off new requests
    // while the clear is running.
    hold_refresh(true);
    if (previews_picture(media_.file_preview)) {
        previews_.close_file_preview_and_viewer();
    }
    if (voice_.loading()) {
        voice_.close_voice_playback();
    }
    // Every picture and clip goes whatever the worker answers, and everything is fetched anew.
    media_.cache = MediaCache{};
    // The bookkeeping goes along with the pictures, as leftover entries would describe avatars
    // that are no longer held.
    avatars_.cache.clear();
    avatars_.fetch_queue.clear();
    avatars_.batch_requested.clear();
    avatars_.seen_since_switch.clear();
    avatars_.refresh_needed.clear();
    avatars_.wanted_versions.clear();
    avatars_.stale.clear();
    services_.request_render();
}

// May be called at any time: it does nothing during a clear, and a second call finds nothing held.
// The hold is lifted first because the two requests that follow are subject to it.
void MediaCacheClearing::resume_media_requests() {
    if (status_.phase == MediaCacheClearPhase::Clearing || !refresh_held()) {
        return;
    }
    hold_refresh(false);
    avatars_.schedule_avatar_fetches(true);
    media_.request_visible_media();
    services_.request_render();
}

void MediaCacheClearing::on(const E::MediaCacheCleared& event) {
    // The status is set before the resume below, which would return early if the phase were still
    // `Clearing`.
    status_ = event.failure ? MediaCacheClearState{MediaCacheClearPhase::Failed, *event.failure}
                            : MediaCacheClearState{MediaCacheClearPhase::Cleared, {}};
    media_.clearing_full_images = false;
    // If the window was closed during the clear, its own resume attempt was turned away, so this
    // is the one that succeeds. If it is still open, the requests wait for it to close.
    if (utility_windows_.utility_window(utility_kind(UtilityKind::SystemSettings)) == nullptr) {
        resume_media_requests();
    }
    services_.request_render();
}

}  // namespace mirvok::window

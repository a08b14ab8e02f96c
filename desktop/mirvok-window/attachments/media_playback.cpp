/*
 * Takes the previewed file from its bytes to a player window and, for a video, back to a resume
 * position in the media cache. Preparation marks the preview with a token, closes current playback
 * and leaves the page to a window task; the completion checks the token, opens the window and
 * stores its record. That single record is the shared state: the closing paths empty it before
 * doing anything else, so a late report from an older window changes nothing. The constructor
 * lends hooks to the media, voice and preview objects, and the destructor takes them back.
 */
#include "mirvok-window/attachments/media_playback.hpp"

#include <utility>

#include "mirvok-window/playback/media_player.hpp"
#include "mirvok-window/window_tasks.hpp"

namespace mirvok::window {
namespace {

// Flooring keeps the remainder between 0 and 999,999,999, so it fits 32 bits: 2.5 s becomes {2,
// 500000000}. The time must not be negative, as the seconds are stored unsigned.
MediaStart media_start(std::chrono::nanoseconds at) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(at);
    return MediaStart{static_cast<std::uint64_t>(seconds.count()),
                      static_cast<std::uint32_t>((at - seconds).count())};
}

std::chrono::nanoseconds since_start(const MediaStart& start) {
    return std::chrono::seconds(start.seconds) + std::chrono::nanoseconds(start.nanoseconds);
}

}  // namespace

MediaPlaybackFeature::MediaPlaybackFeature(WindowServices& services, MediaFeature& media,
                                           VoicePlaybackFeature& voice,
                                           InlineVideoFeature& inline_video,
                                           PreviewOpening& previews)
    : services_(services),
      media_(media),
      voice_(voice),
      inline_video_(inline_video),
      previews_(previews) {
    media_.play_previewed_file = [this] { prepare_media_playback(); };
    inline_video_position =
        [this](const std::string& key,
               const std::optional<PreviewedMessage>& message) -> std::optional<MediaStart> {
        if (!message) {
            return std::nullopt;
        }
        const auto at =
            media_.cache.inline_video_position(key, message->conversation, message->seq);
        return at ? std::optional(media_start(*at)) : std::nullopt;
    };
    media_.media_player_open = [this] { return media_player_.has_value(); };
    voice_.close_media_player = [this] { take_media_player_key(); };
    previews_.close_removed_playback = [this](const ConversationKey& conversation,
                                              const std::set<std::uint64_t>& seqs) {
        close_removed_playback(conversation, seqs);
    };
}

MediaPlaybackFeature::~MediaPlaybackFeature() {
    // These hooks capture a raw `this` and live in objects the feature only refers to, so they are
    // emptied here. `inline_video_position` is a member and goes with the feature.
    media_.play_previewed_file = nullptr;
    media_.media_player_open = nullptr;
    voice_.close_media_player = nullptr;
    previews_.close_removed_playback = nullptr;
}

void MediaPlaybackFeature::prepare_media_playback() {
    std::optional<FilePreview>& preview = media_.file_preview;
    if (!preview || !preview->content || preview->playback_token) {
        return;
    }
    // Only the address matters. The completion below keeps a reference, so no newer token can get
    // the same address while this preparation is pending.
    auto token = std::make_shared<const MediaToken>();
    preview->playback_token = token;
    preview->status = kPreparingPlaybackText;
    const std::uint16_t type = preview->content_type;
    std::optional<MediaStart> start;
    if (type == kVideoContentType && inline_video_position) {
        start = inline_video_position(preview->media_key, preview->message);
    }
    // Taken before playback closes, so the task and the size below no longer depend on the preview
    // staying as it is.
    const SharedBytes bytes = preview->content;
    close_media_playback();
    services_.request_render();
    run_window_task(
        tasks_,
        [type, bytes, start] {
            // Works on captured values without touching the feature. A missing start becomes a
            // default one for the page, while the completion still receives the optional itself.
            return prepare_media_page(type, bytes, start.value_or(MediaStart{}));
        },
        [this, token, type, size = bytes->size(),
         start](expected<MediaPage, std::string_view> page) {
            open_prepared_playback(token, type, size, start, std::move(page));
        });
}

void MediaPlaybackFeature::open_prepared_playback(const MediaTokenRef& token,
                                                  std::uint16_t content_type, std::size_t size,
                                                  std::optional<MediaStart> start,
                                                  expected<MediaPage, std::string_view> page) {
    std::optional<FilePreview>& preview = media_.file_preview;
    // The middle test matters for a null `token`, which would otherwise equal an unset playback
    // token.
    if (!preview || !preview->playback_token || preview->playback_token != token) {
        return;
    }
    // Cleared before the outcome is known: after a failure below, the preview stays and
    // `prepare_media_playback` can run again.
    preview->playback_token.reset();
    if (!page) {
        preview->status = std::string(page.error());
        services_.request_render();
        return;
    }
    // A failed page has returned by now, so an open player is closed only when there is a page to
    // replace it.
    take_media_player_key();
    auto identity = std::make_shared<const MediaToken>();
    expected<QPointer<QWidget>, std::string> window = open_media_player_window(
        QString::fromStdString(preview->file_name), std::move(*page),
        screen_of(services_.dialog_parent()),
        [this, alive = QPointer<QObject>(&alive_), identity](std::optional<MediaStart> position) {
            // `alive_` is a member, so the pointer is null once the feature is destroyed and a
            // window that reports later does not reach `this`.
            if (alive) {
                on_media_player_closed(identity, position);
            }
        },
        player_views, creation);
    if (!window) {
        preview->status = window.error();
        services_.request_render();
        return;
    }
    const bool video = content_type == kVideoContentType;
    // Filled while the preview still exists, because a video resets it further down and its
    // message, key and bytes would go with it.
    MediaPlayerRecord record{identity,     *window, preview->message,
                             std::nullopt, nullptr, std::nullopt};
    if (video) {
        // The key is set for videos alone; `on_media_player_closed` relies on that to tell them
        // from other media.
        record.video_key = preview->media_key;
        record.video_bytes = preview->content;
        record.start = start;
        // With the flag set the cache is not handed the bytes now, but the record keeps them and
        // the close offers them again if the flag is clear by then.
        if (!media_.media_fetch_paused) {
            media_.cache.remember_video(preview->media_key, preview->content);
        }
    }
    media_player_ = std::move(record);
    if (video) {
        preview.reset();
    } else {
        preview->status = std::to_string(size) + " 字节";
    }
    services_.request_render();
}

void MediaPlaybackFeature::close_media_playback() {
    voice_.close_voice_playback();
    take_media_player_key();
}

std::optional<std::string> MediaPlaybackFeature::take_media_player_key() {
    if (!media_player_) {
        return std::nullopt;
    }
    // Key and window handle are copied out because the reset destroys them. The reset comes before
    // the window closes, so a report set off by the closing finds no record and stores no resume
    // position.
    std::optional<std::string> key = media_player_->video_key;
    QPointer<QWidget> window = media_player_->window;
    media_player_.reset();
    close_secondary_window(window.data());
    return key;
}

void MediaPlaybackFeature::on(const E::HistoryCleared& event) {
    // The conditional yields a copy, not a reference into the record, so `message` outlives the
    // record's removal below.
    const std::optional<PreviewedMessage>& message =
        media_player_ ? media_player_->message : std::nullopt;
    // With `cleared_through` at 40, a player of message 40 closes and one of message 41 stays;
    // sequence 0 never counts as cleared.
    if (message && message->conversation == event.conversation && message->seq >= 1 &&
        message->seq <= event.cleared_through) {
        take_media_player_key();
    }
}

void MediaPlaybackFeature::close_removed_playback(const ConversationKey& conversation,
                                                  const std::set<std::uint64_t>& seqs) {
    // Playback that belongs to no message is never matched, so a removal leaves it running.
    const auto removed = [&](const std::optional<PreviewedMessage>& message) {
        return message && message->conversation == conversation && seqs.contains(message->seq);
    };
    if (media_player_ && removed(media_player_->message)) {
        take_media_player_key();
    }
    const std::optional<VoiceShown>& voice = voice_.status().current;
    if (voice && removed(voice->voice.message)) {
        voice_.close_voice_playback();
    }
}

void MediaPlaybackFeature::on_media_player_closed(const MediaTokenRef& identity,
                                                  std::optional<MediaStart> position) {
    // A replaced window still carries its old identity, so its report cannot end the player that
    // followed it.
    if (!media_player_ || media_player_->identity != identity) {
        return;
    }
    // Moved out first, so the feature already counts as having no player while the cache is
    // updated.
    MediaPlayerRecord record = std::move(*media_player_);
    media_player_.reset();
    if (record.video_key) {
        if (record.video_bytes && !media_.media_fetch_paused) {
            media_.cache.remember_video(*record.video_key, record.video_bytes);
        }
        // The card's preview of that message goes on from there.
        if (record.message) {
            // A report of {12, 500000000} resumes at 12.5 s; without a report the opening start is
            // used, and without that a default one. A video with no message leaves the previous
            // resume entry as it is.
            media_.cache.video_resume =
                VideoResume{*record.video_key, record.message->conversation, record.message->seq,
                            since_start(position.value_or(record.start.value_or(MediaStart{})))};
        }
    }
    services_.request_render();
}

}  // namespace mirvok::window

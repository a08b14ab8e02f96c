// The window's received media: the media cache, the one card-media request in flight (newest
// visible first), the file downloads of full-size images with their tokens, and the file preview,
// with the answers of the worker's media thread (events 52 and 53) and the completions of their
// background decodes. A completion acts only while the window's very request, download token or
// render token (compared by address) is the one its task started with; a task whose feature is
// gone does nothing. Back online, failed keys are fetched again. UI thread only.
#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/chat_timeline/timeline_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/media/decode_jobs.hpp"
#include "mirvok-window/media/file_preview.hpp"
#include "mirvok-window/media/media_cache.hpp"
#include "mirvok-window/media/media_scan.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

inline constexpr std::string_view kInvalidOriginalText = "原图内容无效，请重试下载";
inline constexpr std::string_view kPreparingPreviewText = "正在准备预览…";
inline constexpr std::string_view kDownloadingText = "正在下载…";

class MediaFeature {
  public:
    MediaFeature(WindowServices& services, TimelineFeature& timeline);
    ~MediaFeature();
    MediaFeature(const MediaFeature&) = delete;
    MediaFeature& operator=(const MediaFeature&) = delete;

    MediaCache cache;
    std::optional<FilePreview> file_preview;
    // Set while the media cache is being cleared: no scan, no late answer, no video kept.
    bool media_fetch_paused = false;
    // Set while the worker clears its cache of full-size images: image cards take no clicks.
    bool clearing_full_images = false;
    // The window's voice playback the bubbles show; set by the voice feature for as long as it
    // lives.
    const VoiceStatus* voice_status = nullptr;
    // The preview's "另存为"; set by the saving feature for as long as it lives.
    std::function<void()> save_previewed_file;
    // The preview's "播放", and whether the media player window is open; set by the media
    // playback for as long as it lives.
    std::function<void()> play_previewed_file;
    std::function<bool()> media_player_open;
    // The carried messages of the merged forward the detail panel shows, if any; set by the
    // details feature for as long as it lives.
    std::function<std::span<const ForwardItem>()> merged_forward_items;

    // Requests at most one missing piece of media of what is visible (the rows last painted);
    // nothing before the open conversation's rows are first drawn.
    void request_visible_media();
    void request_media_download(const MediaFetch& fetch);
    // A whole file or full-size image; true when its download is, or already was, under way.
    bool request_file_download(const std::string& key);
    // Fetches the previewed file again after its download failed: the whole file (109) for
    // images and animated images, the media (105) otherwise. Accepted: the failure is cleared
    // and the status reads "正在下载…" (empty for images); refused: the queue-busy text. False
    // when refused or when there is no failed preview.
    bool retry_preview_download();
    // Reads page, slide or sheet `index` of the previewed document, unless a render runs.
    void start_document_preview(std::uint32_t index);

    // Completions of the background decodes.
    void apply_download_preview(const MediaRequest& request, MediaState state);
    void apply_received_image(const std::string& key, const MediaTokenRef& token, SharedBytes bytes,
                              ReceivedImagePreview result);
    void apply_preview_image(const MediaTokenRef& token, SharedBytes bytes, EncodedImageRef image);

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::MediaReady, K::MediaFailed, K::ConnectionState>;
    void on(E::MediaReady& event);
    void on(const E::MediaFailed& event);
    void on(const E::ConnectionState& event);

  private:
    void on_media_file_ready(const std::string& key, const SharedBytes& bytes);
    void on_media_failed_file(const std::string& key, const std::string& text);
    void on_media_result(const std::string& key, SharedBytes bytes);
    void start_preview_content(const std::string& key, const SharedBytes& bytes);

    struct DrawnRows {
        ConversationKey conversation;
        VisibleItems visible;
    };

    WindowServices& services_;
    TimelineFeature& timeline_;
    // The rows visible now; between a render, which clears the painted bounds, and the next
    // paint, those last drawn for `open`; none when its rows were never drawn.
    std::optional<VisibleItems> visible_rows(const ConversationKey& open);

    // The visible rows last painted, and for which conversation.
    std::optional<DrawnRows> drawn_;
    // Owns the watchers of running decodes: their results die with the feature.
    QObject tasks_;
};

}  // namespace mirvok::window

#include "mirvok-window/media/media_feature.hpp"

#include <algorithm>
#include <utility>

#include "mirvok-session/message_list_view.hpp"
#include "mirvok-window/attachments/document_preview.hpp"
#include "mirvok-window/media/card_sizing.hpp"
#include "mirvok-window/window_tasks.hpp"

namespace mirvok::window {
namespace {

namespace ms = media_states;

EncodedImageRef carried_image(const MediaState& state) {
    if (const auto* preview = std::get_if<ms::Preview>(&state)) {
        return preview->image;
    }
    if (const auto* frame = std::get_if<ms::VideoFrame>(&state)) {
        return frame->image;
    }
    return nullptr;
}

MediaTokenRef new_token() {
    return std::make_shared<const MediaToken>();
}

bool names_key(const ChatMessage& message, const std::string& key) {
    return message.attachment == key || message_preview_key(message) == key;
}

}  // namespace

MediaFeature::MediaFeature(WindowServices& services, TimelineFeature& timeline)
    : services_(services), timeline_(timeline) {
    timeline_.visible_media_follow_up = [this] { request_visible_media(); };
    timeline_.attachment_sources = [this] {
        return AttachmentSources{&cache, &file_preview, clearing_full_images, voice_status};
    };
}

MediaFeature::~MediaFeature() {
    timeline_.visible_media_follow_up = nullptr;
    timeline_.attachment_sources = nullptr;
}

void MediaFeature::request_visible_media() {
    if (media_fetch_paused || cache.current_request) {
        return;
    }
    const session::SessionModel& session = services_.session_model();
    std::optional<MediaFetch> fetch;
    const std::span<const ForwardItem> merged =
        merged_forward_items ? merged_forward_items() : std::span<const ForwardItem>();
    if (session.open_conversation) {
        const session::MessageListView messages =
            session.conversation_messages(*session.open_conversation);
        // Rows never drawn: the visible range is unknown, not empty, and the timeline's first
        // paint asks again.
        const std::optional<VisibleItems> visible = visible_rows(*session.open_conversation);
        if (!visible && messages.len() > 0) {
            return;
        }
        fetch = next_visible_media(cache, merged, &messages, visible.value_or(VisibleItems{}));
    } else {
        fetch = next_visible_media(cache, merged, nullptr, {});
    }
    if (fetch) {
        request_media_download(*fetch);
    }
}

std::optional<VisibleItems> MediaFeature::visible_rows(const ConversationKey& open) {
    const ChatTimeline& list = timeline_.timeline;
    const VisibleItems now{list.first_visible_index(), list.last_visible_index()};
    if (now.last != 0) {
        drawn_ = DrawnRows{open, now};
        return now;
    }
    if (drawn_ && drawn_->conversation == open) {
        return drawn_->visible;
    }
    return std::nullopt;
}

void MediaFeature::request_media_download(const MediaFetch& fetch) {
    core::RequestPtr request;
    const bool whole_file = fetch.second == fetch.first;
    if (!fetch.second) {
        request = std::make_unique<core::WorkerRequest::FetchMedia>(fetch.first);
    } else if (whole_file) {
        request = std::make_unique<core::WorkerRequest::FetchFile>(fetch.first);
    } else {
        request = std::make_unique<core::WorkerRequest::SaveMediaTo>(fetch.first, *fetch.second);
    }
    // A refusal is retried by the next scan.
    if (!services_.submit(std::move(request))) {
        return;
    }
    if (whole_file) {
        cache.file_downloads[fetch.first] = new_token();
    }
    cache.current_request = std::make_shared<const std::string>(fetch.first);
}

bool MediaFeature::request_file_download(const std::string& key) {
    if (cache.file_downloads.contains(key)) {
        return true;
    }
    const bool answer_under_way = cache.current_request && *cache.current_request == key;
    if (cache.decoding || !answer_under_way) {
        if (!services_.post_command(std::make_unique<core::WorkerRequest::FetchFile>(key))) {
            return false;
        }
    }
    cache.file_downloads[key] = new_token();
    return true;
}

bool MediaFeature::retry_preview_download() {
    if (!file_preview || !file_preview->download_failed) {
        return false;
    }
    FilePreview& preview = *file_preview;
    const bool image = preview.content_type == 2 || preview.content_type == 3;
    const bool accepted =
        image ? request_file_download(preview.media_key)
              : services_.submit(
                    std::make_unique<core::WorkerRequest::FetchMedia>(preview.media_key));
    if (accepted) {
        preview.download_failed = false;
        preview.status = image ? std::string() : std::string(kDownloadingText);
    } else {
        preview.status = std::string(kDownloadQueueBusyText);
    }
    services_.request_render();
    return accepted;
}

void MediaFeature::on(E::MediaReady& event) {
    const SharedBytes bytes = std::make_shared<const Bytes>(std::move(event.bytes));
    on_media_file_ready(event.key, bytes);
    on_media_result(event.key, bytes);
}

void MediaFeature::on(const E::MediaFailed& event) {
    on_media_failed_file(event.key, event.text);
    on_media_result(event.key, nullptr);
}

void MediaFeature::on(const E::ConnectionState& event) {
    if (event.state == static_cast<std::int32_t>(session::kConnected)) {
        cache.forget_failures();
    }
}

void MediaFeature::on_media_failed_file(const std::string& key, const std::string& text) {
    if (cache.file_downloads.erase(key) > 0 && !cache.image_for(key)) {
        cache.insert(key, ms::Failed{});
    }
    if (file_preview) {
        file_preview->mark_failed(key, text);
    }
}

void MediaFeature::on_media_file_ready(const std::string& key, const SharedBytes& bytes) {
    if (const auto download = cache.file_downloads.find(key);
        download != cache.file_downloads.end()) {
        run_window_task(
            tasks_, [bytes] { return load_received_image_preview(*bytes); },
            [this, key, token = download->second, bytes](ReceivedImagePreview result) {
                apply_received_image(key, token, bytes, std::move(result));
            });
        return;
    }
    if (file_preview && file_preview->waiting_for(key)) {
        start_preview_content(key, bytes);
    }
}

void MediaFeature::start_preview_content(const std::string& key, const SharedBytes& bytes) {
    FilePreview& preview = *file_preview;
    if (preview.content_type == 5) {
        if (!media_fetch_paused) {
            cache.remember_video(key, bytes);
        }
        preview.set_content(bytes, nullptr);
        if (play_previewed_file) {
            play_previewed_file();
        }
        return;
    }
    if (is_document_content(*bytes, preview.file_name)) {
        preview.set_content(bytes, nullptr);
        preview.text.reset();
        start_document_preview(0);
        return;
    }
    const MediaTokenRef token = new_token();
    preview.render_token = token;
    preview.download_failed = false;
    if (!preview.image) {
        preview.status = kPreparingPreviewText;
    }
    run_window_task(
        tasks_, [bytes] { return validate_received_image(*bytes); },
        [this, token, bytes](EncodedImageRef image) {
            apply_preview_image(token, bytes, std::move(image));
        });
}

void MediaFeature::start_document_preview(std::uint32_t index) {
    window::start_document_preview(file_preview, tasks_, services_, index);
}

void MediaFeature::on_media_result(const std::string& key, SharedBytes bytes) {
    if (bytes && !media_fetch_paused && !cache.current_request) {
        const MediaState* state = cache.state_of(key);
        if (state == nullptr || !std::holds_alternative<ms::Failed>(*state)) {
            return;
        }
        // A late answer, for instance to a retry from a card.
        cache.current_request = std::make_shared<const std::string>(key);
    }
    if (!cache.current_request || *cache.current_request != key || cache.decoding) {
        return;
    }
    if (!bytes) {
        cache.complete_request(cache.current_request, ms::Failed{});
        request_visible_media();
        return;
    }
    if (!media_fetch_paused) {
        cache.remember_video(key, bytes);
    }
    cache.decoding = true;
    run_window_task(
        tasks_, [bytes] { return download_preview_state(load_download_preview(*bytes)); },
        [this, request = cache.current_request](MediaState state) {
            apply_download_preview(request, std::move(state));
        });
}

void MediaFeature::apply_download_preview(const MediaRequest& request, MediaState state) {
    const EncodedImageRef image = carried_image(state);
    const bool current = cache.current_request && cache.current_request == request;
    const std::string& key = *request;
    // The position of the loaded message that shows the key, when it is shown.
    std::optional<std::uint64_t> shown_at;
    const session::SessionModel& session = services_.session_model();
    if (image && current && session.open_conversation) {
        const session::MessageListView messages =
            session.conversation_messages(*session.open_conversation);
        for (std::uint64_t i = 0; i < messages.len(); ++i) {
            if (names_key(messages.index(i), key)) {
                shown_at = i;
                break;
            }
        }
    }
    if (file_preview && !file_preview->content && image && current &&
        (file_preview->thumbnail_key == key ||
         ((file_preview->content_type == 2 || file_preview->content_type == 3) &&
          file_preview->media_key == key))) {
        file_preview->image = image;
    }
    cache.complete_request(request, std::move(state));
    if (shown_at) {
        if (timeline_.follow_newest) {
            timeline_.scroll_timeline_to_end();
        } else if (const auto visible = visible_rows(*session.open_conversation)) {
            // A picture above the viewport changes its row's height: keep the first visible row.
            const std::uint64_t first = visible->first;
            if (first >= 2 && *shown_at < first - 1) {
                timeline_.timeline.set_scroll_top(ScrollTop{static_cast<std::size_t>(first), 0});
            }
        }
    }
    request_visible_media();
    services_.request_render();
}

void MediaFeature::apply_received_image(const std::string& key, const MediaTokenRef& token,
                                        SharedBytes bytes, ReceivedImagePreview result) {
    const auto download = cache.file_downloads.find(key);
    if (download == cache.file_downloads.end() || download->second != token) {
        return;
    }
    cache.file_downloads.erase(download);
    if (file_preview && file_preview->media_key == key) {
        if (result.failed) {
            file_preview->mark_failed(key, std::string(kInvalidOriginalText));
        } else {
            file_preview->set_content(bytes, result.validated);
        }
    }
    if (result.failed) {
        if (!cache.image_for(key)) {
            cache.insert(key, ms::Unsupported{});
        }
        // The worker forgets the stored file, so the next attempt downloads it again.
        services_.post_command(std::make_unique<core::WorkerRequest::DiscardMedia>(key));
    } else {
        if (result.display) {
            cache.insert(key, ms::FullImage{result.display});
        }
        cache.remember_full_image(key, std::move(bytes), std::move(result.validated));
    }
    services_.request_render();
}

void MediaFeature::apply_preview_image(const MediaTokenRef& token, SharedBytes bytes,
                                       EncodedImageRef image) {
    if (!file_preview || !file_preview->render_token || file_preview->render_token != token) {
        return;
    }
    file_preview->render_token.reset();
    file_preview->set_content(std::move(bytes), std::move(image));
    services_.request_render();
}

}  // namespace mirvok::window

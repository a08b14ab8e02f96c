#include "mirvok-window/media/media_cache.hpp"

#include <algorithm>

#include "mirvok-core/media/video_frame.hpp"

namespace mirvok::window {
namespace {

namespace ms = media_states;

std::uint64_t image_size(const EncodedImageRef& image) {
    return image ? static_cast<std::uint64_t>(image->bytes().size()) : 0;
}

std::uint64_t slot_size(const MediaCache::FullImageSlot& slot) {
    return (slot.bytes ? slot.bytes->size() : 0) + image_size(slot.image);
}

EncodedImageRef state_image(const MediaState& state) {
    if (const auto* preview = std::get_if<ms::Preview>(&state)) {
        return preview->image;
    }
    if (const auto* frame = std::get_if<ms::VideoFrame>(&state)) {
        return frame->image;
    }
    if (const auto* full = std::get_if<ms::FullImage>(&state)) {
        return full->image;
    }
    return nullptr;
}

bool is_unavailable_state(const MediaState& state) {
    return std::holds_alternative<ms::Unsupported>(state) ||
           std::holds_alternative<ms::Failed>(state);
}

}  // namespace

const MediaCache::Entry* MediaCache::find(const std::string& key) const {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& e) { return e.key == key; });
    return found == entries_.end() ? nullptr : &*found;
}

const MediaCache::FullImageSlot* MediaCache::find_full(const std::string& key) const {
    const auto found = std::find_if(full_images_.begin(), full_images_.end(),
                                    [&](const FullImageSlot& s) { return s.key == key; });
    return found == full_images_.end() ? nullptr : &*found;
}

const MediaState* MediaCache::state_of(const std::string& key) const {
    const Entry* entry = find(key);
    return entry ? &entry->state : nullptr;
}

void MediaCache::insert(const std::string& key, MediaState state) {
    std::erase_if(entries_, [&](const Entry& e) { return e.key == key; });
    if (entries_.size() >= kMaxMediaEntries) {
        entries_.pop_front();
    }
    entries_.push_back(Entry{key, std::move(state)});
}

EncodedImageRef MediaCache::image_for(const std::string& key) const {
    if (const Entry* entry = find(key)) {
        if (EncodedImageRef image = state_image(entry->state)) {
            return image;
        }
    }
    const FullImageSlot* slot = find_full(key);
    return slot ? slot->image : nullptr;
}

EncodedImageRef MediaCache::full_image(const std::string& key) const {
    const Entry* entry = find(key);
    if (!entry) {
        return nullptr;
    }
    const auto* full = std::get_if<ms::FullImage>(&entry->state);
    return full ? full->image : nullptr;
}

EncodedImageRef MediaCache::card_image(std::uint16_t content_type, const std::string& key,
                                       const std::optional<std::string>& preview_key) const {
    const auto of_preview = [&]() -> EncodedImageRef {
        return preview_key ? image_for(*preview_key) : nullptr;
    };
    if (content_type == 2 || content_type == 3) {
        if (EncodedImageRef full = full_image(key)) {
            return full;
        }
        if (const FullImageSlot* slot = find_full(key); slot && slot->image) {
            return slot->image;
        }
        if (EncodedImageRef preview = of_preview()) {
            return preview;
        }
        return image_for(key);
    }
    if (content_type == 5) {
        if (EncodedImageRef preview = of_preview()) {
            return preview;
        }
        return image_for(key);
    }
    return nullptr;
}

std::optional<std::string> MediaCache::video_duration(const std::string& key) const {
    const Entry* entry = find(key);
    if (!entry) {
        return std::nullopt;
    }
    const auto* frame = std::get_if<ms::VideoFrame>(&entry->state);
    return frame ? frame->duration : std::nullopt;
}

bool MediaCache::is_unavailable(const std::string& key) const {
    const Entry* entry = find(key);
    return entry && is_unavailable_state(entry->state);
}

bool MediaCache::needs_download(const std::string& key) const {
    if (file_downloads.contains(key) || find(key)) {
        return false;
    }
    const FullImageSlot* slot = find_full(key);
    return !(slot && slot->image);
}

void MediaCache::complete_request(const MediaRequest& request, MediaState state) {
    if (!current_request || current_request != request) {
        return;
    }
    const std::string key = *current_request;
    current_request.reset();
    decoding = false;
    if (const Entry* entry = find(key);
        entry && std::holds_alternative<ms::FullImage>(entry->state)) {
        return;
    }
    if (is_unavailable_state(state) && image_for(key)) {
        return;
    }
    insert(key, std::move(state));
}

void MediaCache::forget_failures() {
    std::erase_if(entries_,
                  [](const Entry& e) { return std::holds_alternative<ms::Failed>(e.state); });
}

void MediaCache::remember_video(const std::string& key, SharedBytes bytes) {
    if (!bytes || !core::media::is_mp4_candidate(*bytes)) {
        return;
    }
    latest_video_ = Video{key, std::move(bytes)};
}

void MediaCache::remember_full_image(const std::string& key, SharedBytes bytes,
                                     EncodedImageRef image) {
    std::erase_if(full_images_, [&](const FullImageSlot& s) { return s.key == key; });
    FullImageSlot slot{key, std::move(bytes), std::move(image)};
    if (slot_size(slot) > kMaxFullImageBytes) {
        return;
    }
    full_images_.push_back(std::move(slot));
    const auto total = [&] {
        std::uint64_t sum = 0;
        for (const FullImageSlot& s : full_images_) {
            sum += slot_size(s);
        }
        return sum;
    };
    while (full_images_.size() > kMaxFullImages || total() > kMaxFullImageBytes) {
        full_images_.pop_front();
    }
}

void MediaCache::remember_voice_clip(const std::string& key, SharedBytes bytes,
                                     std::optional<VoiceWaveform> peaks) {
    forget_voice_clip(key);
    if (!bytes || bytes->size() > kMaxVoiceClipBytes) {
        return;
    }
    voice_clips_.push_back(VoiceClip{key, std::move(bytes), peaks});
    const auto total = [&] {
        std::uint64_t sum = 0;
        for (const VoiceClip& c : voice_clips_) {
            sum += c.bytes->size();
        }
        return sum;
    };
    while (voice_clips_.size() > kMaxVoiceClips || total() > kMaxVoiceClipBytes) {
        voice_clips_.pop_front();
    }
}

void MediaCache::forget_voice_clip(const std::string& key) {
    std::erase_if(voice_clips_, [&](const VoiceClip& c) { return c.key == key; });
}

const MediaCache::VoiceClip* MediaCache::voice_clip(const std::string& key) const {
    const auto found = std::find_if(voice_clips_.begin(), voice_clips_.end(),
                                    [&](const VoiceClip& c) { return c.key == key; });
    return found == voice_clips_.end() ? nullptr : &*found;
}

std::optional<MediaCache::FullImageSlot> MediaCache::take_full_image(const std::string& key) {
    const auto found = std::find_if(full_images_.begin(), full_images_.end(),
                                    [&](const FullImageSlot& s) { return s.key == key; });
    if (found == full_images_.end()) {
        return std::nullopt;
    }
    FullImageSlot slot = std::move(*found);
    full_images_.erase(found);
    full_images_.push_back(slot);
    return slot;
}

EncodedImageRef MediaCache::inline_preview(const Bytes& bytes) {
    const auto found = std::find_if(inline_previews_.begin(), inline_previews_.end(),
                                    [&](const InlinePreview& p) { return p.bytes == bytes; });
    if (found != inline_previews_.end()) {
        InlinePreview hit = std::move(*found);
        inline_previews_.erase(found);
        inline_previews_.push_back(std::move(hit));
        return inline_previews_.back().image;
    }
    EncodedImageRef image = decode_image_for_display(bytes, 640, true);
    if (bytes.size() + image_size(image) <= kMaxInlinePreviewBytes) {
        inline_previews_.push_back(InlinePreview{bytes, image});
    }
    while (inline_previews_.size() > kMaxInlinePreviews ||
           inline_preview_bytes() > kMaxInlinePreviewBytes) {
        inline_previews_.pop_front();
    }
    return image;
}

std::uint64_t MediaCache::inline_preview_bytes() const {
    std::uint64_t sum = 0;
    for (const InlinePreview& p : inline_previews_) {
        sum += p.bytes.size() + image_size(p.image);
    }
    return sum;
}

std::uint64_t MediaCache::memory_bytes() const {
    const auto size = [](const SharedBytes& bytes) -> std::uint64_t {
        return bytes ? bytes->size() : 0;
    };
    std::uint64_t sum = latest_video_ ? size(latest_video_->bytes) : 0;
    if (inline_video && !(latest_video_ && latest_video_->bytes == inline_video->bytes)) {
        sum += size(inline_video->bytes);
    }
    for (const FullImageSlot& slot : full_images_) {
        sum += size(slot.bytes);
    }
    for (const VoiceClip& clip : voice_clips_) {
        sum += size(clip.bytes);
    }
    return sum;
}

std::uint64_t MediaCache::image_bytes() const {
    std::uint64_t sum = 0;
    for (const Entry& entry : entries_) {
        sum += image_size(state_image(entry.state));
    }
    for (const FullImageSlot& slot : full_images_) {
        sum += image_size(slot.image);
    }
    return sum;
}

void MediaCache::remember_finished_video(const std::string& key) {
    if (is_finished_video(key)) {
        return;
    }
    finished_video_previews_.push_back(key);
    if (finished_video_previews_.size() > kMaxFinishedVideoPreviews) {
        finished_video_previews_.pop_front();
    }
}

bool MediaCache::is_finished_video(const std::string& key) const {
    return std::ranges::find(finished_video_previews_, key) != finished_video_previews_.end();
}

std::optional<std::chrono::nanoseconds> MediaCache::inline_video_position(
    const std::string& key, const ConversationKey& conversation, std::uint64_t seq) const {
    if (!inline_video || !inline_video->is_for(key, conversation, seq) || !inline_video->frame) {
        return std::nullopt;
    }
    return inline_video->frame->position;
}

}  // namespace mirvok::window

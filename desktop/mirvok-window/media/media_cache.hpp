// The window's decoded media by media key, bounded in count and memory, and the one media request
// it waits for. One plain value of the media feature, used only on the UI thread; background
// decodes get shared copies of bytes and of the request or token, and their completions act only
// while the very same shared value (by address, never by content) is still held here.
//
// Bounds: 64 key states, the oldest dropped whatever its state; 8 full-size images within 64 MiB,
// least recently used dropped first; one video of 8 to 26,214,400 bytes with "ftyp" at byte 4;
// 48 inline previews within 8 MiB, failed decodes kept too. A value over a bound is dropped, the
// caller keeps its own copy. A full-size image is never replaced by a preview, and a failure never
// hides an image held for its key.
#pragma once

#include <QImage>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "mirvok-window/image_decoding.hpp"
#include "mirvok-window/playback/media_content.hpp"
#include "mirvok/chat_message.hpp"
#include "mirvok/message_detail.hpp"

namespace mirvok::window {

using SharedBytes = std::shared_ptr<const Bytes>;
// An identity without data: one download or decode told from the next of the same key.
struct MediaToken {};
using MediaTokenRef = std::shared_ptr<const MediaToken>;
using MediaRequest = std::shared_ptr<const std::string>;

namespace media_states {
struct Preview {
    EncodedImageRef image;
};
struct VideoFrame {
    std::optional<std::string> duration;
    EncodedImageRef image;
};
struct FullImage {
    EncodedImageRef image;
};
struct Unsupported {};
struct Failed {};
}  // namespace media_states

using MediaState =
    std::variant<media_states::Preview, media_states::VideoFrame, media_states::FullImage,
                 media_states::Unsupported, media_states::Failed>;

inline constexpr std::size_t kMaxMediaEntries = 64;
inline constexpr std::size_t kMaxFullImages = 8;
inline constexpr std::uint64_t kMaxFullImageBytes = 64ull << 20;
inline constexpr std::size_t kMaxInlinePreviews = 48;
inline constexpr std::uint64_t kMaxInlinePreviewBytes = 8ull << 20;
inline constexpr std::size_t kMaxVoiceClips = 4;
inline constexpr std::uint64_t kMaxVoiceClipBytes = 25ull << 20;
inline constexpr std::size_t kMaxFinishedVideoPreviews = 64;

// The running preview of a video card: its channel and frame thread (attachments/
// inline_video.hpp). The cache holds the one reference; dropping it stops and joins the thread.
class VideoThumbnailTask;
using VideoThumbnailTaskRef = std::shared_ptr<VideoThumbnailTask>;

// One frame of a video card's preview: the image, where it stands in the video, the video's
// length when known.
struct InlineVideoFrame {
    QImage image;
    std::chrono::nanoseconds position{0};
    std::optional<std::chrono::nanoseconds> duration;
};

// The video that plays in its card, for one message.
struct InlineVideo {
    std::string key;
    ConversationKey conversation;
    std::uint64_t seq = 0;
    std::optional<InlineVideoFrame> frame;  // none until the first one comes
    VideoThumbnailTaskRef task;
    SharedBytes bytes;

    bool is_for(const std::string& k, const ConversationKey& c, std::uint64_t s) const {
        return key == k && conversation == c && seq == s;
    }
};

// Where the media player closed a video: its card's preview starts there.
struct VideoResume {
    std::string key;
    ConversationKey conversation;
    std::uint64_t seq = 0;
    std::chrono::nanoseconds position{0};
    bool operator==(const VideoResume&) const = default;
};

class MediaCache {
  public:
    struct FullImageSlot {
        std::string key;
        SharedBytes bytes;
        EncodedImageRef image;  // none for a valid original too large to show
    };
    struct Video {
        std::string key;
        SharedBytes bytes;
    };
    // A clip that played, with the peaks its preparation found.
    struct VoiceClip {
        std::string key;
        SharedBytes bytes;
        std::optional<VoiceWaveform> peaks;
    };

    void insert(const std::string& key, MediaState state);
    EncodedImageRef image_for(const std::string& key) const;
    EncodedImageRef full_image(const std::string& key) const;
    // The picture a card of `content_type` draws: 2 and 3 prefer the full-size image, 5 the
    // preview key's picture; other types draw none.
    EncodedImageRef card_image(std::uint16_t content_type, const std::string& key,
                               const std::optional<std::string>& preview_key) const;
    std::optional<std::string> video_duration(const std::string& key) const;
    bool is_unavailable(const std::string& key) const;
    bool needs_download(const std::string& key) const;
    const MediaState* state_of(const std::string& key) const;

    // Ends `request` when it is the very current request, storing `state` under the rules above.
    void complete_request(const MediaRequest& request, MediaState state);
    // Back online: every failed key may be fetched again; unreadable ones stay.
    void forget_failures();
    void remember_video(const std::string& key, SharedBytes bytes);
    void remember_full_image(const std::string& key, SharedBytes bytes, EncodedImageRef image);
    // Moves the key's full-size image to the most recent place and hands out its values.
    std::optional<FullImageSlot> take_full_image(const std::string& key);
    // The decoded picture of a message's inline JPEG, decoded once and kept by its bytes.
    EncodedImageRef inline_preview(const Bytes& bytes);
    std::uint64_t inline_preview_bytes() const;
    // The bytes held: the card's playing video (unless it is the latest video's very buffer),
    // the full-size images', the latest video's and the voice clips'.
    std::uint64_t memory_bytes() const;
    // The decoded pictures of the entries and of the full-size images.
    std::uint64_t image_bytes() const;
    // The key's clip moves to the most recent place; the oldest go past 4 clips or 25 MiB, and a
    // clip larger than that is not kept.
    void remember_voice_clip(const std::string& key, SharedBytes bytes,
                             std::optional<VoiceWaveform> peaks);
    void forget_voice_clip(const std::string& key);
    const VoiceClip* voice_clip(const std::string& key) const;
    const std::deque<VoiceClip>& voice_clips() const { return voice_clips_; }

    const std::optional<Video>& latest_video() const { return latest_video_; }
    // The last 64 keys whose card preview ended or failed, the oldest dropped first.
    void remember_finished_video(const std::string& key);
    bool is_finished_video(const std::string& key) const;
    // The position of the card preview's frame, when `inline_video` shows one for the message.
    std::optional<std::chrono::nanoseconds> inline_video_position(
        const std::string& key, const ConversationKey& conversation, std::uint64_t seq) const;
    const std::deque<FullImageSlot>& full_images() const { return full_images_; }

    // Started file downloads (109) by key, each with the token of its latest start.
    std::map<std::string, MediaTokenRef> file_downloads;
    MediaRequest current_request;
    bool decoding = false;
    std::optional<InlineVideo> inline_video;
    std::optional<VideoResume> video_resume;
    // The key whose bytes were asked for (105) to play in its card.
    std::optional<std::string> video_preview_request;

  private:
    struct Entry {
        std::string key;
        MediaState state;
    };
    struct InlinePreview {
        Bytes bytes;
        EncodedImageRef image;
    };

    const Entry* find(const std::string& key) const;
    const FullImageSlot* find_full(const std::string& key) const;

    std::deque<Entry> entries_;
    std::deque<FullImageSlot> full_images_;
    std::optional<Video> latest_video_;
    std::deque<InlinePreview> inline_previews_;
    std::deque<VoiceClip> voice_clips_;
    std::deque<std::string> finished_video_previews_;
};

}  // namespace mirvok::window

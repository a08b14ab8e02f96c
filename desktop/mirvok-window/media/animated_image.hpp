// `AnimatedImages`: the player of GIF and WebP pictures for a painted view (the timeline's cards,
// the image viewer). UI thread; only the decode runs elsewhere.
//
// - `frame(image)` answers the frame to draw now: its index and pixels, at the picture's own size.
//   The first ask for a content id starts its one decode on the background executor and answers
//   none until it is done; none is also the answer for a still (one frame), for a picture that
//   does not decode, and for one over the bounds below: the caller draws the still picture then.
// - `show_only(ids)`: the content ids a view shows now, after each of its paints (an empty list
//   when it hides). Frames advance, each after its own delay, on one timer that runs only while a
//   shown content id has two frames or more; the timer stops when none has. A picture shown again
//   goes on from the frame it stopped at.
// - After frames advanced, or a shown picture's decode came, the frame hook runs (the view
//   repaints what it shows).
// - Bounds: an animation of more than 200 frames or more than 32 MiB of decoded pixels is not
//   played; the decoded animations kept stay within 16 pictures and 64 MiB, least recently drawn
//   out first (one drawn again is decoded again).
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mirvok-window/image_decoding.hpp"

namespace mirvok::window {

inline constexpr std::size_t kMaxPlayedFrames = 200;
inline constexpr std::uint64_t kMaxPlayedAnimationBytes = 32ull << 20;
inline constexpr std::size_t kMaxKeptAnimations = 16;
inline constexpr std::uint64_t kMaxKeptAnimationFrameBytes = 64ull << 20;

struct AnimationFrames {
    std::vector<QImage> images;  // premultiplied ARGB, each composed onto the whole canvas
    std::vector<int> delays_ms;  // how long each one shows
    std::uint64_t bytes = 0;
};

// Every frame of a GIF or WebP with its delay; none when a frame does not decode or a bound above
// is passed. Any thread, no state.
std::optional<AnimationFrames> decode_animation_frames(const QByteArray& bytes);

// Whether a picture of this format may be an animation.
inline bool may_animate(ImageFormat format) {
    return format == ImageFormat::Gif || format == ImageFormat::WebP;
}

class AnimatedImages {
  public:
    AnimatedImages();
    AnimatedImages(const AnimatedImages&) = delete;
    AnimatedImages& operator=(const AnimatedImages&) = delete;

    struct Frame {
        std::size_t index = 0;
        const QImage* image = nullptr;  // valid until the next call on the player
    };
    std::optional<Frame> frame(const EncodedImage& image);
    void show_only(const std::vector<std::uint64_t>& content_ids);
    void set_frame_hook(std::function<void()> hook) { frame_hook_ = std::move(hook); }

    bool running() const { return timer_.isActive(); }
    // How many decodes were started, for tests that check one per content id.
    std::uint64_t decodes() const { return decodes_; }
    std::size_t kept() const { return played_; }
    std::uint64_t kept_bytes() const { return bytes_; }

  private:
    struct Entry {
        bool decoding = true;
        std::optional<AnimationFrames> frames;  // none: not played
        std::size_t index = 0;
        qint64 due_ms = 0;  // when the next frame shows, while shown
        std::list<std::uint64_t>::iterator order;
    };
    bool plays(const Entry& entry) const;
    void decoded(std::uint64_t id, std::optional<AnimationFrames> frames);
    void advance();
    void schedule();

    std::unordered_map<std::uint64_t, Entry> entries_;
    std::list<std::uint64_t> order_;  // most recently drawn first
    std::unordered_set<std::uint64_t> shown_;
    std::size_t played_ = 0;
    std::uint64_t bytes_ = 0;
    std::uint64_t decodes_ = 0;
    std::function<void()> frame_hook_;
    QElapsedTimer clock_;
    QTimer timer_;
    // Owns the watchers of running decodes: their results die with the player.
    QObject tasks_;
};

}  // namespace mirvok::window

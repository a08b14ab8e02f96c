#include "mirvok-window/media/animated_image.hpp"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

#include "mirvok-window/window_tasks.hpp"

namespace mirvok::window {
namespace {

// A GIF that asks for no pause, or one shorter than a frame of the screen, means the usual tenth
// of a second; taking it literally would spin the timer.
constexpr int kShortestDelayMs = 20;
constexpr int kDefaultDelayMs = 100;
// Markers of stills and of pictures not played, beside the animations kept.
constexpr std::size_t kMaxKeptEntries = 256;

}  // namespace

std::optional<AnimationFrames> decode_animation_frames(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The reader stops at a frame that does not decode as if the frames had ended; the count it
    // reads ahead tells the two apart.
    const int count = reader.imageCount();
    if (count > static_cast<int>(kMaxPlayedFrames)) {
        return std::nullopt;
    }
    AnimationFrames out;
    while (out.images.empty() || reader.canRead()) {
        QImage image;
        if (!reader.read(&image)) {
            return std::nullopt;
        }
        const int delay = reader.nextImageDelay();
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
        out.bytes += static_cast<std::uint64_t>(image.sizeInBytes());
        out.images.push_back(std::move(image));
        out.delays_ms.push_back(delay < kShortestDelayMs ? kDefaultDelayMs : delay);
        if (out.images.size() > kMaxPlayedFrames || out.bytes > kMaxPlayedAnimationBytes) {
            return std::nullopt;
        }
    }
    if (count > 0 && out.images.size() < static_cast<std::size_t>(count)) {
        return std::nullopt;
    }
    return out;
}

AnimatedImages::AnimatedImages() {
    clock_.start();
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, &tasks_, [this] { advance(); });
}

bool AnimatedImages::plays(const Entry& entry) const {
    return entry.frames && entry.frames->images.size() > 1;
}

std::optional<AnimatedImages::Frame> AnimatedImages::frame(const EncodedImage& image) {
    const std::uint64_t id = image.content_id();
    if (const auto found = entries_.find(id); found != entries_.end()) {
        Entry& entry = found->second;
        order_.splice(order_.begin(), order_, entry.order);
        if (!entry.frames) {
            return std::nullopt;
        }
        return Frame{entry.index, &entry.frames->images[entry.index]};
    }
    ++decodes_;
    order_.push_front(id);
    entries_[id].order = order_.begin();
    run_window_task(
        tasks_, [bytes = image.bytes()] { return decode_animation_frames(bytes); },
        [this, id](std::optional<AnimationFrames> frames) { decoded(id, std::move(frames)); });
    return std::nullopt;
}

void AnimatedImages::decoded(std::uint64_t id, std::optional<AnimationFrames> frames) {
    const auto found = entries_.find(id);
    // Dropped from the player while it decoded: drawn again, it is asked for again.
    if (found == entries_.end() || !found->second.decoding) {
        return;
    }
    Entry& entry = found->second;
    entry.decoding = false;
    if (frames && frames->images.size() > 1) {
        bytes_ += frames->bytes;
        ++played_;
        entry.frames = std::move(frames);
        entry.due_ms = clock_.elapsed() + entry.frames->delays_ms[0];
    }
    while (order_.size() > 1 &&
           (played_ > kMaxKeptAnimations || bytes_ > kMaxKeptAnimationFrameBytes ||
            order_.size() > kMaxKeptEntries)) {
        const auto last = entries_.find(order_.back());
        if (last->second.frames) {
            bytes_ -= last->second.frames->bytes;
            --played_;
        }
        shown_.erase(last->first);
        entries_.erase(last);
        order_.pop_back();
    }
    if (shown_.contains(id) && entries_.contains(id) && plays(entries_.at(id))) {
        schedule();
        if (frame_hook_) {
            frame_hook_();
        }
    }
}

void AnimatedImages::show_only(const std::vector<std::uint64_t>& content_ids) {
    const qint64 now = clock_.elapsed();
    std::unordered_set<std::uint64_t> shown(content_ids.begin(), content_ids.end());
    for (const std::uint64_t id : shown) {
        const auto found = entries_.find(id);
        if (!shown_.contains(id) && found != entries_.end() && plays(found->second)) {
            // Back in view: the frame it stopped at shows its whole delay again.
            Entry& entry = found->second;
            entry.due_ms = now + entry.frames->delays_ms[entry.index];
        }
    }
    shown_ = std::move(shown);
    schedule();
}

void AnimatedImages::advance() {
    const qint64 now = clock_.elapsed();
    bool changed = false;
    for (const std::uint64_t id : shown_) {
        const auto found = entries_.find(id);
        if (found == entries_.end() || !plays(found->second)) {
            continue;
        }
        Entry& entry = found->second;
        const std::size_t count = entry.frames->images.size();
        if (now < entry.due_ms) {
            continue;
        }
        // One frame per turn; a late turn (a busy loop) does not skip frames to catch up.
        entry.index = (entry.index + 1) % count;
        entry.due_ms = now + entry.frames->delays_ms[entry.index];
        changed = true;
    }
    schedule();
    if (changed && frame_hook_) {
        frame_hook_();
    }
}

void AnimatedImages::schedule() {
    std::optional<qint64> next;
    for (const std::uint64_t id : shown_) {
        const auto found = entries_.find(id);
        if (found != entries_.end() && plays(found->second)) {
            next = std::min(next.value_or(found->second.due_ms), found->second.due_ms);
        }
    }
    if (!next) {
        timer_.stop();
        return;
    }
    timer_.start(static_cast<int>(std::max<qint64>(0, *next - clock_.elapsed())));
}

}  // namespace mirvok::window

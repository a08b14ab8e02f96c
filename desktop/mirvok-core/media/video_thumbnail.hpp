// The live thumbnail of a video card: `extract_video_thumbnail` decodes an MP4 with FFmpeg from
// the exclusive temporary copy of video_facts.hpp (gone on every path) and sends its frames, in
// real time and over and over, into a channel of capacity 1 that the caller drains.
//
// - Frames are QImage Format_RGB32 (B, G, R, 255 in memory), the longer side fitted to 480 with
//   area averaging; smaller frames keep their size. At most one frame per 66 ms of video time.
// - Pacing starts at each pass's first sent frame; sleeps last at most 25 ms and stop as soon as
//   the receiver has gone. A send never waits: a frame that finds the channel full (the receiver
//   has not taken the previous one yet) is skipped, and a closed channel ends the run.
// - At the end of the stream it waits until 100 ms after the last sent frame and starts again at
//   0; a pass from 0 that sent nothing, a read, decode or seek failure, or bytes that do not open
//   end the run. Dropping the sender on return is what the receiver sees as the end.
// - A start at or past the known duration, or one that cannot be sought, begins at 0.
// It runs on the thread it is called on until one of those ends; errors are not reported.
#pragma once

#include <QImage>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "mirvok-core/channel.hpp"

namespace mirvok::core::media {

inline constexpr int kPreviewFrameSide = 480;
inline constexpr std::chrono::milliseconds kPreviewFrameGap{66};
inline constexpr std::chrono::milliseconds kPreviewSleepSlice{25};
inline constexpr std::chrono::milliseconds kPreviewLoopPause{100};

struct VideoPreviewFrame {
    QImage image;
    std::chrono::nanoseconds position{0};
    std::optional<std::chrono::nanoseconds> duration;  // from the container, when it gives one
};

using PreviewFrameSender = Sender<VideoPreviewFrame>;
using PreviewFrameReceiver = Receiver<VideoPreviewFrame>;
using SharedVideoBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// What the pacing reads and how it waits; tests replace it so that nothing waits in real time.
class PreviewClock {
  public:
    virtual ~PreviewClock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    virtual void sleep_for(std::chrono::nanoseconds span) = 0;
};

// steady_clock and a real sleep.
PreviewClock& steady_preview_clock();

struct ThumbnailOptions {
    PreviewClock* clock = nullptr;  // none: the steady clock
    // Called on the run's thread after each accepted frame, so the receiver need not poll.
    std::function<void()> frame_sent;
    // Where the temporary copy goes; none: the program's temporary directory.
    std::optional<std::filesystem::path> directory;
};

// The shown size of a frame: the longer side fitted to 480, each side rounded and at least 1.
QSize preview_frame_size(int width, int height);

void extract_video_thumbnail(SharedVideoBytes bytes, std::chrono::nanoseconds start,
                             PreviewFrameSender frames, const ThumbnailOptions& options = {});

}  // namespace mirvok::core::media

// The video that plays silently in its card: while the window is in front, the last visible
// pending video of the open conversation (preferring one the user did not send) is decoded on a
// thread of its own, "mirvok-video-pr" (the kernel keeps 15 bytes of "mirvok-video-preview"),
// that sends scaled frames over a one-place channel; the card shows the newest frame.
//
// - `start_video_thumbnail` runs after each drawing of the timeline with the workspace's flag.
//   A stop condition (no conversation or a false flag, held media requests, a player open or a
//   previewed video loading or preparing, the window not in front) forgets the byte request and
//   cancels. Otherwise the candidate plays: from the latest video's bytes, at the media player's
//   resume point when it names this message; without bytes it asks for them (105) once no other
//   media request is current and the visible cards want none, and a refusal is tried again on
//   the next call.
// - Frames apply only while the window is in front (else the preview is cancelled, the key not
//   finished) and while the preview is the frame's own; one frame is kept at a time. The end of
//   the stream marks the key finished, so it does not play again while among the last 64.
// - Cancelling takes the preview out, closes the channel and joins the thread (it notices
//   within one 25 ms sleep or one frame's decode). UI thread; the thread owns its bytes and
//   sender.
#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "mirvok-core/media/video_thumbnail.hpp"
#include "mirvok-window/chat_timeline/timeline_feature.hpp"
#include "mirvok-window/media/media_feature.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

inline constexpr char kVideoPreviewThreadName[] = "mirvok-video-preview";

// What one preview thread is started with: it owns all of it.
struct VideoThreadStart {
    core::media::SharedVideoBytes bytes;
    std::chrono::nanoseconds start{0};
    core::media::PreviewFrameSender frames;
    // Tells the window that a frame or the end is waiting; callable from any thread.
    std::function<void()> wake;
};

// Starts a preview thread; none when the system refuses one. Tests replace it.
using VideoThreadStarter = std::function<std::optional<std::jthread>(VideoThreadStart)>;

// A thread named after the preview that runs `extract_video_thumbnail` and wakes the window
// after each frame and once more at its end.
std::optional<std::jthread> start_video_thumbnail_thread(VideoThreadStart start);

struct VideoCandidate {
    std::string key;
    ConversationKey conversation;
    std::uint64_t seq = 0;
};

// The last accepted visible row not sent by `session.own_user_id`, else the last accepted row;
// rows run from max(first, 1) to the last visible one and must overlap the viewport.
std::optional<VideoCandidate> find_pending_thumbnail_in_view(const session::SessionModel& session,
                                                             const ConversationKey& open,
                                                             const ChatTimeline& timeline,
                                                             const MediaCache& cache);

// The task of one preview: the receiving end and the thread. Going, it closes the channel and
// joins the thread.
class VideoThumbnailTask {
  public:
    explicit VideoThumbnailTask(core::media::PreviewFrameReceiver frames)
        : frames_(std::move(frames)) {}
    ~VideoThumbnailTask();
    VideoThumbnailTask(const VideoThumbnailTask&) = delete;
    VideoThumbnailTask& operator=(const VideoThumbnailTask&) = delete;

    core::media::PreviewFrameReceiver& frames() { return frames_; }
    void run_on(std::jthread thread) { thread_ = std::move(thread); }

  private:
    core::media::PreviewFrameReceiver frames_;
    std::jthread thread_;
};

class InlineVideoFeature {
  public:
    InlineVideoFeature(WindowServices& services, TimelineFeature& timeline, MediaFeature& media);
    ~InlineVideoFeature();
    InlineVideoFeature(const InlineVideoFeature&) = delete;
    InlineVideoFeature& operator=(const InlineVideoFeature&) = delete;

    void start_video_thumbnail(bool timeline_visible);
    void cancel_video_thumbnail();
    void apply_video_thumbnail_frame(const VideoCandidate& job, InlineVideoFrame frame);
    void end_video_thumbnail_without_frame(const VideoCandidate& job);

    // The workspace's flag of its last layout; the timeline's drawings start with it.
    bool timeline_visible = false;
    VideoThreadStarter thread_starter = start_video_thumbnail_thread;

    using Claims = EventClaims<>;

  private:
    bool stopped(bool timeline_visible) const;
    void start_thread(const VideoCandidate& candidate, const SharedBytes& bytes);
    // One item of `task`'s channel, when it is still the running one.
    void take_one(const VideoCandidate& job, const VideoThumbnailTask* task);

    WindowServices& services_;
    TimelineFeature& timeline_;
    MediaFeature& media_;
    // Where the threads' wakes are delivered; every thread is joined before it goes.
    QObject wakes_;
};

}  // namespace mirvok::window

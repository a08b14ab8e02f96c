/*
 * Runs one silent video preview at a time, on a background thread whose frames come back over a
 * channel. Each drawing of the timeline leads to `start_video_thumbnail`, which stops, keeps or
 * replaces the preview, or asks for missing bytes. The thread touches no window state: it posts
 * wakes, and on the UI thread each wake takes one item and shows it or ends the preview. The media
 * cache's `inline_video` is the shared state that decides whether a wake still counts.
 */
#include "mirvok-window/attachments/inline_video.hpp"

#include <pthread.h>

#include <QMetaObject>

#include <string_view>
#include <system_error>
#include <utility>

#include "mirvok-window/message_flow/message_scans.hpp"
#include "mirvok-window/playback/media_page.hpp"

namespace mirvok::window {
namespace {

// The kernel keeps 15 bytes of a thread's name.
constexpr std::size_t kThreadNameBytes = 15;

// The callbacks hold the cache by reference, so the returned questions must not outlive it.
ThumbnailQuestions preview_questions(const MediaCache& cache) {
    return ThumbnailQuestions{
        .recently_finished =
            [&cache](const std::string& key) { return cache.is_finished_video(key); },
        .failed = [&cache](const std::string& key) { return cache.is_unavailable(key); },
        .latest_video =
            [&cache](const std::string& key) {
                return cache.latest_video() && cache.latest_video()->key == key;
            },
    };
}

}  // namespace

// Starting a thread can throw when the system has no resources left; the caller gets nullopt for
// that instead of an exception.
std::optional<std::jthread> start_video_thumbnail_thread(VideoThreadStart start) {
    try {
        return std::jthread([start = std::move(start)]() mutable {
            // The name is cut here because `pthread_setname_np` refuses a longer one and would
            // leave the thread with its old name.
            const std::string name(
                std::string_view(kVideoPreviewThreadName).substr(0, kThreadNameBytes));
            pthread_setname_np(pthread_self(), name.c_str());
            core::media::ThumbnailOptions options;
            // The wake is copied, not moved, as it is needed once more after the extraction.
            options.frame_sent = start.wake;
            // The sender goes with the call, so the last wake finds the channel ended.
            core::media::extract_video_thumbnail(std::move(start.bytes), start.start,
                                                 std::move(start.frames), options);
            start.wake();
        });
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

std::optional<VideoCandidate> find_pending_thumbnail_in_view(const session::SessionModel& session,
                                                             const ConversationKey& open,
                                                             const ChatTimeline& timeline,
                                                             const MediaCache& cache) {
    // A last index of 0 means no row to look at, since the loop starts at 1.
    const std::uint64_t last = timeline.last_visible_index();
    if (last == 0) {
        return std::nullopt;
    }
    const session::MessageListView messages = session.conversation_messages(open);
    const ThumbnailQuestions questions = preview_questions(cache);
    const ViewportExtent viewport{0, static_cast<float>(timeline.viewport_height())};
    std::optional<PendingThumbnail> best;
    for (std::uint64_t item = std::max<std::uint64_t>(timeline.first_visible_index(), 1);
         item <= last; ++item) {
        // The best row so far goes through each step from top to bottom, which is how a lower row
        // can replace a higher one.
        best = fold_pending_thumbnail_at_seq(std::move(best), item, timeline.row_bounds(), viewport,
                                             messages, questions, session.own_user_id);
    }
    if (!best) {
        return std::nullopt;
    }
    // The candidate copies the key, conversation and seq, so it does not depend on the message
    // staying loaded.
    return VideoCandidate{best->media_key, best->message->conversation, best->message->seq};
}

VideoThumbnailTask::~VideoThumbnailTask() {
    // The thread sees the closed channel at its next check.
    frames_ = core::media::PreviewFrameReceiver();
    // The channel is closed before this join; the other way round, the join could wait on a thread
    // that is itself waiting to send. A task whose thread never started has nothing to join.
    if (thread_.joinable()) {
        thread_.join();
    }
}

InlineVideoFeature::InlineVideoFeature(WindowServices& services, TimelineFeature& timeline,
                                       MediaFeature& media)
    : services_(services), timeline_(timeline), media_(media) {
    // The flag is read at each drawing, so the latest layout's value counts.
    timeline_.rows_drawn = [this] { start_video_thumbnail(timeline_visible); };
}

InlineVideoFeature::~InlineVideoFeature() {
    // The hook captures `this`, and the timeline is only referenced here, so a later drawing would
    // call into a destroyed object.
    timeline_.rows_drawn = nullptr;
    // Dropping the preview joins its thread while `wakes_` still exists; the thread's last wake
    // posts to that object.
    media_.cache.inline_video.reset();
}

bool InlineVideoFeature::stopped(bool visible) const {
    const session::SessionModel& session = services_.session_model();
    // `start_video_thumbnail` dereferences the open conversation after this check, so the test
    // must stay here.
    if (!session.open_conversation || !visible || media_.media_fetch_paused) {
        return true;
    }
    if (media_.media_player_open && media_.media_player_open()) {
        return true;
    }
    // A previewed video blocks while its bytes are missing or a playback token is set. A failed
    // download does not block.
    if (const std::optional<FilePreview>& preview = media_.file_preview;
        preview && preview->content_type == kVideoContentType && !preview->download_failed &&
        (!preview->content || preview->playback_token)) {
        return true;
    }
    return !services_.in_foreground();
}

void InlineVideoFeature::start_video_thumbnail(bool visible) {
    MediaCache& cache = media_.cache;
    if (stopped(visible)) {
        cache.video_preview_request.reset();
        cancel_video_thumbnail();
        return;
    }
    const ChatTimeline& list = timeline_.timeline;
    // A list with no items passes this test, finds no candidate below and so cancels the preview.
    if (list.row_bounds().empty() && list.item_count() > 0) {
        // Not drawn since the last change: the visible rows are unknown; the drawing calls again.
        return;
    }
    const session::SessionModel& session = services_.session_model();
    const std::optional<VideoCandidate> candidate =
        find_pending_thumbnail_in_view(session, *session.open_conversation, list, cache);
    if (!candidate) {
        cache.video_preview_request.reset();
        cancel_video_thumbnail();
        return;
    }
    const VideoCandidate& c = *candidate;
    // A request noted for another video is forgotten, but `current_request` stays and still holds
    // back a new one until it is cleared.
    if (cache.video_preview_request && *cache.video_preview_request != c.key) {
        cache.video_preview_request.reset();
    }
    // This runs after every drawing and each frame causes one, so without this return the preview
    // would restart at each of its own frames.
    if (cache.inline_video && cache.inline_video->is_for(c.key, c.conversation, c.seq)) {
        return;
    }
    // The old preview ends even when the new candidate's bytes are not there yet.
    cancel_video_thumbnail();
    if (const auto& latest = cache.latest_video(); latest && latest->key == c.key) {
        start_thread(c, latest->bytes);
        return;
    }
    if (cache.current_request || cache.video_preview_request) {
        return;
    }
    // The visible cards' own media take the one request first.
    media_.request_visible_media();
    // The call above may have started a request of its own, so the slot is checked again.
    if (cache.current_request) {
        return;
    }
    // A refusal leaves everything as it was: the next call asks again.
    if (services_.submit(std::make_unique<core::WorkerRequest::FetchMedia>(c.key))) {
        cache.video_preview_request = c.key;
        cache.current_request = std::make_shared<const std::string>(c.key);
    }
}

void InlineVideoFeature::start_thread(const VideoCandidate& c, const SharedBytes& bytes) {
    MediaCache& cache = media_.cache;
    std::chrono::nanoseconds start{0};
    // All three parts must match, because the same video can stand in several messages. The resume
    // point is used up here, so a later start begins at 0.
    if (cache.video_resume && cache.video_resume->key == c.key &&
        cache.video_resume->conversation == c.conversation && cache.video_resume->seq == c.seq) {
        start = cache.video_resume->position;
        cache.video_resume.reset();
    }
    auto [sender, receiver] = core::bounded<core::media::VideoPreviewFrame>(1);
    // The task exists before its thread, so that the thread's wakes can name it.
    auto task = std::make_shared<VideoThumbnailTask>(std::move(receiver));
    // The wake carries the task's bare address purely for comparison in `take_one`. A shared
    // pointer would let the thread keep its own task alive.
    std::function<void()> wake = [this, c, named = task.get()] {
        // The queued call runs on the thread `wakes_` lives in. It cannot run before this function
        // has returned, so a very early wake still finds `inline_video` set.
        QMetaObject::invokeMethod(
            &wakes_, [this, c, named] { take_one(c, named); }, Qt::QueuedConnection);
    };
    std::optional<std::jthread> thread =
        thread_starter(VideoThreadStart{bytes, start, std::move(sender), std::move(wake)});
    // The video is marked finished although it never played; otherwise each drawing would pick it
    // and try to start a thread again.
    if (!thread) {
        cache.remember_finished_video(c.key);
        services_.request_render();
        return;
    }
    task->run_on(std::move(*thread));
    cache.inline_video =
        InlineVideo{c.key, c.conversation, c.seq, std::nullopt, std::move(task), bytes};
}

void InlineVideoFeature::cancel_video_thumbnail() {
    // The cache is emptied first, so wakes already queued for this task no longer match anything.
    std::optional<InlineVideo> taken = std::exchange(media_.cache.inline_video, std::nullopt);
    // Drawings without a candidate also end up here. Asking for a render with nothing taken would
    // make drawing and cancelling call each other endlessly.
    if (!taken) {
        return;
    }
    services_.request_render();
    // `taken` goes here: its frame, then its task with the thread.
}

void InlineVideoFeature::take_one(const VideoCandidate& job, const VideoThumbnailTask* task) {
    std::optional<InlineVideo>& playing = media_.cache.inline_video;
    // Wakes of a replaced preview are told apart by the task's address, even when the new one
    // plays the same message.
    if (!playing || playing->task.get() != task) {
        return;  // its channel went with it
    }
    // One item per wake is enough: three frames give four wakes, and the fourth finds the end. An
    // empty but open channel does nothing.
    auto item = playing->task->frames().try_receive();
    if (item) {
        apply_video_thumbnail_frame(
            job, InlineVideoFrame{std::move(item->image), item->position, item->duration});
    } else if (item.error() == core::ReceiveError::Ended) {
        end_video_thumbnail_without_frame(job);
    }
}

void InlineVideoFeature::apply_video_thumbnail_frame(const VideoCandidate& job,
                                                     InlineVideoFrame frame) {
    // The window may have gone to the back between the sending of the frame and this call.
    if (!services_.in_foreground()) {
        cancel_video_thumbnail();
        return;
    }
    std::optional<InlineVideo>& playing = media_.cache.inline_video;
    if (!playing || !playing->is_for(job.key, job.conversation, job.seq)) {
        return;
    }
    // The previous frame's image goes with the assignment.
    playing->frame = std::move(frame);
    services_.request_render();
}

void InlineVideoFeature::end_video_thumbnail_without_frame(const VideoCandidate& job) {
    const std::optional<InlineVideo>& playing = media_.cache.inline_video;
    if (!playing || !playing->is_for(job.key, job.conversation, job.seq)) {
        return;
    }
    // Marked before the cancel, so the drawing that the cancel asks for does not choose this video
    // again.
    media_.cache.remember_finished_video(job.key);
    cancel_video_thumbnail();
}

}  // namespace mirvok::window

// The video that plays in its card, on a shown window with a fake worker: which video is chosen
// (a table over a timeline of its own), the stop conditions, frames while the window is behind,
// the end of a stream and the 64 finished keys, the player's resume point and the player's start
// at the card's frame, a refused or refused thread start, the frame a card paints in the real
// TimelineView, and a real preview thread that is named and gone once the preview is cancelled.
// Frames of the fake starter are sent by the test, so nothing waits in real time but the real
// thread's first frame.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_player_views.hpp"
#include "media_messages.hpp"
#include "mirvok-window/attachments/inline_video.hpp"
#include "mirvok-window/window_features.hpp"
#include "pane_fixture.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_video.hpp"

namespace mirvok::window {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;
using test::kMe;
using test::kOther;
using test::kPeer;
using test::PaneFixture;
using test::run_briefly;
using test::run_until;
using K = core::WorkerRequestKind;

ChatMessage video_row(std::uint64_t seq, std::string sender, std::string key) {
    ChatMessage m = test::message(kPeer, std::move(sender), seq);
    m.id = std::to_string(80'000 + seq);
    m.content_type = 5;
    m.text = "视频 · 00:05";
    m.attachment = std::move(key);
    return m;
}

// Bytes the cache keeps as the latest video ("ftyp" at byte 4); the fake starter never reads them.
SharedBytes mp4_like() {
    Bytes bytes = {0, 0, 0, 0x18};
    const std::string_view rest = "ftypisom-not-decoded";
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return std::make_shared<const Bytes>(std::move(bytes));
}

QImage solid_frame(QColor colour) {
    QImage image(480, 270, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Which video plays, over a timeline whose rows are placed by hand.
TEST(InlineVideoChoice, TheLastVisiblePendingVideoPreferringOthers) {
    struct Case {
        const char* name;
        std::vector<ChatMessage> messages;
        std::function<void(MediaCache&)> prepare;
        int viewport_height;  // rows are 100 px high from 0
        std::optional<std::uint64_t> chosen;
    };
    const auto none = [](MediaCache&) {};
    const Case cases[] = {
        {"the older one when the newer is the user's own",
         {video_row(1, kOther, "a.mp4"), video_row(2, kMe, "b.mp4")},
         none,
         200,
         1},
        {"the newest of two by others",
         {video_row(1, kOther, "a.mp4"), video_row(2, kOther, "b.mp4")},
         none,
         200,
         2},
        {"the newest when all are the user's own",
         {video_row(1, kMe, "a.mp4"), video_row(2, kMe, "b.mp4")},
         none,
         200,
         2},
        {"a row below the viewport is out",
         {video_row(1, kOther, "a.mp4"), video_row(2, kOther, "b.mp4")},
         none,
         100,
         1},
        {"a finished key is out",
         {video_row(1, kOther, "a.mp4"), video_row(2, kOther, "b.mp4")},
         [](MediaCache& c) { c.remember_finished_video("b.mp4"); },
         200,
         1},
        {"a failed key is out",
         {video_row(1, kOther, "a.mp4"), video_row(2, kOther, "b.mp4")},
         [](MediaCache& c) { c.insert("b.mp4", media_states::Failed{}); },
         200,
         1},
        {"a failed key held as the latest video stays in",
         {video_row(1, kOther, "a.mp4"), video_row(2, kOther, "b.mp4")},
         [](MediaCache& c) {
             c.insert("b.mp4", media_states::Failed{});
             c.remember_video("b.mp4", mp4_like());
         },
         200,
         2},
        {"no video", {test::message(kPeer, kOther, 1)}, none, 200, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session::SessionModel session;
        session.own_user_id = kMe;
        session.stored_messages[kPeer] = c.messages;
        ChatTimeline timeline;
        timeline.reset(c.messages.size() + 1);
        timeline.set_viewport(400, c.viewport_height);
        for (std::size_t item = 1; item <= c.messages.size(); ++item) {
            timeline.record_bounds(item,
                                   RowBounds{0, 100.0F * static_cast<float>(item - 1), 400, 100});
        }
        MediaCache cache;
        c.prepare(cache);
        const std::optional<VideoCandidate> found =
            find_pending_thumbnail_in_view(session, kPeer, timeline, cache);
        ASSERT_EQ(found.has_value(), c.chosen.has_value());
        if (found) {
            EXPECT_EQ(found->seq, *c.chosen);
            EXPECT_EQ(found->key, c.messages[*c.chosen - 1].attachment);
            EXPECT_EQ(found->conversation, kPeer);
        }
    }
}

TEST(InlineVideoChoice, AFinishedKeyComesBackOnceItDropsOffTheLast64) {
    MediaCache cache;
    cache.remember_finished_video("v.mp4");
    for (int i = 0; i < 63; ++i) {
        cache.remember_finished_video("other-" + std::to_string(i));
    }
    EXPECT_TRUE(cache.is_finished_video("v.mp4"));
    cache.remember_finished_video("v.mp4");  // already there: no second place
    cache.remember_finished_video("one-more");
    EXPECT_FALSE(cache.is_finished_video("v.mp4"));
    EXPECT_TRUE(cache.is_finished_video("other-0"));
}

// A shown window with the peer's videos, a fake thread starter and a switch for being in front.
struct InlineVideoFixture : PaneFixture {
    InlineVideoFixture() : PaneFixture(kPeer, {900, 600}) {
        chat().set_foreground_test([this] { return foreground; });
        inline_video().thread_starter =
            [this](VideoThreadStart start) -> std::optional<std::jthread> {
            if (refuse_threads) {
                return std::nullopt;
            }
            starts.push_back(std::move(start));
            return std::jthread();
        };
    }
    InlineVideoFeature& inline_video() { return chat().features().inline_video; }
    MediaCache& cache() { return chat().features().media.cache; }
    void show(std::vector<ChatMessage> messages) {
        chat().session.stored_messages[kPeer] = std::move(messages);
        ++chat().session.revision;
        chat().request_render();
        settle();
    }
    // The peer's video at seq 1 with its bytes at hand, started by the window's own steps.
    void play_one() {
        cache().remember_video("v.mp4", mp4_like());
        show({video_row(1, kOther, "v.mp4")});
        ASSERT_TRUE(run_until([&] { return playing(); }));
    }
    bool playing() { return cache().inline_video.has_value(); }
    // Sends a frame from the last started thread; true once the preview shows it, false once
    // the preview is gone.
    bool send_frame(QImage image, nanoseconds position) {
        VideoThreadStart& s = starts.back();
        if (!s.frames.try_send(
                core::media::VideoPreviewFrame{std::move(image), position, seconds(5)})) {
            return false;
        }
        s.wake();
        run_until([&] {
            return !playing() || (cache().inline_video->frame &&
                                  cache().inline_video->frame->position == position);
        });
        return playing() && cache().inline_video->frame &&
               cache().inline_video->frame->position == position;
    }
    std::vector<VideoThreadStart> starts;
    bool foreground = true;
    bool refuse_threads = false;
};

TEST(InlineVideo, StopConditionsStartNothingAndCancelWhatPlays) {
    struct Case {
        const char* name;
        std::function<void(InlineVideoFixture&)> stop;
        bool flag = true;
    };
    const Case cases[] = {
        {"no conversation open", [](auto& f) { f.chat().session.open_conversation.reset(); }},
        {"the flag is false", [](auto&) {}, false},
        {"media requests held",
         [](auto& f) { f.chat().features().media.media_fetch_paused = true; }},
        {"a player is open",
         [](auto& f) { f.chat().features().media.media_player_open = [] { return true; }; }},
        {"a previewed video is loading",
         [](auto& f) {
             FilePreview preview;
             preview.media_key = "v.mp4";
             preview.content_type = 5;
             f.chat().features().media.file_preview = preview;
         }},
        {"a previewed video is preparing",
         [](auto& f) {
             FilePreview preview;
             preview.media_key = "v.mp4";
             preview.content_type = 5;
             preview.content = mp4_like();
             preview.playback_token = std::make_shared<const MediaToken>();
             f.chat().features().media.file_preview = preview;
         }},
        {"the window is behind", [](auto& f) { f.foreground = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InlineVideoFixture f;
        f.play_one();
        ASSERT_EQ(f.starts.size(), 1u);
        f.cache().video_preview_request = "v.mp4";
        c.stop(f);
        f.inline_video().start_video_thumbnail(c.flag);
        EXPECT_FALSE(f.playing());
        EXPECT_FALSE(f.cache().video_preview_request);
        EXPECT_FALSE(f.cache().is_finished_video("v.mp4"));
        if (!c.flag) {
            continue;  // the next layout computes its own flag
        }
        // Nor does a later drawing start it again while the condition holds.
        f.chat().request_render();
        f.settle();
        run_briefly();
        EXPECT_FALSE(f.playing());
        EXPECT_EQ(f.starts.size(), 1u);
    }
}

TEST(InlineVideo, AFrameWhileBehindCancelsWithoutFinishingAndPlaysAgainInFront) {
    InlineVideoFixture f;
    f.play_one();
    ASSERT_TRUE(f.send_frame(solid_frame(Qt::red), seconds(1)));
    ASSERT_TRUE(f.cache().inline_video->frame);
    f.foreground = false;
    // The frame's own step cancels, before any drawing could.
    f.inline_video().apply_video_thumbnail_frame(
        VideoCandidate{"v.mp4", kPeer, 1},
        InlineVideoFrame{solid_frame(Qt::green), seconds(2), seconds(5)});
    EXPECT_FALSE(f.playing());
    EXPECT_FALSE(f.cache().is_finished_video("v.mp4"));
    f.foreground = true;
    f.chat().request_render();
    ASSERT_TRUE(run_until([&] { return f.playing(); }));
    EXPECT_EQ(f.starts.size(), 2u);
}

TEST(InlineVideo, OneFrameIsKeptAndAFrameForAnotherMessageIsDropped) {
    InlineVideoFixture f;
    f.play_one();
    QImage first = solid_frame(Qt::red);
    ASSERT_TRUE(f.send_frame(first, seconds(1)));
    EXPECT_FALSE(first.isDetached()) << "the preview holds the first frame";
    ASSERT_TRUE(f.send_frame(solid_frame(Qt::blue), seconds(2)));
    // A card painted with the first frame may hold it until its next paint.
    EXPECT_TRUE(run_until([&] { return first.isDetached(); }))
        << "the second frame released the first";
    EXPECT_EQ(f.cache().inline_video->frame->position, seconds(2));
    f.inline_video().apply_video_thumbnail_frame(
        VideoCandidate{"v.mp4", kPeer, 99},
        InlineVideoFrame{solid_frame(Qt::green), seconds(3), seconds(5)});
    EXPECT_EQ(f.cache().inline_video->frame->position, seconds(2));
    // The player's "播放" starts where the card is.
    EXPECT_EQ(f.cache().inline_video_position("v.mp4", kPeer, 1), seconds(2));
    EXPECT_FALSE(f.cache().inline_video_position("v.mp4", kPeer, 2));
}

TEST(InlineVideo, TheStreamsEndFinishesTheKeyForGood) {
    InlineVideoFixture f;
    f.play_one();
    ASSERT_TRUE(f.send_frame(solid_frame(Qt::red), seconds(1)));
    VideoThreadStart& s = f.starts.back();
    s.frames = core::media::PreviewFrameSender();
    s.wake();
    ASSERT_TRUE(run_until([&] { return !f.playing(); }));
    EXPECT_TRUE(f.cache().is_finished_video("v.mp4"));
    f.chat().request_render();
    f.settle();
    run_briefly();
    EXPECT_FALSE(f.playing());
    EXPECT_EQ(f.starts.size(), 1u);
}

TEST(InlineVideo, ResumesWhereThePlayerClosed) {
    InlineVideoFixture f;
    f.cache().video_resume = VideoResume{"v.mp4", kPeer, 1, seconds(42)};
    f.play_one();
    ASSERT_EQ(f.starts.size(), 1u);
    EXPECT_EQ(f.starts[0].start, seconds(42));
    EXPECT_FALSE(f.cache().video_resume);
    // A resume point of another message is kept and not used.
    f.inline_video().cancel_video_thumbnail();
    f.cache().remember_finished_video("v.mp4");
    f.cache().video_resume = VideoResume{"w.mp4", kPeer, 7, seconds(9)};
    f.cache().remember_video("w.mp4", mp4_like());
    f.show({video_row(1, kOther, "v.mp4"), video_row(2, kOther, "w.mp4")});
    ASSERT_TRUE(run_until([&] { return f.playing(); }));
    EXPECT_EQ(f.starts.back().start, nanoseconds(0));
    EXPECT_TRUE(f.cache().video_resume);
}

// The card and the player hand the position to each other: the preview's "播放" starts the
// player at the card's frame, and the card goes on where the player closed.
TEST(InlineVideo, ThePlayerStartsAtTheCardsFrameAndTheCardGoesOnWhereThePlayerClosed) {
    InlineVideoFixture f;
    test::FakeViews views;
    MediaPlaybackFeature& playback = f.chat().features().media_playback;
    playback.player_views = views.factory();
    f.play_one();
    ASSERT_TRUE(f.send_frame(solid_frame(Qt::red), seconds(3)));
    FilePreview preview;
    preview.media_key = "v.mp4";
    preview.file_name = "v.mp4";
    preview.content_type = 5;
    preview.message = PreviewedMessage{kPeer, 1};
    preview.content = mp4_like();
    f.chat().features().media.file_preview = std::move(preview);
    f.chat().features().media.play_previewed_file();
    ASSERT_TRUE(run_until([&] { return playback.media_player().has_value(); }));
    EXPECT_EQ(playback.media_player()->start, (MediaStart{3, 0}));
    // The card stops while the player plays.
    f.chat().request_render();
    ASSERT_TRUE(run_until([&] { return !f.playing(); }));

    views.post(QStringLiteral("position-ms:42000"));
    QPointer<QWidget> window = playback.media_player()->window;
    close_secondary_window(window.data());
    // The close's own drawing starts the card again, from the player's last position.
    ASSERT_TRUE(run_until([&] { return !window && !playback.media_player() && f.playing(); }));
    ASSERT_EQ(f.starts.size(), 2u);
    EXPECT_EQ(f.starts.back().start, seconds(42));
    EXPECT_FALSE(f.cache().video_resume);
}

TEST(InlineVideo, BytesAreAskedForOnceAndARefusalIsTriedAgain) {
    InlineVideoFixture f;
    f.worker().script.refused_kinds = {K::FetchMedia};
    // Its card's cover is at hand: the cards want nothing, and the bytes are the preview's own.
    ChatMessage video = video_row(1, kOther, "v.mp4");
    video.detail = test::cover_detail("v-cover.jpg");
    f.cache().insert("v-cover.jpg", media_states::Preview{test::some_image()});
    f.show({video});
    ASSERT_FALSE(f.cache().current_request);
    f.worker().clear();
    f.inline_video().start_video_thumbnail(true);
    ASSERT_EQ(f.worker().kinds(), std::vector<K>{K::FetchMedia});
    EXPECT_FALSE(f.cache().video_preview_request);
    f.worker().script.refused_kinds.clear();
    f.inline_video().start_video_thumbnail(true);
    ASSERT_EQ(f.worker().accepted_kinds(), std::vector<K>{K::FetchMedia});
    EXPECT_EQ(f.cache().video_preview_request, "v.mp4");
    ASSERT_TRUE(f.cache().current_request);
    EXPECT_EQ(*f.cache().current_request, "v.mp4");
    // Asked once: the next calls wait for the answer.
    f.inline_video().start_video_thumbnail(true);
    EXPECT_EQ(f.worker().accepted_kinds().size(), 1u);
    EXPECT_TRUE(f.starts.empty());
}

TEST(InlineVideo, TheVisibleCardsMediaAreAskedForBeforeThePreviewsBytes) {
    InlineVideoFixture f;
    f.worker().script.refused_kinds = {K::FetchMedia, K::SaveMediaTo};
    ChatMessage video = video_row(1, kOther, "v.mp4");
    video.detail = test::cover_detail("v-cover.jpg");
    f.show({video});
    ASSERT_FALSE(f.cache().current_request);
    f.worker().script.refused_kinds.clear();
    f.worker().clear();
    f.inline_video().start_video_thumbnail(true);
    // The cover goes first; the preview waits for the one request to be free.
    ASSERT_EQ(f.worker().requests<core::WorkerRequest::FetchMedia>().size(), 1u);
    EXPECT_EQ(f.worker().requests<core::WorkerRequest::FetchMedia>()[0]->key, "v-cover.jpg");
    EXPECT_FALSE(f.cache().video_preview_request);
}

TEST(InlineVideo, AThreadThatCannotStartFinishesTheKey) {
    InlineVideoFixture f;
    f.refuse_threads = true;
    f.cache().remember_video("v.mp4", mp4_like());
    f.show({video_row(1, kOther, "v.mp4")});
    ASSERT_TRUE(run_until([&] { return f.cache().is_finished_video("v.mp4"); }));
    EXPECT_FALSE(f.playing());
}

TEST(InlineVideo, TheCardPaintsTheNewestFrameMutedWithItsProgress) {
    InlineVideoFixture f;
    f.play_one();
    ASSERT_TRUE(f.send_frame(solid_frame(QColor(200, 30, 30)), seconds(1)));
    f.settle();
    const QString id = QStringLiteral("preview-1-None");
    const std::optional<QRect> card = f.view().element_rect(id);
    ASSERT_TRUE(card);
    const MessageRow* row = f.view().painted_row(0);
    ASSERT_TRUE(row && row->attachment());
    const CardLook& look = row->attachment()->look();
    EXPECT_EQ(look.body, CardBody::Picture);
    EXPECT_TRUE(look.playing);
    ASSERT_TRUE(look.duration);
    EXPECT_EQ(*look.duration, QStringLiteral("00:05 · 静音"));
    ASSERT_TRUE(look.progress);
    EXPECT_DOUBLE_EQ(*look.progress, 0.2);
    // The middle of the card shows the frame: no play badge over it while it plays.
    const QPoint middle = card->center();
    EXPECT_EQ(QColor(f.frame.pixel(middle)), QColor(200, 30, 30));
    ASSERT_TRUE(f.send_frame(solid_frame(QColor(30, 30, 200)), seconds(2)));
    f.settle();
    EXPECT_EQ(QColor(f.frame.pixel(middle)), QColor(30, 30, 200));
}

bool preview_thread_alive() {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        QFile comm(QString::fromStdString((task.path() / "comm").string()));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "mirvok-video-pr") {
            return true;
        }
    }
    return false;
}

TEST(InlineVideo, TheRealThreadIsNamedPlaysAndIsGoneOnceCancelled) {
    testing::TempDir scratch;
    const std::vector<std::uint8_t> mp4 = testing::make_mp4(scratch.path(), 640, 360, 30, 30);
    ASSERT_FALSE(mp4.empty());
    InlineVideoFixture f;
    f.inline_video().thread_starter = start_video_thumbnail_thread;
    f.cache().remember_video("v.mp4", std::make_shared<const Bytes>(mp4));
    f.show({video_row(1, kOther, "v.mp4")});
    ASSERT_TRUE(run_until([&] { return f.playing() && f.cache().inline_video->frame; }));
    EXPECT_EQ(f.cache().inline_video->frame->image.size(), QSize(480, 270));
    EXPECT_TRUE(preview_thread_alive());
    f.foreground = false;
    f.chat().request_render();
    ASSERT_TRUE(run_until([&] { return !f.playing(); }));
    EXPECT_FALSE(preview_thread_alive());
    EXPECT_FALSE(f.cache().is_finished_video("v.mp4"));
}

}  // namespace
}  // namespace mirvok::window

// Playing the previewed file in the media player window, offscreen on the fake worker: the
// preparation's cases as a table (real pages prepared off the UI thread, windows opened through
// the real core with plain widgets for web views), the closing record and its resume position,
// and the player window itself: its kinds, its page messages, its failure card and its bounds.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <string>
#include <vector>

#include "fake_player_views.hpp"
#include "mirvok-window/attachments/media_playback.hpp"
#include "mirvok-window/playback/media_player.hpp"
#include "mirvok-window/playback/tests/wav_clips.hpp"
#include "mirvok-window/window_features.hpp"
#include "window_fixture.hpp"

namespace mirvok::window {
namespace {

using namespace std::chrono_literals;

using test::kPeer;
using test::run_until;

using test::FakeViews;

// Only the first 12 bytes carry meaning: a box length of 24 (0x18), the type ftyp and the brand
// isom; zeros fill the rest up to 64 bytes. There is no movie data, which is enough because the
// fake views play nothing. The unplayable case uses 64 bytes of 'x', so the two inputs differ in
// content and not in length.
Bytes mp4_bytes() {
    Bytes bytes = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'};
    bytes.resize(64, 0);
    return bytes;
}

// 400 equal samples. The table works out the expected status from the size of this result, so the
// clip's length can change without touching the cases.
Bytes wav_bytes() {
    return test::mono_wav(std::vector<std::int16_t>(400, 3000));
}

// The text is held in a named string because begin() and end() have to come from the same object.
Bytes lottie_bytes() {
    const std::string json = R"({"v":"5.7.0","w":64,"h":64,"layers":[{"ty":4}]})";
    return Bytes(json.begin(), json.end());
}

// Full-screen players are compared with this through normalGeometry() and the others through
// geometry(), so both kinds share one expected rectangle in whole pixels.
QRect centred_player_rect() {
    return centred_bounds_on(QGuiApplication::primaryScreen(), kPlayerWindowSize).toRect();
}

// Signs in, shows the window and puts the fakes in place before a test can ask for playback. Both
// hooks reach into this object, so the player must be gone before its members are; the destructor
// sees to that.
struct PlaybackFixture : test::WindowFixture {
    FakeViews views;
    // One entry for each time playback asks where the inline video stands; empty means it did not
    // ask.
    std::vector<std::pair<std::string, std::optional<PreviewedMessage>>> inline_asks;
    // The hook reads this when it is called, so a test may set it after the fixture is built, as
    // long as that is before prepare_media_playback().
    std::optional<MediaStart> inline_frame;

    PlaybackFixture() {
        open();
        sign_in({kPeer});
        // The played message 57 and its neighbour, and a message of another conversation with
        // the same id and sequence.
        chat().session.open_conversation = kPeer;
        chat().session.stored_messages[kPeer] = {test::message(kPeer, test::kOther, 57),
                                                 test::message(kPeer, test::kOther, 58)};
        // The second conversation repeats number 57, so code that matched by number alone would
        // close the player in the cases about another conversation.
        chat().session.stored_messages[test::kGroup] = {
            test::message(test::kGroup, test::kOther, 57)};
        window->show();
        playback().player_views = views.factory();
        playback().inline_video_position = [this](const std::string& key,
                                                  const std::optional<PreviewedMessage>& message) {
            inline_asks.emplace_back(key, message);
            return inline_frame;
        };
    }
    // The window is taken before closing, because closing drops the record and player_window()
    // would then return null. Waiting for it to go keeps a late destruction from running after the
    // views are gone. With no player the wait is over at once.
    ~PlaybackFixture() {
        QPointer<QWidget> player = player_window();
        playback().close_media_playback();
        run_until([&] { return !player; });
    }
    MediaPlaybackFeature& playback() { return chat().features().media_playback; }
    MediaFeature& media() { return chat().features().media; }
    std::optional<FilePreview>& preview() { return media().file_preview; }
    // Replaces the whole preview, so the status and the playback token of an earlier one are lost
    // too. The message is 57 of the peer whatever the key and type, which is what the records and
    // resume positions are compared with.
    void preview_of(std::uint16_t type, Bytes bytes, std::string key = "media/clip") {
        FilePreview p;
        p.media_key = std::move(key);
        p.file_name = "clip";
        p.content_type = type;
        p.message = PreviewedMessage{kPeer, 57};
        p.content = std::make_shared<const Bytes>(std::move(bytes));
        preview() = std::move(p);
    }
    // Null in two situations: there is no player record, or there is one whose window pointer is
    // null. Tests that must tell these apart look at media_player() itself.
    QWidget* player_window() {
        return playback().media_player() ? playback().media_player()->window.data() : nullptr;
    }
    // Waits for the preparation tasks and hands on whether they ended in time, so callers can
    // assert it. It says nothing about the outcome: a failed or discarded preparation also counts
    // as done.
    bool prepared() {
        return run_until([&] { return !playback().tasks_running(); });
    }
};

// What the test does between asking for playback and letting the result in. It runs no event loop
// in between, so the step comes while the preview still shows the preparing status.
enum class During : std::uint8_t { Nothing, PlayAgain, ClosePreview, ReplacePreview };

// The cases name the fields they set and leave the rest at these defaults, which describe a
// request that opens nothing and loses its preview. Designated initialisers must follow the order
// of declaration, so a new field has to be placed with that in mind.
struct PrepareCase {
    const char* name;
    std::uint16_t type;
    Bytes bytes;
    During during = During::Nothing;
    std::optional<MediaStart> inline_frame = std::nullopt;
    bool refuse_window = false;
    // What follows.
    bool opens = false;
    // Decides a whole group of checks: full screen, window modality, the page's is_video, the
    // record's video key and start, and the cache's latest video.
    bool video_window = false;
    bool preview_stays = false;
    // Compared only when a preview is left at the end, so a case that loses its preview can leave
    // it empty.
    std::string status = {};
    // True for every video case, even when the page is discarded or the container is refused: the
    // position is asked for whatever the outcome.
    bool inline_asked = false;
};

TEST(MediaPlayback, PreparationCases) {
    const std::string wav_size = std::to_string(wav_bytes().size()) + " 字节";
    const std::string lottie_size = std::to_string(lottie_bytes().size()) + " 字节";
    // In the replaced case the new preview has the same key, message and bytes as the old one, yet
    // the page is still discarded and the status stays empty. What counts is that the preview is
    // no longer the one that asked, not that its content differs.
    const std::vector<PrepareCase> cases = {
        {.name = "audio keeps the preview with its size",
         .type = 4,
         .bytes = wav_bytes(),
         .opens = true,
         .preview_stays = true,
         .status = wav_size},
        {.name = "a video closes the preview",
         .type = 5,
         .bytes = mp4_bytes(),
         .opens = true,
         .video_window = true,
         .inline_asked = true},
        {.name = "a sticker gets the animation page in a normal window",
         .type = 12,
         .bytes = lottie_bytes(),
         .opens = true,
         .preview_stays = true,
         .status = lottie_size},
        {.name = "a second request during preparation does nothing",
         .type = 4,
         .bytes = wav_bytes(),
         .during = During::PlayAgain,
         .opens = true,
         .preview_stays = true,
         .status = wav_size},
        {.name = "a preview closed during preparation discards the page",
         .type = 5,
         .bytes = mp4_bytes(),
         .during = During::ClosePreview,
         .inline_asked = true},
        {.name = "a preview replaced during preparation discards the page",
         .type = 4,
         .bytes = wav_bytes(),
         .during = During::ReplacePreview,
         .preview_stays = true,
         .status = ""},
        {.name = "the start comes from the inline frame",
         .type = 5,
         .bytes = mp4_bytes(),
         .inline_frame = MediaStart{42, 500'000'000},
         .opens = true,
         .video_window = true,
         .inline_asked = true},
        {.name = "an unplayable container keeps the preview with the reason",
         .type = 5,
         .bytes = Bytes(64, 'x'),
         .preview_stays = true,
         .status = std::string(kUnsupportedContainerText),
         .inline_asked = true},
        {.name = "a refused window keeps the preview with the reason",
         .type = 4,
         .bytes = wav_bytes(),
         .refuse_window = true,
         .preview_stays = true,
         .status = std::string(kPlayerWindowOpenFailedText) + "no window"},
    };
    for (const PrepareCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackFixture t;
        t.inline_frame = c.inline_frame;
        if (c.refuse_window) {
            // Stands in for a window that cannot be created. The error text is appended to
            // kPlayerWindowOpenFailedText in the status, and no view is made, since views.made
            // must stay 0.
            t.playback().creation = [](const WindowSetup&) {
                return expected<std::unique_ptr<QWidget>, QString>(
                    unexpected(QStringLiteral("no window")));
            };
        }
        t.preview_of(c.type, c.bytes);
        t.playback().prepare_media_playback();
        // The token and the status are there as soon as the call returns, before any event is
        // handled. Asserted because the next line and the steps below depend on it.
        ASSERT_TRUE(t.preview()->playback_token);
        const MediaTokenRef token = t.preview()->playback_token;
        EXPECT_EQ(t.preview()->status, kPreparingPlaybackText);
        switch (c.during) {
            case During::Nothing:
                break;
            case During::PlayAgain:
                t.playback().prepare_media_playback();
                // The same token means the first preparation is still the current one; a new token
                // would show that the second request had started over.
                EXPECT_EQ(t.preview()->playback_token, token);
                break;
            case During::ClosePreview:
                t.preview().reset();
                break;
            case During::ReplacePreview:
                t.preview_of(c.type, c.bytes);
                break;
        }
        ASSERT_TRUE(t.prepared());
        // The tasks have ended, but a window could still come from a queued event. Running the
        // loop a little longer lets one that should not open show up in the checks below.
        test::run_briefly();
        EXPECT_EQ(t.views.made, c.opens ? 1 : 0);
        EXPECT_EQ(t.player_window() != nullptr, c.opens);
        EXPECT_EQ(t.preview().has_value(), c.preview_stays);
        if (t.preview()) {
            EXPECT_EQ(t.preview()->status, c.status);
            // Whatever the outcome, a preview that is left must hold no token; one left behind
            // would make it look as if preparation were still going on.
            EXPECT_FALSE(t.preview()->playback_token);
        }
        EXPECT_EQ(!t.inline_asks.empty(), c.inline_asked);
        for (const auto& [key, message] : t.inline_asks) {
            EXPECT_EQ(key, "media/clip");
            EXPECT_EQ(message, (PreviewedMessage{kPeer, 57}));
        }
        // The remaining checks read the record and the window, which exist only when the case
        // opens one.
        if (!c.opens) {
            continue;
        }
        QWidget* window = t.player_window();
        const MediaPlayerRecord& record = *t.playback().media_player();
        EXPECT_EQ(window->windowTitle(), QStringLiteral("MIRVOK 播放 · clip"));
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(window->minimumSize(), QSize(360, 260));
        EXPECT_EQ(window->isFullScreen(), c.video_window);
        EXPECT_EQ(window->windowModality(), c.video_window ? Qt::WindowModal : Qt::NonModal);
        EXPECT_EQ(t.views.last_page->is_video, c.video_window);
        EXPECT_EQ(record.message, (PreviewedMessage{kPeer, 57}));
        if (c.video_window) {
            // A full-screen window's geometry() is the screen's, so the place it would return to
            // is read from normalGeometry().
            EXPECT_EQ(window->normalGeometry(), centred_player_rect());
            EXPECT_EQ(record.video_key, "media/clip");
            // With no inline frame both sides are empty, and the video starts without a position;
            // with one, {42, 500'000'000} must arrive in the record unchanged.
            EXPECT_EQ(record.start, c.inline_frame);
            ASSERT_TRUE(t.media().cache.latest_video());
            EXPECT_EQ(t.media().cache.latest_video()->key, "media/clip");
            // The window may need a few turns of the event loop before it becomes the active modal
            // one, so this waits where the other checks look once.
            EXPECT_TRUE(run_until([&] { return QApplication::activeModalWidget() == window; }));
        } else {
            EXPECT_EQ(window->geometry(), centred_player_rect());
            EXPECT_EQ(record.video_key, std::nullopt);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        }
    }
}

// Two states in which a request must do nothing: no preview at all, and a preview whose bytes are
// still missing. In the second the status must survive, or the download's text would be replaced
// by one about playback.
TEST(MediaPlayback, NothingToPrepare) {
    PlaybackFixture t;
    t.playback().prepare_media_playback();
    EXPECT_FALSE(t.playback().tasks_running());
    // Bytes not yet in.
    t.preview_of(5, mp4_bytes());
    t.preview()->content.reset();
    t.preview()->status = "正在下载…";
    t.playback().prepare_media_playback();
    EXPECT_FALSE(t.playback().tasks_running());
    EXPECT_FALSE(t.preview()->playback_token);
    EXPECT_EQ(t.preview()->status, "正在下载…");
}

// The test does not call prepare_media_playback(): the arrival of the bytes for the previewed key
// starts playback by itself. The key in the event has to equal the preview's. As with any opened
// video here, the preview is then closed.
TEST(MediaPlayback, PreviewedVideoPlaysWhenItsBytesArrive) {
    PlaybackFixture t;
    t.preview_of(5, mp4_bytes(), "media/arriving");
    t.preview()->content.reset();
    t.apply(std::make_unique<core::WorkerEvent::MediaReady>("media/arriving", mp4_bytes()));
    ASSERT_TRUE(run_until([&] { return t.player_window() != nullptr; }));
    EXPECT_TRUE(t.player_window()->isFullScreen());
    EXPECT_FALSE(t.preview().has_value());
}

// The ways a player can be closed, together with near misses that must leave it open: a foreign
// identity, a clear that stops short, and events for another message or conversation.
enum class Close : std::uint8_t {
    Button,
    Playback,
    Foreign,
    SecondPlayer,
    VoiceStarts,
    HistoryCleared,
    EarlierHistoryCleared,
    OtherHistoryCleared,
    Deleted,
    DeletedHere,
    Recalled,
    RecallSynced,
    OtherMessageDeleted,
    OtherConversationDeleted,
    Quit,
};

struct CloseCase {
    const char* name;
    std::uint16_t type;
    // Posted by the page in this order before the closing step. If the last one is close-video, it
    // is itself the closing step and the button is not clicked.
    std::vector<QString> messages;
    Close close;
    std::optional<MediaStart> inline_frame = std::nullopt;
    // What follows.
    bool record_kept = false;
    // The expected resume position. It is set only when a video player is closed by its button or
    // by its page; audio and the closings from elsewhere leave it empty.
    std::optional<VideoResume> resume = std::nullopt;
    // Concerns the first window alone. In the second player's case it is false while record_kept
    // is true, because the record then belongs to the new player.
    bool window_stays = false;
};

TEST(MediaPlayback, ClosingCases) {
    // The resume is the last reported position, or else the start. With a start of 9 s, a report
    // of +1500 gives 1500 ms and no report gives 9 s. A final report of 0 after 4000 gives 0 s,
    // which is still a resume and differs from having none.
    const std::vector<CloseCase> cases = {
        {"the button after a position: the reported one",
         5,
         {"position-ms:+1500"},
         Close::Button,
         MediaStart{9, 0},
         false,
         VideoResume{"media/clip", kPeer, 57, 1500ms}},
        {"closed at once: the start it opened at",
         5,
         {},
         Close::Button,
         MediaStart{9, 0},
         false,
         VideoResume{"media/clip", kPeer, 57, 9s}},
        {"after the end: zero",
         5,
         {"position-ms:4000", "position-ms:0"},
         Close::Button,
         std::nullopt,
         false,
         VideoResume{"media/clip", kPeer, 57, 0s}},
        {"Escape in the page: the reported one",
         5,
         {"position-ms:2500", "close-video"},
         Close::Button,
         std::nullopt,
         false,
         VideoResume{"media/clip", kPeer, 57, 2500ms}},
        {"audio keeps no resume", 4, {"position-ms:1500"}, Close::Button},
        {"closing all playback forgets the record without a resume",
         5,
         {"position-ms:1500"},
         Close::Playback},
        {"a foreign identity changes nothing",
         5,
         {"position-ms:1500"},
         Close::Foreign,
         std::nullopt,
         true,
         std::nullopt,
         true},
        {"a second player's opening closes the first",
         4,
         {},
         Close::SecondPlayer,
         std::nullopt,
         true},
        {"a voice's start closes it", 5, {"position-ms:1500"}, Close::VoiceStarts},
        {"a clear through its message closes it", 5, {"position-ms:1500"}, Close::HistoryCleared},
        {"a clear before its message keeps it",
         5,
         {},
         Close::EarlierHistoryCleared,
         std::nullopt,
         true,
         std::nullopt,
         true},
        {"another conversation's clear keeps it",
         4,
         {},
         Close::OtherHistoryCleared,
         std::nullopt,
         true,
         std::nullopt,
         true},
        {"a deletion on the service of its message closes it", 5, {}, Close::Deleted},
        {"a deletion here of its message closes it", 4, {}, Close::DeletedHere},
        {"a recall of its message closes it", 5, {}, Close::Recalled},
        {"a recall synced from elsewhere closes it", 4, {}, Close::RecallSynced},
        {"another message's deletion keeps it",
         5,
         {},
         Close::OtherMessageDeleted,
         std::nullopt,
         true,
         std::nullopt,
         true},
        {"a deletion in another conversation keeps it",
         4,
         {},
         Close::OtherConversationDeleted,
         std::nullopt,
         true,
         std::nullopt,
         true},
        {"quitting closes it", 5, {"position-ms:1500"}, Close::Quit},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackFixture t;
        t.inline_frame = c.inline_frame;
        t.preview_of(c.type, c.type == 5 ? mp4_bytes() : wav_bytes());
        t.playback().prepare_media_playback();
        ASSERT_TRUE(run_until([&] { return t.player_window() != nullptr; }));
        // Follows the first window only and becomes null when it is destroyed, so the check below
        // still holds when a second player has taken over player_window().
        QPointer<QWidget> first = t.player_window();
        const std::vector<std::string> played = {"m57"};
        for (const QString& m : c.messages) {
            t.views.post(m);
        }
        switch (c.close) {
            case Close::Button: {
                // A trailing close-video has already asked for the closing, and a click as well
                // would hide a page message that did not work.
                if (c.messages.empty() || c.messages.back() != QStringLiteral("close-video")) {
                    auto* button = first->findChild<QAbstractButton*>("close-video-player");
                    ASSERT_NE(button, nullptr);
                    EXPECT_EQ(button->toolTip(), QStringLiteral("关闭播放器"));
                    button->click();
                }
                break;
            }
            case Close::Playback:
                t.playback().close_media_playback();
                break;
            case Close::Foreign:
                // A new token is a different object from the record's, so this closing belongs to
                // no open player. The 1 s it carries must not turn up as a resume position.
                t.playback().on_media_player_closed(std::make_shared<const MediaToken>(),
                                                    MediaStart{1, 0});
                break;
            case Close::SecondPlayer:
                // The first player is audio as well, so no resume is expected. Its late closing
                // must not take away the record of the second, which is why the record has to be
                // kept.
                t.preview_of(4, wav_bytes());
                t.playback().prepare_media_playback();
                ASSERT_TRUE(t.prepared());
                break;
            case Close::VoiceStarts:
                // The voice belongs to message 58 and not to the played one: any voice that starts
                // closes the player, whichever message it comes from.
                t.chat().features().voice.load_voice_message(
                    VoiceRef{"voice-58", "voice/hello.amr", PreviewedMessage{kPeer, 58}});
                EXPECT_TRUE(t.chat().features().voice.status().current);
                break;
            case Close::HistoryCleared:
                // The bound is inclusive: clearing through 57 takes in the played message, while
                // 56 in the next case stops just short of it.
                t.apply(std::make_unique<core::WorkerEvent::HistoryCleared>(kPeer, 57));
                break;
            case Close::EarlierHistoryCleared:
                t.apply(std::make_unique<core::WorkerEvent::HistoryCleared>(kPeer, 56));
                break;
            case Close::OtherHistoryCleared:
                // The bound of 99 lies well above 57, so the conversation is the only thing that
                // keeps the player open.
                t.apply(std::make_unique<core::WorkerEvent::HistoryCleared>(test::kGroup, 99));
                break;
            // The played message is "m57" of the peer.
            case Close::Deleted:
                t.apply(std::make_unique<core::WorkerEvent::MessagesDeleted>(kPeer, played));
                break;
            case Close::DeletedHere:
                t.apply(std::make_unique<core::WorkerEvent::MessagesDeletedLocally>(kPeer, played));
                break;
            case Close::Recalled: {
                ChatMessage recalled = test::message(kPeer, test::kOther, 57);
                // An empty argument makes this a recall and not an edit; the player closes on the
                // updated message that carries it.
                recalled.apply_edit_or_recall(std::nullopt);
                t.apply(std::make_unique<core::WorkerEvent::MessageUpdated>(recalled));
                break;
            }
            case Close::RecallSynced:
                // The same recall arriving as a list of changes: the id with an empty value stands
                // for a recalled message.
                t.apply(std::make_unique<core::WorkerEvent::MessageExtrasSynced>(
                    kPeer, std::vector<core::MessageExtraChange>{{"m57", std::nullopt}}));
                break;
            case Close::OtherMessageDeleted:
                t.apply(std::make_unique<core::WorkerEvent::MessagesDeleted>(
                    kPeer, std::vector<std::string>{"m58"}));
                break;
            case Close::OtherConversationDeleted:
                // Uses the very id of the played message, so a match on the id without the
                // conversation would close the player.
                t.apply(std::make_unique<core::WorkerEvent::MessagesDeleted>(test::kGroup, played));
                break;
            case Close::Quit: {
                int quits = 0;
                // Replaces the real quit with a counter, so the test process goes on. The action
                // must have run by the time quit_app() returns, since the count is read straight
                // after.
                t.chat().set_quit_action([&quits] { ++quits; });
                EXPECT_TRUE(t.chat().quit_app());
                EXPECT_EQ(quits, 1);
                break;
            }
        }
        if (c.window_stays) {
            // Nothing is expected to happen, so there is no condition to wait for; the loop runs
            // briefly to give a wrong closing time to show.
            test::run_briefly();
            EXPECT_TRUE(first);
        } else {
            // The window goes through the event loop and not within the call that closes it, hence
            // the wait.
            EXPECT_TRUE(run_until([&] { return !first; }));
        }
        EXPECT_EQ(t.playback().media_player().has_value(), c.record_kept);
        // The kept record alone does not say whose it is; a living window and two views made show
        // that it is the new player's.
        if (c.close == Close::SecondPlayer) {
            EXPECT_NE(t.player_window(), nullptr);
            EXPECT_EQ(t.views.made, 2);
        }
        EXPECT_EQ(t.playback().video_resume(), c.resume);
    }
}

TEST(MediaPlayback, ClosingAllPlaybackWithNothingOpenChangesNothing) {
    PlaybackFixture t;
    t.preview_of(4, wav_bytes());
    t.preview()->status = "12 字节";
    // Counted before the call, so that a window opened or closed by mistake shows as a difference.
    const auto tops = QApplication::topLevelWidgets().size();
    t.playback().close_media_playback();
    test::run_briefly();
    EXPECT_FALSE(t.playback().media_player());
    EXPECT_FALSE(t.playback().video_resume());
    EXPECT_EQ(t.preview()->status, "12 字节");
    EXPECT_EQ(QApplication::topLevelWidgets().size(), tops);
}

// The window alone, with a closing record that counts its calls.
struct PlayerWindowFixture {
    FakeViews views;
    int closed_calls = 0;
    // Empty both before the callback and after a closing without a position, so it has to be read
    // together with closed_calls.
    std::optional<MediaStart> closed_at;
    QPointer<QWidget> window;

    // A failed ASSERT leaves only this function and not the test that called it, so tests check
    // the window before they use it.
    void open(bool video) {
        MediaPage page;
        page.page = "<html></html>";
        page.is_video = video;
        auto opened = open_media_player_window(
            QStringLiteral("clip.mp4"), std::move(page), nullptr,
            [this](std::optional<MediaStart> at) {
                ++closed_calls;
                closed_at = at;
            },
            views.factory(), create_secondary_window);
        ASSERT_TRUE(opened) << opened.error();
        window = *opened;
    }
    // The callback writes to this object, so the window must be gone before the members are. The
    // pointer is already null when the test has closed the window itself.
    ~PlayerWindowFixture() {
        close_secondary_window(window.data());
        run_until([&] { return !window; });
    }
};

TEST(MediaPlayerWindow, PageMessages) {
    struct Case {
        const char* name;
        bool video;
        std::vector<QString> messages;
        bool closes;  // without the button
        std::optional<MediaStart> position;
    };
    // Positions are whole milliseconds split into seconds and nanoseconds: +1500 becomes {1,
    // 500'000'000} and 700 becomes {0, 700'000'000}. An empty number and 1e3 are rejected, not
    // read in part.
    const std::vector<Case> cases = {
        {"two close-video close it once", true, {"close-video", "close-video"}, true, std::nullopt},
        {"a position then Escape",
         true,
         {"position-ms:+1500", "close-video"},
         true,
         MediaStart{1, 500'000'000}},
        {"malformed positions store nothing",
         true,
         {"position-ms:", "position-ms:1e3"},
         false,
         std::nullopt},
        {"a later position replaces the earlier",
         true,
         {"position-ms:1500", "position-ms:700"},
         false,
         MediaStart{0, 700'000'000}},
        {"a page that is no video is not heard",
         false,
         {"position-ms:1500", "close-video"},
         false,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerWindowFixture t;
        t.open(c.video);
        ASSERT_TRUE(t.window);
        for (const QString& m : c.messages) {
            t.views.post(m);
        }
        if (c.closes) {
            EXPECT_TRUE(run_until([&] { return !t.window; }));
        } else {
            // These windows must stay open after their messages, so the callback may not have run
            // yet; the test then closes the window to see which position is handed over.
            test::run_briefly();
            ASSERT_TRUE(t.window);
            EXPECT_EQ(t.closed_calls, 0);
            t.window->close();
            EXPECT_TRUE(run_until([&] { return !t.window; }));
        }
        // Runs the loop once more after the window has gone, so a second callback, such as one
        // from a repeated close-video, would be counted.
        test::run_briefly();
        EXPECT_EQ(t.closed_calls, 1);
        EXPECT_EQ(t.closed_at, c.position);
    }
}

TEST(MediaPlayerWindow, AViewThatCannotBeMadeShowsTheFailureAndStillCallsBack) {
    PlayerWindowFixture t;
    // Must be set before open(), because the view is made while the window opens.
    t.views.failure = "找不到 QtWebEngineProcess";
    t.open(true);
    ASSERT_TRUE(t.window);
    MediaPlayer* player = media_player_of(t.window);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->web_view(), nullptr);
    EXPECT_EQ(player->failure(),
              "无法启动应用内播放器，请检查 Qt WebEngine 组件：找不到 QtWebEngineProcess");
    auto* card = t.window->findChild<QWidget*>("media-player-failure");
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(run_until([&] { return card->isVisible(); }));
    // The close button has to work without a web view, and the callback still comes once, with no
    // position since no page could report one.
    t.window->findChild<QAbstractButton*>("close-video-player")->click();
    EXPECT_TRUE(run_until([&] { return !t.window; }));
    EXPECT_EQ(t.closed_calls, 1);
    EXPECT_EQ(t.closed_at, std::nullopt);
}

TEST(MediaPlayerWindow, TheWebViewFollowsResizes) {
    PlayerWindowFixture t;
    t.open(false);
    MediaPlayer* player = media_player_of(t.window);
    ASSERT_NE(player, nullptr);
    QWidget* web = player->web_view();
    ASSERT_NE(web, nullptr);
    EXPECT_TRUE(web->hasFocus() || run_until([&] { return web->hasFocus(); }));
    const double scale = player->devicePixelRatioF();
    // The expected rectangles are worked out for a scale of 1, so the test stops here on any
    // other.
    ASSERT_EQ(scale, 1.0);
    struct Step {
        QSize size;
        QRect view;
    };
    // The view keeps 8 pixels free at the left, right and bottom and 56 at the top. For 680 × 440
    // that gives 680 - 16 = 664 by 440 - 64 = 376. The last step is the window's minimum size.
    for (const Step& s : std::vector<Step>{{{680, 440}, {8, 56, 664, 376}},
                                           {{800, 600}, {8, 56, 784, 536}},
                                           {{360, 260}, {8, 56, 344, 196}}}) {
        t.window->resize(s.size);
        EXPECT_TRUE(run_until([&] { return web->geometry() == s.view; }))
            << s.size.width() << " × " << s.size.height();
    }
}

}  // namespace
}  // namespace mirvok::window

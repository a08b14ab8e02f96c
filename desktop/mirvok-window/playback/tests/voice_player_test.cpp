// The hidden voice player in a real Qt WebEngine view on Xvfb: WAV and AMR pages play through to
// their end, pausing stops the progress and resuming goes on, dropping the player closes the
// events' channel, the scheme handler's requests, two players side by side, what is written under
// the home, and a missing helper process.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <QWidget>

#include "mirvok-window/playback/tests/amr_clips.hpp"
#include "mirvok-window/playback/tests/web_player_support.hpp"
#include "mirvok-window/playback/voice_player.hpp"
#include "mirvok/data_directory.hpp"

namespace mirvok::window {
namespace {

using namespace std::chrono_literals;
using test::kWebDeadline;
using test::pump_until;
using Kind = VoicePlayerEventKind;

// The receiving end of a player's events and what came through it so far.
struct EventLog {
    core::Receiver<VoicePlayerEvent> receiver;
    // In order of arrival and not cleared between waits, so checks on it cover the player's whole
    // run.
    std::vector<VoicePlayerEvent> events;
    // Stays true once set. An empty channel with a living sender leaves it false.
    bool closed = false;

    // Takes out whatever is there without waiting. "Nothing now" and "sender gone" both come back
    // as errors and end the loop, but only the latter marks the log closed.
    void drain() {
        for (;;) {
            auto event = receiver.try_receive();
            if (!event) {
                closed = closed || event.error() == core::ReceiveError::Ended;
                return;
            }
            events.push_back(*event);
        }
    }
    // Drains first, so polling it inside pump_until also keeps the bounded channel from filling
    // up. It answers for everything received so far: after one Progress it stays true, and a test
    // for new ones has to compare counts.
    bool saw(Kind kind) {
        drain();
        return std::ranges::any_of(events, [&](const auto& e) { return e.kind == kind; });
    }
    // Counts only what was already drained; call drain() or saw() first for an up-to-date number.
    std::size_t count(Kind kind) const {
        return static_cast<std::size_t>(
            std::ranges::count_if(events, [&](const auto& e) { return e.kind == kind; }));
    }
};

struct OpenedPlayer {
    // Null when opening failed; the tests assert on it before they use it.
    std::unique_ptr<VoicePlayer> player;
    EventLog log;
};

class VoicePlayerTest : public ::testing::Test {
  protected:
    OpenedPlayer open(MediaPage page) {
        // A run that expect_played_through accepts has at most 22 events: Started, steps 1 to 20,
        // Ended. With 64 places none of them is lost, even if the log is not drained for a while.
        auto [sender, receiver] = core::bounded<VoicePlayerEvent>(64);
        auto player = open_voice_player(std::move(page), &window_, std::move(sender));
        EXPECT_TRUE(player) << (player ? "" : player.error());
        return {player ? std::move(*player) : nullptr, EventLog{std::move(receiver), {}, false}};
    }

    // Parent of the players' views. The players are locals of the test bodies, so they are
    // destroyed before this fixture member.
    QWidget window_;
};

// Started first, then Progress steps that only grow and reach 20, then Ended, and no Error.
void expect_played_through(const std::vector<VoicePlayerEvent>& events) {
    // An ASSERT here leaves this function only, not the calling test. It guards front() and back()
    // against an empty log.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), VoicePlayerEvent{Kind::Started});
    EXPECT_EQ(events.back(), VoicePlayerEvent{Kind::Ended});
    int last = 0;
    // Looks at the events between the first and the last. `last` starts at 0, so a Progress 0 or a
    // repeated step fails, while a skipped step is accepted.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        ASSERT_EQ(events[i].kind, Kind::Progress) << i;
        EXPECT_GT(events[i].step, last) << i;
        last = events[i].step;
    }
    EXPECT_EQ(last, 20);
}

TEST_F(VoicePlayerTest, WavAndAmrPagesPlayThroughToTheirEnd) {
    window_.resize(200, 100);
    window_.show();
    const std::pair<const char*, test::ByteVector> clips[] = {
        {"wav", test::tone_wav(1.5)},
        {"amr", test::amr_clip(75)},
    };
    for (const auto& [name, clip] : clips) {
        SCOPED_TRACE(name);
        auto opened = open(test::voice_page(clip));
        ASSERT_TRUE(opened.player);
        const auto* view = opened.player->web().view();
        // One pixel at (-1, -1) lies just outside the window's top left corner: nothing is
        // visible, although the view itself is not hidden.
        EXPECT_EQ(view->geometry(), QRect(-1, -1, 1, 1));
        EXPECT_EQ(view->focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(view->isHidden());
        // Waiting for Error as well ends the wait at once when playback fails;
        // expect_played_through then reports it, instead of the full deadline running out.
        ASSERT_TRUE(
            pump_until([&] { return opened.log.saw(Kind::Ended) || opened.log.saw(Kind::Error); }));
        expect_played_through(opened.log.events);
    }
}

TEST_F(VoicePlayerTest, PausingStopsTheProgressAndResumingGoesOn) {
    // Twenty steps over four seconds come about every 200 ms. The 1500 ms of silence checked below
    // would therefore span some seven steps if the pause had no effect.
    auto opened = open(test::voice_page(test::tone_wav(4)));
    ASSERT_TRUE(opened.player);
    ASSERT_TRUE(pump_until([&] { return opened.log.saw(Kind::Progress); }));
    ASSERT_TRUE(set_voice_paused(*opened.player, true));
    auto& page = opened.player->web().page();
    // The script runs in the page's own process, so the pause is confirmed by asking the player
    // element rather than by the call's return.
    ASSERT_TRUE(pump_until([&] {
        const auto paused = test::page_value(page, "player.paused");
        return paused && paused->toBool();
    }));
    // What the page posted before it paused may still be on its way.
    pump_until([] { return false; }, 300ms);
    // count() does not drain, so late events have to be collected before the number is taken.
    opened.log.drain();
    const auto before = opened.log.count(Kind::Progress);
    const auto position = test::page_value(page, "player.currentTime");
    // This wait is meant to run out. saw() is already true from the steps before the pause; it
    // stands first because it drains, and the comparison of counts decides.
    EXPECT_FALSE(pump_until(
        [&] { return opened.log.saw(Kind::Progress) && opened.log.count(Kind::Progress) > before; },
        1500ms));
    EXPECT_EQ(test::page_value(page, "player.currentTime"), position);

    ASSERT_TRUE(set_voice_paused(*opened.player, false));
    ASSERT_TRUE(
        pump_until([&] { return opened.log.saw(Kind::Ended) || opened.log.saw(Kind::Error); }));
    // The log still holds the events from before the pause, so a second Started or a restart from
    // step 1 would fail here.
    expect_played_through(opened.log.events);
}

TEST_F(VoicePlayerTest, DroppingThePlayerClosesTheChannel) {
    // Long enough that the player is dropped in the middle of playback.
    auto opened = open(test::voice_page(test::tone_wav(8)));
    ASSERT_TRUE(opened.player);
    ASSERT_TRUE(pump_until([&] { return opened.log.saw(Kind::Started); }));
    opened.player.reset();
    ASSERT_TRUE(pump_until(
        [&] {
            opened.log.drain();
            return opened.log.closed;
        },
        5s));
    // The closed channel is the only sign of the drop. Kind::Ended means that the clip played out,
    // and must not be sent for a player that went away early.
    EXPECT_EQ(opened.log.count(Kind::Ended), 0u);
}

TEST_F(VoicePlayerTest, AFullChannelDropsTheEventsThatFindNoRoom) {
    // Made by hand because open() gives 64 places, and this test needs a channel that is full
    // after one event.
    auto [sender, receiver] = core::bounded<VoicePlayerEvent>(1);
    auto player =
        open_voice_player(test::voice_page(test::tone_wav(1)), &window_, std::move(sender));
    ASSERT_TRUE(player);
    // Asks the page whether the clip is over. Polling the channel instead would take Started out
    // and make room for a later event.
    ASSERT_TRUE(pump_until([&] {
        const auto ended = test::page_value((*player)->web().page(), "player.ended");
        return ended && ended->toBool();
    }));
    // Started took the one place; the progress steps and Ended found none and were dropped.
    EXPECT_EQ(receiver.try_receive(), VoicePlayerEvent{Kind::Started});
    // Empty and not Ended: the player is still alive and holds the sender.
    EXPECT_EQ(receiver.try_receive().error(), core::ReceiveError::Empty);
}

TEST_F(VoicePlayerTest, AnEndedRenderProcessIsAnErrorAndStopsTheControls) {
    auto opened = open(test::voice_page(test::tone_wav(8)));
    ASSERT_TRUE(opened.player);
    ASSERT_TRUE(pump_until([&] { return opened.log.saw(Kind::Started); }));
    // Shows that the control works while the process lives, so the refusal below comes from its
    // end.
    EXPECT_TRUE(set_voice_paused(*opened.player, true));
    const qint64 pid = opened.player->web().page().renderProcessPid();
    // kill() with 0 or a negative number signals whole process groups, the test's own among them,
    // so the pid is checked first.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    ASSERT_TRUE(pump_until([&] { return opened.log.saw(Kind::Error); }));
    const auto refused = set_voice_paused(*opened.player, false);
    ASSERT_FALSE(refused);
    // Only the leading text is fixed; the reason after the colon is left open.
    EXPECT_TRUE(refused.error().starts_with("无法控制语音播放：")) << refused.error();
}

struct SeenRequest {
    std::string uri;
    std::string range;
    std::uint16_t status;
};

// The observer and the test share the list, so it stays valid whichever of them goes first.
// Install the observer before events are pumped: the test below expects the page request as the
// first entry.
std::shared_ptr<std::vector<SeenRequest>> watch(VoicePlayer& player) {
    auto seen = std::make_shared<std::vector<SeenRequest>>();
    player.web().set_request_observer(
        [seen](const PrivateMediaRequest& request, std::uint16_t status) {
            std::string range;
            for (const auto& [name, value] : request.headers) {
                if (name == "Range") {
                    range = value;
                }
            }
            seen->push_back({request.uri, range, status});
        });
    return seen;
}

// Both pages ask for the same two URLs, so only each player's own handler keeps the clips apart.
// The different durations, 1 and 3 seconds, show that neither got the other's content.
TEST_F(VoicePlayerTest, EachPlayerServesItsOwnPageThenItsContentInRanges) {
    auto short_clip = open(test::voice_page(test::tone_wav(1)));
    auto long_clip = open(test::voice_page(test::tone_wav(3)));
    ASSERT_TRUE(short_clip.player && long_clip.player);
    const auto short_seen = watch(*short_clip.player);
    const auto long_seen = watch(*long_clip.player);
    // Both play at once; each ends after its own clip's length.
    ASSERT_TRUE(pump_until(
        [&] { return short_clip.log.saw(Kind::Ended) && long_clip.log.saw(Kind::Ended); }));
    expect_played_through(short_clip.log.events);
    expect_played_through(long_clip.log.events);
    EXPECT_EQ(test::page_value(short_clip.player->web().page(), "Math.round(player.duration)"),
              QVariant(1));
    EXPECT_EQ(test::page_value(long_clip.player->web().page(), "Math.round(player.duration)"),
              QVariant(3));
    for (const auto* seen : {short_seen.get(), long_seen.get()}) {
        // Guards the two indexes below. More entries are allowed, as a media element may fetch its
        // content in several ranges.
        ASSERT_GE(seen->size(), 2u);
        EXPECT_EQ((*seen)[0].uri, "qvmedia://localhost/");
        EXPECT_EQ((*seen)[0].status, 200);
        EXPECT_EQ((*seen)[1].uri, "qvmedia://localhost/content");
        EXPECT_TRUE((*seen)[1].range.starts_with("bytes=")) << (*seen)[1].range;
    }
}

TEST_F(VoicePlayerTest, NothingIsWrittenUnderTheHomeOutsideTheDataDirectory) {
    auto opened = open(test::voice_page(test::tone_wav(1)));
    ASSERT_TRUE(opened.player);
    ASSERT_TRUE(pump_until([&] { return opened.log.saw(Kind::Ended); }));
    // The player goes before the folder is searched, so files written while it closes can be found
    // too.
    opened.player.reset();
    const auto data = mirvok::data_directory();
    ASSERT_TRUE(data);
    std::vector<std::string> outside;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(test::web_test_home())) {
        // Inside the data directory the relative path starts with a name; outside it starts with
        // "..", as in ../other/file. It is empty when the two paths cannot be related.
        const auto relative = entry.path().lexically_relative(*data);
        // Folders alone are tolerated. The test for empty comes first because begin() of an empty
        // path must not be dereferenced.
        if (!entry.is_directory() && (relative.empty() || *relative.begin() == "..")) {
            outside.push_back(entry.path().string());
        }
    }
    EXPECT_EQ(outside, std::vector<std::string>{});
}

TEST_F(VoicePlayerTest, MissingHelperProcessGivesTheQtWebEngineText) {
    ::setenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess", 1);
    auto [sender, receiver] = core::bounded<VoicePlayerEvent>(4);
    const auto player =
        open_voice_player(test::voice_page(test::tone_wav(1)), &window_, std::move(sender));
    ::unsetenv("QTWEBENGINEPROCESS_PATH");
    // The variable is unset before this first assertion that can leave the test, so a failure does
    // not carry the wrong path into later tests.
    ASSERT_FALSE(player);
    EXPECT_EQ(
        player.error(),
        "无法启动语音播放器，请检查 Qt WebEngine 组件：找不到 /nonexistent/QtWebEngineProcess");
    // No player: the sender went with the refused call.
    EXPECT_EQ(receiver.try_receive().error(), core::ReceiveError::Ended);
}

}  // namespace
}  // namespace mirvok::window

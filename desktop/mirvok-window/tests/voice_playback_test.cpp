// The voice playback on the fake worker with a fake player factory: each case a run of clicks,
// worker answers, preparations and player events, with the state of the two voices, the status
// text and the requests after every step. The clips are real WAV files, prepared off the UI
// thread; the time-out is shortened.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThreadPool>

#include "mirvok-window/attachments/voice_playback.hpp"
#include "mirvok-window/playback/media_page.hpp"
#include "mirvok-window/playback/tests/wav_clips.hpp"
#include "mirvok-window/window_features.hpp"
#include "window_fixture.hpp"

namespace mirvok::window {
namespace {

using test::kPeer;
using test::run_until;
using State = VoiceBubbleState;

// The second field is the media key under which the clip is cached, and the sequences 57 and 58
// are what the history clears and removals further down aim at.
const VoiceRef kA{"preview-57-None", "voice/a.wav", PreviewedMessage{kPeer, 57}};
const VoiceRef kB{"preview-58-None", "voice/b.wav", PreviewedMessage{kPeer, 58}};

// A short but valid clip of 400 equal samples, so its preparation succeeds.
Bytes wav_clip() {
    return test::mono_wav(std::vector<std::int16_t>(400, 3000));
}

// Players that record their pause calls; the test pushes their events or closes their channel.
struct FakePlayers {
    std::vector<bool> paused_calls;
    std::optional<std::string> open_error, pause_error;
    // A copy of the sender handed to the last player. It lets the test push events, and it
    // outlives the player, so a refused send shows afterwards that the channel was closed.
    std::optional<core::Sender<VoicePlayerEvent>> events;
    int opened = 0;

    class Player final : public VoicePlayerControl {
      public:
        Player(FakePlayers& players, core::Sender<VoicePlayerEvent> events)
            : players_(players), events_(std::move(events)) {}
        // Closes the channel and touches nothing but events_. The fixture's FakePlayers is
        // destroyed before the window in its base, so a player that lives until then must not
        // reach for players_ here.
        ~Player() override { events_.close(); }
        expected<void, std::string> set_paused(bool paused) override {
            // Recorded before the error is returned, so a pause that fails still appears in the
            // list of calls.
            players_.paused_calls.push_back(paused);
            if (players_.pause_error) {
                return unexpected(*players_.pause_error);
            }
            return {};
        }

      private:
        FakePlayers& players_;
        core::Sender<VoicePlayerEvent> events_;
    };

    // The returned factory refers to this object and reads open_error when a player is opened, not
    // when the factory is made. A test may therefore set the error after the fixture has installed
    // the factory, but the object must stay in place.
    VoicePlayerFactory factory() {
        return
            [this](MediaPage,
                   core::Sender<VoicePlayerEvent> sender) -> expected<VoicePlayerRef, std::string> {
                if (open_error) {
                    return unexpected(*open_error);
                }
                ++opened;
                // The copy has to be taken before the sender is moved into the player on the next
                // line.
                events = sender;
                return std::make_unique<Player>(*this, std::move(sender));
            };
    }
};

// One step of a run. The steps that push an event or wait for something return once the effect is
// visible or the wait has failed, so the state can be checked straight after any of them.
enum class Do : std::uint8_t {
    ClickA,
    ClickB,
    ReadyA,        // the worker's clip for the current token
    ReadyFails,    // the worker's failure for the current token
    ReadyLate,     // a clip for the token of the first click
    ReadyGarbage,  // bytes that are no audio
    AwaitPlayer,   // the preparation has ended and a player opened
    AwaitFailed,   // A has failed
    Started,
    Progress7,
    Ended,
    Error,
    CloseChannel,  // the player's channel closes without "ended"
    ExpireFirst,   // the time-out of the first click comes
    StartedFirst,  // a "started" for the token of the first click
    AwaitTimeOut,
};

// The two states, the status text and the number of load requests since the start of the run are
// compared after every step, so an empty status means that no text may be shown. The progress and
// the awaiting flag are compared only when they are set.
struct Expect {
    State a = State::Idle;
    State b = State::Idle;
    std::string status;
    std::size_t load_requests = 0;
    std::optional<std::uint8_t> progress = std::nullopt;
    // Whether the clip is still awaited from the worker.
    std::optional<bool> awaiting = std::nullopt;
};

struct Step {
    Do action;
    Expect expect;
};

// The cases fill this by position, so the order of the fields is fixed and a new one belongs at
// the end with a default. The pause calls and the cache flag describe the end of the run, not a
// single step.
struct PlaybackCase {
    const char* name;
    std::vector<Step> steps;
    bool refuse_loads = false;
    bool cached_a = false;
    std::optional<std::string> open_error = std::nullopt;
    std::optional<std::string> pause_error = std::nullopt;
    std::vector<bool> paused_calls = {};
    bool a_kept_in_cache = false;
    // The cached clip of A is no audio.
    bool cached_garbage = false;
};

struct PlaybackFixture : test::WindowFixture {
    FakePlayers players;
    // The token of the run's first click, kept so that later steps can deliver an answer that
    // belongs to an older load.
    VoiceToken first_token;

    // The window is opened and signed in first, and the player factory and the shortened times are
    // set on the voice feature afterwards, before any click can use them.
    PlaybackFixture() {
        open();
        sign_in({kPeer});
        voice().open_player = players.factory();
        voice().load_timeout = std::chrono::milliseconds(400);
        voice().event_poll = std::chrono::milliseconds(5);
    }
    VoicePlaybackFeature& voice() { return chat().features().voice; }
    MediaCache& cache() { return chat().features().media.cache; }
    // Asks the function that decides a bubble's look, with the feature's real status, so the tests
    // check the state a user would see and not a private field.
    State state_of(const VoiceRef& v) {
        return voice_bubble_look(v, {}, {}, &voice().status(), nullptr).state;
    }
    // Delivers the worker's answer as an event. The token alone ties it to a load, which is how a
    // run can send an answer for a load that was cancelled or replaced.
    void ready(VoiceToken token, expected<Bytes, std::string> clip) {
        apply(std::make_unique<core::WorkerEvent::VoiceReady>(std::move(token), std::move(clip)));
    }
    // The assertions leave only this helper and not the step that called it, so after a failure
    // the run goes on and reports further ones.
    void push(VoicePlayerEvent event) {
        ASSERT_TRUE(players.events);
        ASSERT_TRUE(players.events->try_send(event));
    }
    // Waits for the pushed event to be read: the channel drained.
    void await_read(const std::function<bool()>& done) { ASSERT_TRUE(run_until(done)); }

    void run(Do action) {
        const auto current = voice().status().current;
        switch (action) {
            case Do::ClickA:
            case Do::ClickB:
                voice().load_voice_message(action == Do::ClickA ? kA : kB);
                // Only the first click sets the token, and it is read after the load call, since
                // the click is what creates it.
                if (!first_token) {
                    first_token = voice().token();
                }
                return;
            case Do::ReadyA:
                // The token is read at this moment, so the clip belongs to the latest click,
                // whichever voice that was for.
                return ready(voice().token(), wav_clip());
            case Do::ReadyFails:
                return ready(voice().token(), unexpected(std::string("gone")));
            case Do::ReadyLate:
                // After a second or third click this token is out of date, and the feature has to
                // drop the clip without any change of state.
                return ready(first_token, wav_clip());
            case Do::ReadyGarbage:
                return ready(voice().token(), Bytes{'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
            case Do::AwaitPlayer:
                // The clip is prepared on another thread, so the player appears some time after
                // ReadyA and has to be waited for.
                ASSERT_TRUE(run_until([&] { return voice().has_player(); }));
                return;
            case Do::AwaitFailed:
                ASSERT_TRUE(run_until([&] { return state_of(kA) == State::Failed; }));
                return;
            case Do::Started:
                push({VoicePlayerEventKind::Started, 0});
                // The feature polls the channel, so a pushed event takes effect later. The current
                // voice is tested first because it may be empty while the events run.
                return await_read(
                    [&] { return voice().status().current && voice().status().current->started; });
            case Do::Progress7:
                push({VoicePlayerEventKind::Progress, 7});
                return await_read([&] {
                    return voice().status().current && voice().status().current->progress == 7;
                });
            case Do::Ended:
                push({VoicePlayerEventKind::Ended, 0});
                return await_read([&] { return !voice().status().current; });
            case Do::Error:
                push({VoicePlayerEventKind::Error, 0});
                return await_read([&] { return !voice().status().current; });
            case Do::CloseChannel:
                // Closes the channel through the test's copy of the sender, with no event sent
                // before it.
                players.events->close();
                return await_read([&] { return !voice().status().current; });
            case Do::ExpireFirst:
                // Calls the expiry directly with the first token, so the check that a started clip
                // survives it does not depend on real time.
                voice().expire_voice_load(first_token);
                return;
            case Do::StartedFirst:
                // Hands over a complete clip together with the outdated token. If the token were
                // not compared, the clip would enter the cache, which the case's final check would
                // show.
                voice().apply_voice_player_event(first_token, {VoicePlayerEventKind::Started, 0},
                                                 std::make_shared<const Bytes>(wav_clip()),
                                                 std::nullopt);
                return;
            case Do::AwaitTimeOut:
                ASSERT_TRUE(run_until([&] { return !voice().status().current; }));
                return;
        }
        (void)current;
    }
};

TEST(VoicePlayback, Transitions) {
    const std::string refused(kVoiceRequestRefusedText);
    const std::string load_failed(kVoiceLoadFailedText);
    const std::string timed_out(kVoiceTimedOutText);
    const std::string play_failed(kVoicePlayFailedText);
    const std::string unsupported(kUnsupportedContainerText);
    // The opener's and the pause's error texts are given to the fake players whole and expected as
    // the status unchanged, so nothing may be put in front of them a second time.
    const std::string open_failed = "无法启动语音播放器，请检查 Qt WebEngine 组件：缺少组件";
    const std::string pause_failed = "无法控制语音播放：页面已结束";
    using S = State;
    // Each step reads: action, then the state of A and of B, the status text, the load requests so
    // far, the progress and whether the clip is awaited. A voice stays Loading through the answer,
    // the preparation and the opening of the player, and turns Playing with Started. That is also
    // when a fetched clip enters the cache, so the runs that end earlier expect none kept, and a
    // player error after it takes the clip out again.
    const std::vector<PlaybackCase> cases = {
        {"load, play, pause, resume, end",
         {{Do::ClickA, {S::Loading, S::Idle, "", 1}},
          {Do::ReadyA, {S::Loading, S::Idle, "", 1}},
          {Do::AwaitPlayer, {S::Loading, S::Idle, "", 1}},
          {Do::Started, {S::Playing, S::Idle, "", 1, 0}},
          {Do::Progress7, {S::Playing, S::Idle, "", 1, 7}},
          {Do::ClickA, {S::Paused, S::Idle, "", 1, 7}},
          {Do::ClickA, {S::Playing, S::Idle, "", 1, 7}},
          {Do::Ended, {S::Idle, S::Idle, "", 1}}},
         false,
         false,
         std::nullopt,
         std::nullopt,
         {true, false},
         true},
        {"a second click cancels, the late clip is ignored",
         {{Do::ClickA, {S::Loading, S::Idle, "", 1}},
          {Do::ClickA, {S::Idle, S::Idle, "", 1}},
          {Do::ReadyLate, {S::Idle, S::Idle, "", 1}}}},
        {"the clip of an earlier click on the same voice is ignored",
         {{Do::ClickA, {S::Loading, S::Idle, "", 1}},
          {Do::ClickA, {S::Idle, S::Idle, "", 1}},
          {Do::ClickA, {S::Loading, S::Idle, "", 2, std::nullopt, true}},
          {Do::ReadyLate, {S::Loading, S::Idle, "", 2, std::nullopt, true}},
          {Do::ReadyA, {S::Loading, S::Idle, "", 2, std::nullopt, false}}}},
        {"another voice takes over; the first one's clip is ignored",
         {{Do::ClickA, {S::Loading, S::Idle, "", 1}},
          {Do::ClickB, {S::Idle, S::Loading, "", 2}},
          {Do::ReadyLate, {S::Idle, S::Loading, "", 2}}}},
        {"another voice stops the playing one",
         {{Do::ClickA, {S::Loading, S::Idle, "", 1}},
          {Do::ReadyA, {S::Loading, S::Idle, "", 1}},
          {Do::AwaitPlayer, {S::Loading, S::Idle, "", 1}},
          {Do::Started, {S::Playing, S::Idle, "", 1, 0}},
          {Do::ClickB, {S::Idle, S::Loading, "", 2}}},
         false,
         false,
         std::nullopt,
         std::nullopt,
         {},
         true},
        {"a refused request fails at once",
         {{Do::ClickA, {S::Failed, S::Idle, refused, 1}},
          {Do::ClickB, {S::Idle, S::Failed, refused, 2}}},
         true},
        {"the worker's failure",
         {{Do::ClickA, {S::Loading, S::Idle, "", 1}},
          {Do::ReadyFails, {S::Failed, S::Idle, load_failed, 1}}}},
        {"a preparation failure",
         {{Do::ClickA, {S::Loading, S::Idle, "", 1}},
          {Do::ReadyGarbage, {S::Loading, S::Idle, "", 1}},
          {Do::AwaitFailed, {S::Failed, S::Idle, unsupported, 1}}}},
        {"an opener failure",
         {{Do::ClickA, {S::Loading, S::Idle, "", 1}},
          {Do::ReadyA, {S::Loading, S::Idle, "", 1}},
          {Do::AwaitFailed, {S::Failed, S::Idle, open_failed, 1}}},
         false,
         false,
         open_failed},
        {"a player error drops the kept clip",
         {{Do::ClickA, {S::Loading, S::Idle, "", 1}},
          {Do::ReadyA, {S::Loading, S::Idle, "", 1}},
          {Do::AwaitPlayer, {S::Loading, S::Idle, "", 1}},
          {Do::Started, {S::Playing, S::Idle, "", 1, 0}},
          {Do::Error, {S::Failed, S::Idle, play_failed, 1}}}},
        {"a channel closed without an end is a failure",
         {{Do::ClickA, {S::Loading, S::Idle, "", 1}},
          {Do::ReadyA, {S::Loading, S::Idle, "", 1}},
          {Do::AwaitPlayer, {S::Loading, S::Idle, "", 1}},
          {Do::CloseChannel, {S::Failed, S::Idle, play_failed, 1}}}},
        {"a pause that fails changes nothing",
         {{Do::ClickA, {S::Loading, S::Idle, "", 1}},
          {Do::ReadyA, {S::Loading, S::Idle, "", 1}},
          {Do::AwaitPlayer, {S::Loading, S::Idle, "", 1}},
          {Do::Started, {S::Playing, S::Idle, "", 1, 0}},
          {Do::ClickA, {S::Playing, S::Idle, pause_failed, 1, 0}}},
         false,
         false,
         std::nullopt,
         pause_failed,
         {true},
         true},
        {"the time-out",
         {{Do::ClickA, {S::Loading, S::Idle, "", 1}},
          {Do::AwaitTimeOut, {S::Failed, S::Idle, timed_out, 1}}}},
        {"a started clip is not timed out",
         {{Do::ClickA, {S::Loading, S::Idle, "", 1}},
          {Do::ReadyA, {S::Loading, S::Idle, "", 1}},
          {Do::AwaitPlayer, {S::Loading, S::Idle, "", 1}},
          {Do::Started, {S::Playing, S::Idle, "", 1, 0}},
          {Do::ExpireFirst, {S::Playing, S::Idle, "", 1, 0}}},
         false,
         false,
         std::nullopt,
         std::nullopt,
         {},
         true},
        {"a started for a replaced playback keeps nothing",
         {{Do::ClickA, {S::Loading, S::Idle, "", 1}},
          {Do::ReadyA, {S::Loading, S::Idle, "", 1}},
          {Do::AwaitPlayer, {S::Loading, S::Idle, "", 1}},
          {Do::ClickB, {S::Idle, S::Loading, "", 2}},
          {Do::StartedFirst, {S::Idle, S::Loading, "", 2}}}},
        {"a cached clip that fails to prepare leaves the cache",
         {{Do::ClickA, {S::Loading, S::Idle, "", 0}},
          {Do::AwaitFailed, {S::Failed, S::Idle, unsupported, 0}}},
         false,
         true,
         std::nullopt,
         std::nullopt,
         {},
         false,
         true},
        {"a cache hit posts nothing",
         {{Do::ClickA, {S::Loading, S::Idle, "", 0}},
          {Do::AwaitPlayer, {S::Loading, S::Idle, "", 0}},
          {Do::Started, {S::Playing, S::Idle, "", 0, 0}}},
         false,
         true,
         std::nullopt,
         std::nullopt,
         {},
         true},
    };
    // Each case gets a new fixture, so the request count, the cache and the first token start out
    // empty.
    for (const PlaybackCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackFixture f;
        if (c.refuse_loads) {
            // A refused request is still recorded by the fake worker, which is why the refused
            // case counts 1 and then 2. Its second step also shows that there is one failure at a
            // time: A turns Idle again when B fails.
            f.worker().script.refused_kinds.insert(core::WorkerRequestKind::LoadVoice);
        }
        if (c.cached_a) {
            // Stored under the voice's media key, so the click finds it and sends no request. The
            // garbage variant passes this lookup too and fails later, in the preparation; it must
            // then be removed, or each further click would fail on the same bytes.
            f.cache().remember_voice_clip(
                kA.media_key,
                std::make_shared<const Bytes>(c.cached_garbage ? Bytes{'n', 'o', 'i', 's', 'e'}
                                                               : wav_clip()),
                std::nullopt);
        }
        // The errors are set before the first step, as the factory and the player read them when
        // they are called.
        f.players.open_error = c.open_error;
        f.players.pause_error = c.pause_error;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& step = c.steps[i];
            f.run(step.action);
            // These checks do not stop the run, so one wrong step is reported together with its
            // consequences in the later ones.
            EXPECT_EQ(f.state_of(kA), step.expect.a);
            EXPECT_EQ(f.state_of(kB), step.expect.b);
            EXPECT_EQ(f.chat().session.status_text, step.expect.status);
            EXPECT_EQ(f.worker().requests<core::WorkerRequest::LoadVoice>().size(),
                      step.expect.load_requests);
            // Loading covers both the wait for the worker and the preparation after it, and this
            // flag tells them apart. An outdated clip leaves it true; the right one turns it false
            // although the state shown stays Loading.
            if (step.expect.awaiting) {
                EXPECT_EQ(f.voice().loading(), *step.expect.awaiting);
            }
            if (step.expect.progress) {
                ASSERT_TRUE(f.voice().status().current);
                EXPECT_EQ(f.voice().status().current->progress, *step.expect.progress);
            }
        }
        EXPECT_EQ(f.players.paused_calls, c.paused_calls);
        // Tells whether A's clip is in the cache once the run is over. A clip that was cached
        // beforehand and played is expected to stay.
        EXPECT_EQ(f.cache().voice_clip(kA.media_key) != nullptr, c.a_kept_in_cache);
    }
}

// A voice that plays ends when another conversation opens, when the user signs out and when the
// main window is closed (to the tray); the new record after the sign-out still opens players.
TEST(VoicePlayback, ASwitchASignOutOrTheWindowsCloseEndsIt) {
    enum class End : std::uint8_t { Switch, SignOut, WindowClose };
    const std::vector<Do> playing = {Do::ClickA, Do::ReadyA, Do::AwaitPlayer, Do::Started};
    for (const End end : {End::Switch, End::SignOut, End::WindowClose}) {
        SCOPED_TRACE(static_cast<int>(end));
        PlaybackFixture f;
        // The played conversation is made the open one, so that selecting the group below is a
        // real switch away from it.
        f.chat().session.open_conversation = kPeer;
        for (const Do action : playing) {
            f.run(action);
        }
        // Fatal, because Idle at the end would prove nothing if the voice had not been playing.
        ASSERT_EQ(f.state_of(kA), State::Playing);
        ASSERT_TRUE(f.players.events);
        switch (end) {
            case End::SignOut:
                f.apply(std::make_unique<core::WorkerEvent::LoggedOut>());
                break;
            case End::Switch:
                f.chat().select_conversation(test::kGroup, false, true);
                break;
            case End::WindowClose:
                // QWidget::close answers false when the close event is refused, so the check below
                // shows that the window was not really closed, and the voice has to end all the
                // same.
                f.window->show();
                // Signed in, the close hides the window and the program goes on.
                EXPECT_FALSE(f.window->close());
                EXPECT_EQ(f.worker().shutdowns, 0u);
                break;
        }
        EXPECT_EQ(f.state_of(kA), State::Idle);
        EXPECT_FALSE(f.voice().has_player());
        // The player is gone: its channel is closed.
        EXPECT_FALSE(f.players.events->try_send({VoicePlayerEventKind::Ended, 0}));
        EXPECT_TRUE(f.voice().open_player);
    }
}

// A voice click closes the file preview while it waits for a video's bytes or prepares a
// playback, and leaves any other preview open; a refused load changes nothing.
TEST(VoicePlayback, AClickClosesAVideoPreviewStillComing) {
    // The flags default to false, so a case names only what differs; closed is the expected
    // outcome and the others set up the preview and the worker.
    struct Case {
        const char* name;
        std::uint16_t content_type;
        bool content = false;
        bool failed = false;
        bool preparing = false;
        bool refused = false;
        bool closed = false;
    };
    // A preview is closed in two situations: a video without bytes whose download has not failed,
    // and a running preparation, whatever the content type (the file of type 7 has one). The last
    // case is like the first except for the refusal, which keeps the preview open.
    const std::vector<Case> cases = {
        {"a video still downloading", kVideoContentType, false, false, false, false, true},
        {"a video preparing its playback", kVideoContentType, true, false, true, false, true},
        {"a file preparing its playback", 7, true, false, true, false, true},
        {"a video shown", kVideoContentType, true},
        {"a video whose download failed", kVideoContentType, false, true},
        {"a picture still downloading", 2},
        {"a video still downloading, the load refused", kVideoContentType, false, false, false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackFixture f;
        if (c.refused) {
            f.worker().script.refused_kinds.insert(core::WorkerRequestKind::LoadVoice);
        }
        FilePreview preview;
        // The key differs from the voice's own, so the preview is closed for its state and not
        // because it shows the clicked message.
        preview.media_key = "file/clip";
        preview.content_type = c.content_type;
        preview.download_failed = c.failed;
        if (c.content) {
            preview.content = std::make_shared<const Bytes>(Bytes{1, 2, 3});
        }
        if (c.preparing) {
            // The presence of a token marks a preparation as running; its content is not looked at
            // here.
            preview.playback_token = std::make_shared<const MediaToken>();
        }
        f.chat().features().media.file_preview = std::move(preview);
        f.run(Do::ClickA);
        EXPECT_EQ(f.chat().features().media.file_preview.has_value(), !c.closed);
        // The voice's state is checked as well, so a preview that stays open in the refused case
        // is known to follow a click that failed.
        EXPECT_EQ(f.state_of(kA), c.refused ? State::Failed : State::Loading);
    }
}

// A clear of the conversation's history through the playing message ends it; a clear before it,
// or of another conversation, does not.
TEST(VoicePlayback, AHistoryClearThroughTheMessageEndsIt) {
    // The bound is inclusive: a clear through 57 takes message 57 with it, while one through 56
    // stops just before. The last row has a bound high enough but another conversation, so both
    // have to match.
    struct Clear {
        ConversationKey conversation;
        std::uint64_t through;
        State after;
    };
    for (const Clear& c : std::vector<Clear>{{kPeer, 57, State::Idle},
                                             {kPeer, 90, State::Idle},
                                             {kPeer, 56, State::Playing},
                                             {test::kGroup, 90, State::Playing}}) {
        SCOPED_TRACE(c.through);
        PlaybackFixture f;
        for (const Do action : {Do::ClickA, Do::ReadyA, Do::AwaitPlayer, Do::Started}) {
            f.run(action);
        }
        f.apply(std::make_unique<core::WorkerEvent::HistoryCleared>(c.conversation, c.through));
        EXPECT_EQ(f.state_of(kA), c.after);
        // The player has to go together with the state; a bubble shown as idle while its player
        // still runs would be heard but could not be paused.
        EXPECT_EQ(f.voice().has_player(), c.after == State::Playing);
    }
}

// A removal of the playing message (deleted on the service or here, recalled, or recalled by a
// sync) ends it; another message's, or another conversation's, does not.
TEST(VoicePlayback, ARemovalOfTheMessageEndsIt) {
    using core::WorkerEvent;
    ChatMessage recalled = test::message(kPeer, test::kOther, 57);
    // No new text means a recall. Without this call the update would carry an ordinary message,
    // and the playback would have no reason to end.
    recalled.apply_edit_or_recall(std::nullopt);
    const std::vector<std::string> played = {"m57"};
    // The event is made by a function at the time it is applied, because applying it takes the
    // ownership. The functions refer to the locals above, which live until the loop has ended.
    struct Removal {
        const char* name;
        std::function<core::EventPtr()> event;
        State after;
    };
    const std::vector<Removal> removals = {
        {"deleted on the service",
         [&] { return std::make_unique<WorkerEvent::MessagesDeleted>(kPeer, played); },
         State::Idle},
        {"deleted here",
         [&] { return std::make_unique<WorkerEvent::MessagesDeletedLocally>(kPeer, played); },
         State::Idle},
        {"recalled", [&] { return std::make_unique<WorkerEvent::MessageUpdated>(recalled); },
         State::Idle},
        {"recalled by a sync",
         [&] {
             return std::make_unique<WorkerEvent::MessageExtrasSynced>(
                 kPeer, std::vector<core::MessageExtraChange>{{"m57", std::nullopt}});
         },
         State::Idle},
        {"another message deleted",
         [&] {
             return std::make_unique<WorkerEvent::MessagesDeleted>(kPeer,
                                                                   std::vector<std::string>{"m58"});
         },
         State::Playing},
        {"another conversation's message deleted",
         [&] { return std::make_unique<WorkerEvent::MessagesDeleted>(test::kGroup, played); },
         State::Playing},
    };
    for (const Removal& r : removals) {
        SCOPED_TRACE(r.name);
        PlaybackFixture f;
        // The played message 57 and its neighbour, and a message of another conversation with
        // the same id and sequence.
        f.chat().session.open_conversation = kPeer;
        // The messages have to be in the session here, unlike in the tests above, since a removal
        // names a message by its id while the playing voice knows its conversation and sequence.
        f.chat().session.stored_messages[kPeer] = {test::message(kPeer, test::kOther, 57),
                                                   test::message(kPeer, test::kOther, 58)};
        // With the same id in both conversations, a removal that compared ids alone would wrongly
        // end the playback in the last case.
        f.chat().session.stored_messages[test::kGroup] = {
            test::message(test::kGroup, test::kOther, 57)};
        for (const Do action : {Do::ClickA, Do::ReadyA, Do::AwaitPlayer, Do::Started}) {
            f.run(action);
        }
        f.apply(r.event());
        EXPECT_EQ(f.state_of(kA), r.after);
        EXPECT_EQ(f.voice().has_player(), r.after == State::Playing);
    }
}

// The preparation runs on the background executor: its page reaches the opener with the very
// bytes it was handed, and a record that goes while it runs is left alone.
struct OpenedPages {
    // Keeps each page it is handed and then refuses to open a player, so the playback stops right
    // after the preparation and the page can be looked at. The factory refers to this object,
    // which therefore has to outlive the window.
    std::vector<MediaPage> pages;
    VoicePlayerFactory factory() {
        return [this](MediaPage page,
                      core::Sender<VoicePlayerEvent>) -> expected<VoicePlayerRef, std::string> {
            pages.push_back(std::move(page));
            return unexpected(std::string("test ends here"));
        };
    }
};

// 400,000 samples of 16 bits are 800,000 bytes, so the preparation has real work to do and is
// likely to be still running when the second test drops its window.
SharedBytes long_clip() {
    return std::make_shared<const Bytes>(test::mono_wav(std::vector<std::int16_t>(400'000, 1200)));
}

TEST(VoicePlayback, ThePreparedPageCarriesTheCachedBytes) {
    test::WindowFixture f;
    f.open();
    f.sign_in({kPeer});
    OpenedPages opened;
    VoicePlaybackFeature& voice = f.chat().features().voice;
    voice.open_player = opened.factory();
    const SharedBytes bytes = long_clip();
    // The clip comes from the cache without peaks, so no worker answer is needed and any waveform
    // on the page has to come from the preparation.
    f.chat().features().media.cache.remember_voice_clip(kA.media_key, bytes, std::nullopt);
    voice.load_voice_message(kA);
    ASSERT_TRUE(run_until([&] { return !opened.pages.empty(); }));
    ASSERT_TRUE(opened.pages[0].content);
    // Both sides are shared pointers, so this compares addresses: the page has to hold the very
    // buffer of the cache, and an equal copy would fail.
    EXPECT_EQ(opened.pages[0].content->bytes, bytes);
    EXPECT_TRUE(opened.pages[0].waveform);
    // The opener's error reaches the status text as it is, which also shows that the run got as
    // far as the opener.
    EXPECT_EQ(f.chat().session.status_text, "test ends here");
}

TEST(VoicePlayback, ARecordGoneWhileItPreparesIsLeftAlone) {
    // Declared outside the block, so the factory's target is still there if an opener were called
    // after the window has gone.
    OpenedPages opened;
    {
        test::WindowFixture f;
        f.open();
        f.sign_in({kPeer});
        VoicePlaybackFeature& voice = f.chat().features().voice;
        voice.open_player = opened.factory();
        f.chat().features().media.cache.remember_voice_clip(kA.media_key, long_clip(),
                                                            std::nullopt);
        // The block ends right after the click, which destroys the window and its voice feature
        // without waiting for the preparation.
        voice.load_voice_message(kA);
    }
    // First the pool has to finish, so that the result has been posted, and then the event loop is
    // run to deliver it. In the other order the check could pass just because the result had not
    // arrived yet.
    QThreadPool::globalInstance()->waitForDone();
    // Several rounds, as handling one event may post another.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(opened.pages.empty());
}

}  // namespace
}  // namespace mirvok::window

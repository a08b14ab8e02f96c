// The new-message alert through the event frame on a fake worker, with the foreground test, the
// steady clock and the sound's player replaced: which messages alert, the sound with and without
// a notice, the notice reaching the window's subscribers with the record's token; then the
// activation of a clicked toast, waiting for a restore or a listing, and a sign-out's rebuild.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "fake_sound_player.hpp"
#include "mirvok-window/window_features.hpp"
#include "testing/temp_dir.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {
namespace {

using namespace std::chrono_literals;

// Worker events are sent through a real window while its clock, foreground state and sound player
// are under the test's control. A message can start a sound, recorded in a log, and can send a
// notice to the window's subscriber, collected in a vector; the tests compare the two counts. The
// activation tests go the other way, from a clicked notice to an open conversation, which may have
// to wait in the record until its account and row are there. The replaced parts live in the chat
// record and must be wired again when a sign-out rebuilds it.
const ConversationKey kMuted{"muted-chat", kPersonConversation};
// Left out of the list sign_in() passes, so it has no row until a test adds one.
const ConversationKey kUnlisted{"new-chat", kPersonConversation};

// The test functions installed in the window capture this object and read its fields at call time,
// so changing foreground or now takes effect at once. It must therefore not be moved.
struct AlertWindow {
    WindowFixture f;
    mirvok::testing::TempDir sound_dir;
    PlayerLog log;
    std::vector<NewMessageNotice> notices;
    bool foreground = false;
    std::chrono::steady_clock::time_point now{};

    explicit AlertWindow(bool restoring = false) {
        f.open(restoring);
        // The subscription belongs to the window and not to the chat record, so it is made once
        // here and wire() leaves it out.
        f.window->subscribe_new_message_notices(
            [this](const NewMessageNotice& notice) { notices.push_back(notice); });
        wire();
    }
    // The record's replaceable parts; a rebuilt record needs them again.
    void wire() {
        ChatWindow& chat = f.chat();
        chat.set_foreground_test([this] { return foreground; });
        chat.set_steady_clock([this] { return now; });
        // The sound's settings come from this object's own temporary directory, so a file chosen
        // in one test cannot reach another.
        chat.features().incoming_alert.sound =
            MessageSound::load(sound_dir.path(), std::make_unique<FakeSoundPlayer>(log));
    }
    void sign_in() {
        f.sign_in({kPeer, kGroup, kMuted});
        // Index 2 relies on kMuted standing third in the list above; reordering that list would
        // mute another conversation.
        f.chat().session.conversation_rows[2].muted = true;
    }
    // One event a second after the last, past the sound's throttle.
    void apply(core::EventPtr event) {
        now += 1s;
        f.apply(std::move(event));
    }
};

// The same message can arrive as newly received or as the confirmation of a pending one; both
// routes are expected to alert.
core::EventPtr event_of(ChatMessage m, bool confirmed = false) {
    if (confirmed) {
        return std::make_unique<WorkerEvent::PendingMessageConfirmed>(std::move(m));
    }
    return std::make_unique<WorkerEvent::MessageReceived>(std::move(m));
}

TEST(IncomingAlert, WhichMessagesAlert) {
    const auto typed = [](std::uint16_t type) {
        ChatMessage m = message(kPeer, kOther, 10);
        m.content_type = type;
        return m;
    };
    // Builds a message with a chosen id, for the rows about a missing id, a held id, or a sequence
    // of 0, where the id is what identifies it.
    const auto with = [](ConversationKey key, std::uint64_t seq, std::string id) {
        ChatMessage m = message(key, kOther, seq);
        m.id = std::move(id);
        return m;
    };
    const struct {
        const char* name;
        ChatMessage message;
        bool alerts;
        bool confirmed = false;
        bool signed_in = true;
    } rows[] = {
        {"from someone else", message(kPeer, kOther, 10), true},
        {"confirmed pending message", message(kGroup, kOther, 10), true, true},
        {"own, from another device", message(kPeer, kMe, 10), false},
        {"nobody signed in", message(kPeer, kOther, 10), false, false, false},
        {"no server id", with(kPeer, 10, ""), false},
        {"recall notice 1006", typed(1006), false},
        {"type 20", typed(20), false},
        {"type 1000", typed(1000), false},
        {"type 1022", typed(1022), false},
        {"type 1023", typed(1023), true},
        {"type 1201", typed(1201), false},
        {"type 2000", typed(2000), false},
        {"type 9989", typed(9989), false},
        {"type 9994 alerts", typed(9994), true},
        {"type 9999", typed(9999), false},
        {"conversation kind 3", message({"sys", 3}, kOther, 10), false},
        {"at the read cursor", message(kPeer, kOther, 5), false},
        {"above the read cursor", message(kPeer, kOther, 6), true},
        {"seq 0 skips the cursor", with(kPeer, 0, "m-zero"), true},
        {"muted conversation", message(kMuted, kOther, 10), false},
        {"unlisted conversation", message(kUnlisted, kOther, 10), true},
        {"id already held", with(kPeer, 40, "m30"), false},
        {"seq already held", with(kPeer, 30, "other-id"), false},
        {"seq 0 with a new id", with(kGroup, 0, "fresh"), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new window per row, because a held message or a recent sound from an earlier row would
        // silence a later one.
        AlertWindow w;
        if (row.signed_in) {
            w.sign_in();
        }
        ChatWindow& chat = w.f.chat();
        // With the cursor at 5, sequence 5 counts as read and 6 does not. Sequence 0 is lower
        // still but must alert, so it is exempt from the comparison.
        chat.session.read_cursors[kPeer] = 5;
        // One message is held here with sequence 30 and id m30. The row with sequence 40 and id
        // m30 repeats it by id, the row with sequence 30 and id other-id by sequence; either match
        // is enough for silence.
        chat.session.stored_messages[kPeer] = {message(kPeer, kOther, 30)};
        // The held message also has sequence 0. The row with id "fresh" must still alert, so two
        // zeros do not count as the same sequence.
        chat.session.stored_messages[kGroup] = {with(kGroup, 0, "held")};
        w.apply(event_of(row.message, row.confirmed));
        EXPECT_EQ(w.log.started.size(), row.alerts ? 1u : 0u);
        // Fatal on a mismatch, because the checks below index the first notice.
        ASSERT_EQ(w.notices.size(), row.alerts ? 1u : 0u);
        if (row.alerts) {
            EXPECT_EQ(w.notices[0].conversation_id, row.message.conversation.channel_id);
            EXPECT_EQ(w.notices[0].kind, row.message.conversation.kind);
            EXPECT_EQ(w.notices[0].user_id, kMe);
            EXPECT_EQ(w.notices[0].token, chat.features().conversations.notification_token);
        }
    }
}

TEST(IncomingAlert, TheSameMessageTwiceAlertsOnce) {
    AlertWindow w;
    w.sign_in();
    w.apply(received(kPeer, kOther, 7));
    w.apply(received(kPeer, kOther, 7));  // the reducer holds it now
    ChatMessage same_seq = message(kPeer, kOther, 7);
    same_seq.id = "another-id";
    // The third event matches by sequence alone. The clock moves on a second before each event, so
    // the throttle cannot be what keeps the repeats silent.
    w.apply(event_of(same_seq));
    EXPECT_EQ(w.log.started.size(), 1u);
    EXPECT_EQ(w.notices.size(), 1u);
}

TEST(IncomingAlert, InFrontTheOpenConversationIsSilentAndNothingIsNoticed) {
    const struct {
        const char* name;
        bool foreground;
        ConversationKey conversation;
        bool sound;
        bool notice;
    } rows[] = {
        {"in front, open conversation", true, kPeer, false, false},
        {"in front, another conversation", true, kGroup, true, false},
        {"not in front, open conversation", false, kPeer, true, true},
        {"not in front, another conversation", false, kGroup, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AlertWindow w;
        w.sign_in();
        // Being in front suppresses the notice for both conversations. The sound is suppressed
        // only where the message's conversation is also the open one.
        w.f.chat().session.open_conversation = kPeer;
        w.foreground = row.foreground;
        w.apply(received(row.conversation, kOther, 3));
        EXPECT_EQ(w.log.started.size(), row.sound ? 1u : 0u);
        EXPECT_EQ(w.notices.size(), row.notice ? 1u : 0u);
    }
}

TEST(IncomingAlert, ABurstPlaysOnceInTheIntervalButNoticesEveryMessage) {
    AlertWindow w;
    w.sign_in();
    // Sets the clock outright and goes past this fixture's own apply(), which would add a second
    // and put the events outside the throttle.
    const auto at = [&](std::chrono::milliseconds offset, std::uint64_t seq) {
        w.now = std::chrono::steady_clock::time_point{} + 10s + offset;
        w.f.apply(received(kGroup, kOther, seq));
    };
    at(0ms, 1);
    at(300ms, 2);
    at(800ms, 3);
    // The messages at 0 and 800 ms play and the one at 300 ms falls inside the interval; its
    // notice is sent all the same.
    EXPECT_EQ(w.log.started.size(), 2u);
    EXPECT_EQ(w.notices.size(), 3u);
}

TEST(IncomingAlert, TheSoundChooserSavesACheckedFileWhereItLies) {
    using Paths = std::vector<std::filesystem::path>;
    struct Row {
        const char* name;
        // A function, because the temporary directory a path lies in exists only once the row
        // runs.
        std::function<FilePromptAnswer(const std::filesystem::path& dir)> answer;
        bool custom_saved;
        std::optional<std::string> status;
    };
    const Row rows[] = {
        {"a wave file, the first of two",
         [](const auto& dir) {
             return Paths{dir / "chime.wav", dir / "words.mp3"};
         },
         true, std::nullopt},
        {"cancelled", [](const auto&) { return Paths{}; }, false, std::nullopt},
        {"the prompt failed", [](const auto&) { return FilePromptFailed{}; }, false,
         std::string(kSoundChooserFailedText)},
        {"words named .mp3", [](const auto& dir) { return Paths{dir / "words.mp3"}; }, false,
         std::string(kSoundFileKindText)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AlertWindow w;
        const std::filesystem::path dir = w.sound_dir.path();
        // The length is given because the text contains zero bytes and would otherwise end after
        // "RIFF". 4 + 4 + 8 characters make the 16 bytes written.
        std::ofstream(dir / "chime.wav", std::ios::binary)
            << std::string("RIFF\0\0\0\0WAVEfmt ", 16);
        // Plain text under a sound file's name: the extension alone must not get it accepted.
        std::ofstream(dir / "words.mp3") << "words and no sound, more than twelve";
        IncomingAlert& alert = w.f.chat().features().incoming_alert;
        std::vector<QString> titles;
        std::vector<FilePromptReply> replies;
        // Replaces the file dialog by storing the reply function, so the chooser stays open until
        // the test answers it.
        alert.sound_prompt = [&](const QString& title, FilePromptReply reply) {
            titles.push_back(title);
            replies.push_back(std::move(reply));
        };
        alert.choose_message_sound_file();
        alert.choose_message_sound_file();  // the chooser is open: nothing
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(titles[0], "选择消息提示音（WAV 或 MP3）");
        EXPECT_TRUE(alert.sound.choosing);
        replies[0](row.answer(dir));
        // The answer may be handled after the reply returns, so the end of choosing is what marks
        // the result as ready.
        ASSERT_TRUE(run_until([&] { return !alert.sound.choosing; }));
        // Two paths were offered in the first row and the first is kept, at its original place and
        // not as a copy elsewhere.
        EXPECT_EQ(alert.sound.custom(),
                  row.custom_saved ? std::optional(dir / "chime.wav") : std::nullopt);
        EXPECT_EQ(alert.sound.status_text(), row.status);
        // A cancelled, failed or refused choice must not switch the sound off.
        EXPECT_TRUE(alert.sound.enabled());
    }
}

struct Activation : ::testing::Test {
    AlertWindow w;
    ChatWindow& chat() { return w.f.chat(); }
    // Read from the current record at every call, so it is the token in force at that moment.
    NotificationTokenRef token() { return chat().features().conversations.notification_token; }
    const std::optional<PendingToastActivation>& pending() {
        return chat().features().conversations.pending_toast_activation;
    }
};

TEST_F(Activation, TheTokenDecidesAndTheAccountMustMatch) {
    const struct {
        const char* name;
        bool current_token;
        const char* account;
        bool opens;
    } rows[] = {
        {"current token", true, kMe, true},
        {"stale token", false, kMe, false},
        {"another account", true, "someone-else", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one window, so the conversation opened by an earlier row is closed and
        // its list emptied first.
        chat().session.open_conversation.reset();
        chat().session.conversation_rows.clear();
        w.sign_in();
        // Hidden beforehand, so that being visible afterwards can be credited to the activation.
        w.f.window->hide();
        chat().handle_toast_activation(row.account, kGroup,
                                       row.current_token ? token() : make_notification_token());
        EXPECT_EQ(chat().session.is_open(kGroup), row.opens);
        EXPECT_EQ(w.f.window->isVisible(), row.opens);  // brought to the front
        // A refused activation is dropped and not stored, or it could open the conversation later.
        EXPECT_FALSE(pending());
    }
}

TEST_F(Activation, WaitsForItsConversationToBeListed) {
    w.sign_in();
    chat().queue_toast_activation(kMe, kUnlisted);
    ASSERT_TRUE(pending());
    EXPECT_FALSE(chat().session.is_open(kUnlisted));
    core::ConversationSummary row;
    row.key = kUnlisted;
    // The snapshot carries the rows already held plus the new one, so the listing differs by just
    // the awaited conversation.
    std::vector<core::ConversationSummary> rows = chat().session.conversation_rows;
    rows.push_back(row);
    w.apply(std::make_unique<WorkerEvent::ConversationListSnapshot>(rows));
    EXPECT_FALSE(pending());
    EXPECT_TRUE(chat().session.is_open(kUnlisted));
}

// This window is not restoring a session, so no account is on its way and there is nothing to wait
// for.
TEST_F(Activation, NobodySignedInDropsIt) {
    chat().queue_toast_activation(kMe, kPeer);
    EXPECT_FALSE(pending());
}

TEST(ActivationWhileRestoring, OpensOnceSignedInAndListed) {
    AlertWindow w(true);
    ChatWindow& chat = w.f.chat();
    chat.queue_toast_activation(kMe, kPeer);
    ASSERT_TRUE(chat.features().conversations.pending_toast_activation);
    // An event that brings no account must leave the stored activation alone.
    w.apply(std::make_unique<WorkerEvent::ConnectionState>(1));  // still no account
    ASSERT_TRUE(chat.features().conversations.pending_toast_activation);
    w.sign_in();
    // One more event after the sign-in gives the window an occasion to look at the stored
    // activation again.
    w.apply(std::make_unique<WorkerEvent::ConnectionState>(1));
    EXPECT_FALSE(chat.features().conversations.pending_toast_activation);
    EXPECT_TRUE(chat.session.is_open(kPeer));
}

TEST(ActivationAfterSignOut, TheRebuiltRecordStartsWithNoneAndANewToken) {
    AlertWindow w;
    w.sign_in();
    // Guarded, since the sign-out replaces this record and may destroy it.
    const QPointer<ChatWindow> first(&w.f.chat());
    const NotificationTokenRef old_token = first->features().conversations.notification_token;
    first->queue_toast_activation(kMe, kUnlisted);
    ASSERT_TRUE(first->features().conversations.pending_toast_activation);

    w.f.apply(std::make_unique<WorkerEvent::SessionExpired>());
    ASSERT_NE(&w.f.chat(), first.data());
    w.wire();
    ChatWindow& next = w.f.chat();
    EXPECT_FALSE(next.features().conversations.pending_toast_activation);
    ASSERT_TRUE(next.features().conversations.notification_token);
    EXPECT_NE(next.features().conversations.notification_token, old_token);

    // Signed in again: the old toast's token leads nowhere, its stored notice still opens it.
    w.sign_in();
    next.handle_toast_activation(kMe, kGroup, old_token);
    EXPECT_FALSE(next.session.is_open(kGroup));
    // The queue takes no token and checks the account and listing instead, so it opens the
    // conversation that the old token could not.
    next.queue_toast_activation(kMe, kGroup);
    EXPECT_TRUE(next.session.is_open(kGroup));
}

}  // namespace
}  // namespace mirvok::window::test

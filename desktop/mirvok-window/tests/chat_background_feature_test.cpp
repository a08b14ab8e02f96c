// The open conversation's background in the window: loads on a switch, saves, the menu's changes
// and the avatar switch, on real record files in a temporary data directory.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "mirvok-window/chat_background/chat_background_feature.hpp"
#include "mirvok-window/window_features.hpp"
#include "mirvok/atomic_file.hpp"
#include "sign_in_fixture.hpp"

namespace mirvok::window::test {
namespace {

// Background loads that wait until the test lets each one go, numbered from 1.
class LoadGate {
  public:
    // The returned function keeps a plain pointer to this gate, so the gate must outlive every
    // load that runs through it.
    ChatBackgroundFeature::LoadWork work() {
        return [this](const std::filesystem::path& path,
                      const std::optional<std::filesystem::path>& default_path) {
            std::unique_lock lock(mutex_);
            // The number is taken on entry, before waiting, so it follows the order in which loads
            // start, not the order in which they are released.
            const int number = ++started_;
            changed_.notify_all();
            // Waiting gives up the mutex, so several loads can be held here at once. Released
            // numbers stay in the set, so a release that comes before its load has started is not
            // lost.
            changed_.wait(lock, [&] { return released_.contains(number); });
            LoadedChatBackground loaded = load_chat_background_files(path, default_path);
            // The number is stamped into the opacity so that a test can tell which load's result
            // was applied, even when two loads are for the same conversation.
            loaded.conversation.opacity = static_cast<std::uint8_t>(number);
            // Counted before the function returns: a finished load has not necessarily reached the
            // window yet, which is why the tests call run_briefly after finished().
            ++finished_;
            changed_.notify_all();
            return loaded;
        };
    }
    void release(int number) {
        const std::lock_guard lock(mutex_);
        released_.insert(number);
        changed_.notify_all();
    }
    // Blocks the calling thread without running its event loop and gives up with false after five
    // seconds, so a stuck load fails the test instead of hanging it.
    bool finished(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return finished_ >= count; });
    }
    int started() {
        const std::lock_guard lock(mutex_);
        return started_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<int> released_;
    int started_ = 0;
    int finished_ = 0;
};

struct ChatBackgroundWindow : SignInFixture, ::testing::Test {
    ChatBackgroundWindow() {
        open();
        sign_in({kPeer, kGroup});
    }
    ChatBackgroundFeature& feature() { return chat().features().chat_background; }
    // The optional path is dereferenced unchecked, so this may be called only while a path can be
    // formed for that user and conversation.
    std::filesystem::path record_of(const ConversationKey& key, const char* user = kMe) {
        return *chat_background_path(data_dir(), user, key);
    }
    std::filesystem::path default_record(const char* user = kMe) {
        return *default_chat_background_path(data_dir(), user);
    }
    // Opens the conversation and waits until its settings are known.
    void open_loaded(const ConversationKey& key) {
        // For a second conversation the wait means something only if the switch clears the earlier
        // chat_display; otherwise the old value would end it at once. A failed ASSERT here leaves
        // this helper, not the calling test.
        chat().select_conversation(key, false, true);
        ASSERT_TRUE(run_until([&] { return feature().chat_display.has_value(); }));
    }
    std::optional<ChatDisplaySettings> on_disk(const std::filesystem::path& path) {
        return read_chat_background_record(path);
    }
};

TEST_F(ChatBackgroundWindow, LoadsWhatTheFilesHold) {
    const ChatDisplaySettings grey{ColorBackground{0x2B2F3A}, 0, BackgroundFitMode::Fit, 40};
    ASSERT_TRUE(save_chat_background_record(record_of(kPeer), grey));
    // The group's record is invalid: it counts as absent.
    std::filesystem::create_directories(record_of(kGroup).parent_path());
    // The stream creates no folders, hence the create_directories call before it. Binary mode and
    // the explicit length of 12 keep the bytes exactly as written.
    std::ofstream(record_of(kGroup), std::ios::binary)
        << std::string("QVBG\x02\x04\x14\x01none", 12);

    open_loaded(kPeer);
    EXPECT_EQ(feature().chat_display->settings, grey);
    // No defaults file: the account's default is no background.
    ASSERT_TRUE(feature().default_chat_display);
    EXPECT_EQ(feature().default_chat_display->settings, absent_default_chat_display_settings());

    open_loaded(kGroup);
    // Stored settings and those in effect are checked apart: a conversation may merely follow the
    // account's default, which open_effective_settings resolves.
    EXPECT_EQ(feature().chat_display->settings, initial_chat_display_settings());
    EXPECT_EQ(feature().open_effective_settings(),
              (ChatDisplaySettings{NoBackground{}, 1, BackgroundFitMode::Fill, 20}));
}

TEST_F(ChatBackgroundWindow, OnlyTheLastSwitchApplies) {
    LoadGate gate;
    // Installed before the first selection so that all three loads pass through the gate.
    feature().set_load_work(gate.work());
    chat().select_conversation(kPeer, false, true);
    chat().select_conversation(kGroup, false, true);
    // Going back to the first conversation is the hard case: the first load's result carries the
    // right conversation key and can be told from the third only by its opacity, 1 against 3.
    chat().select_conversation(kPeer, false, true);
    ASSERT_TRUE(run_until([&] { return gate.started() == 3; }));

    gate.release(3);
    ASSERT_TRUE(run_until([&] { return feature().chat_display.has_value(); }));
    EXPECT_EQ(feature().chat_display->conversation, kPeer);
    EXPECT_EQ(feature().chat_display->settings.opacity, 3);

    // The older loads end after the newest has been applied. Their results must be ignored, and
    // run_briefly gives a wrongly accepted one time to show.
    gate.release(1);
    gate.release(2);
    ASSERT_TRUE(gate.finished(3));
    run_briefly();
    EXPECT_EQ(feature().chat_display->conversation, kPeer);
    EXPECT_EQ(feature().chat_display->settings.opacity, 3);

    // The displayed conversation loads nothing again.
    chat().select_conversation(kPeer, false, true);
    run_briefly();
    EXPECT_EQ(gate.started(), 3);
    EXPECT_FALSE(feature().load_pending());
}

TEST_F(ChatBackgroundWindow, ASaveDropsThePendingLoad) {
    // Opened with the normal loader first, so that selecting kPeer is a real switch and its load
    // is number 1 of the gate.
    open_loaded(kGroup);
    LoadGate gate;
    feature().set_load_work(gate.work());
    chat().select_conversation(kPeer, false, true);
    ASSERT_TRUE(run_until([&] { return gate.started() == 1; }));
    ASSERT_TRUE(feature().settings_unknown());
    // Saved while the load is still held. If the load's result were applied afterwards, the
    // opacity would be the stamped 1 instead of 20.
    feature().set_chat_background(kMe, kPeer, PresetBackground{});
    gate.release(1);
    ASSERT_TRUE(gate.finished(1));
    run_briefly();
    EXPECT_EQ(feature().chat_display->settings,
              (ChatDisplaySettings{PresetBackground{}, 1, BackgroundFitMode::Fill, 20}));
}

TEST_F(ChatBackgroundWindow, ChangesStartFromTheSettingsInEffect) {
    open_loaded(kPeer);
    // A first choice without any settings: fit 0, opacity 20, avatars shown.
    feature().set_chat_background(kMe, kPeer, ColorBackground{0xE3F0E6});
    EXPECT_EQ(on_disk(record_of(kPeer)),
              (ChatDisplaySettings{ColorBackground{0xE3F0E6}, 1, BackgroundFitMode::Fill, 20}));
    // The length is given because the text contains a zero byte, at which a plain literal would
    // end: 4 + 4 + 7 = 15 bytes.
    EXPECT_EQ(file_bytes(record_of(kPeer)), std::string("QVBG\x02\x00\x14\x01#E3F0E6", 15));

    // A fit change of a conversation that follows a preset default copies the preset.
    feature().default_chat_display =
        AccountDefaultDisplay{kMe, {PresetBackground{}, 1, BackgroundFitMode::Fit, 60}};
    // Following stores a reference to the default, not a copy of its values, as the next check on
    // the record shows.
    feature().follow_default_chat_background(kMe, kPeer);
    EXPECT_TRUE(
        std::holds_alternative<DefaultBackground>(on_disk(record_of(kPeer))->background_choice));
    // The change needs a background of the conversation's own, so the default's preset and opacity
    // 60 are copied into the record and only Fit becomes Tile.
    feature().set_chat_background_fit(kMe, kPeer, BackgroundFitMode::Tile);
    EXPECT_EQ(on_disk(record_of(kPeer)),
              (ChatDisplaySettings{PresetBackground{}, 1, BackgroundFitMode::Tile, 60}));
    feature().set_chat_background_opacity(kMe, kPeer, 90);
    EXPECT_EQ(on_disk(record_of(kPeer))->opacity, 90);

    // Another account's or another conversation's change is dropped.
    const std::string before = file_bytes(record_of(kPeer));
    // The first call has the wrong account, the second a conversation that is not open. Neither
    // may touch the open record or create a new one.
    feature().set_chat_background_opacity(kOther, kPeer, 10);
    feature().set_chat_background_opacity(kMe, kGroup, 10);
    EXPECT_EQ(file_bytes(record_of(kPeer)), before);
    EXPECT_FALSE(std::filesystem::exists(record_of(kGroup)));
    EXPECT_FALSE(std::filesystem::exists(record_of(kPeer, kOther)));
}

TEST_F(ChatBackgroundWindow, TheDefault) {
    open_loaded(kGroup);
    // Following the default with none stored: no background, fit 0, opacity 20.
    feature().save_default_chat_background(kMe, kGroup);
    EXPECT_EQ(on_disk(default_record()), absent_default_chat_display_settings());

    feature().set_chat_background(kMe, kGroup, ColorBackground{0x2B2F3A});
    // Turned off first so that the saved default differs from the conversation: its avatar value
    // must be 1 although the conversation holds 0.
    feature().toggle_message_avatars(kGroup, false);
    feature().save_default_chat_background(kMe, kGroup);
    // The default always shows avatars.
    EXPECT_EQ(on_disk(default_record()),
              (ChatDisplaySettings{ColorBackground{0x2B2F3A}, 1, BackgroundFitMode::Fill, 20}));

    // The avatar switch off and on keeps a conversation following the default.
    feature().follow_default_chat_background(kMe, kGroup);
    feature().toggle_message_avatars(kGroup, false);
    EXPECT_FALSE(feature().shows_group_avatars(kMe, kGroup));
    feature().toggle_message_avatars(kGroup, true);
    EXPECT_TRUE(feature().shows_group_avatars(kMe, kGroup));
    // The record still says "default" while the effective background is the colour saved as the
    // default above, so the switch did not turn the reference into a copy.
    const auto stored = on_disk(record_of(kGroup));
    EXPECT_TRUE(std::holds_alternative<DefaultBackground>(stored->background_choice));
    EXPECT_EQ(stored->show_group_avatars, 1);
    EXPECT_EQ(feature().open_effective_settings().background_choice,
              ChatBackgroundChoice(ColorBackground{0x2B2F3A}));
}

TEST_F(ChatBackgroundWindow, FailedSavesKeepTheSettings) {
    open_loaded(kPeer);
    feature().set_chat_background(kMe, kPeer, ColorBackground{0xE3F0E6});
    // A copy, not a reference, so the later comparisons are against the state before the failed
    // save.
    const auto held = feature().chat_display->settings;
    {
        // Failing at the rename means the new content has already gone to a temporary file, so the
        // test also checks that none is left. The block ends the fault before the next saves.
        const AtomicFileFault fault(AtomicFileStep::Rename);
        feature().set_chat_background(kMe, kPeer, NoBackground{});
    }
    EXPECT_TRUE(chat().session.status_text.starts_with("无法保存聊天显示设置："))
        << chat().session.status_text;
    EXPECT_EQ(feature().chat_display->settings, held);
    EXPECT_EQ(on_disk(record_of(kPeer)), held);
    EXPECT_FALSE(leftover_temporary(record_of(kPeer).parent_path()));

    // Both variables must go, since the data directory falls back to one under HOME when
    // XDG_DATA_HOME is unset. The objects are named so that they last until the end of the test.
    const mirvok::testing::ScopedEnv no_data{"XDG_DATA_HOME", std::nullopt};
    const mirvok::testing::ScopedEnv no_home{"HOME", std::nullopt};
    feature().set_chat_background(kMe, kPeer, NoBackground{});
    EXPECT_EQ(chat().session.status_text, "无法保存聊天显示设置：设置目录不可用");
    // The reason is the same as for the conversation's save, but the text before it differs, so
    // the user can tell which of the two failed.
    feature().save_default_chat_background(kMe, kPeer);
    EXPECT_EQ(chat().session.status_text, "无法保存默认聊天背景：设置目录不可用");
    EXPECT_EQ(feature().chat_display->settings, held);
}

}  // namespace
}  // namespace mirvok::window::test

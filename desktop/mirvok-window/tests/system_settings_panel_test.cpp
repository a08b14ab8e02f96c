// The system settings window's panel offscreen on the fake worker: the sound row and its
// chooser's busy state, the media cache section (its sizes, the clear accepted and refused, the
// requests it holds back until the window closes), the update check accepted and refused, every
// update state's lines and the offer's buttons, the version caption and the download address
// check.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPointer>

#include "conversation_fixture.hpp"
#include "fake_sound_player.hpp"
#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/progress_bar.hpp"
#include "mirvok-components/switch.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-window/settings/media_cache_clearing.hpp"
#include "mirvok-window/settings/system_settings_panel.hpp"
#include "mirvok-window/test_status.hpp"
#include "mirvok/json_text.hpp"
#include "testing/encoded_images.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::window::test {
namespace {

using components::Button;
using WR = core::WorkerRequest;

// Opens the system settings window over a conversation. The window is held by a QPointer, which
// turns null once the widget is destroyed; tests that close it wait for that.
struct PanelFixture : ConversationFixture {
    mirvok::testing::TempDir sound_dir;
    PlayerLog log;
    QPointer<QWidget> window;

    PanelFixture() {
        // Replaced before the window opens, so the first drawing already reads the temporary
        // directory, where no custom sound is saved, and plays through the fake.
        chat.features().incoming_alert.sound =
            MessageSound::load(sound_dir.path(), std::make_unique<FakeSoundPlayer>(log));
        UtilityWindowsFeature& utility = chat.features().utility_windows;
        const UtilityWindowKind kind = utility_kind(UtilityKind::SystemSettings);
        utility.open_utility_window(kind);
        // The window appears in a later turn of the event loop, not in the call that asks for it.
        run_until([&] { return utility.utility_window(kind) != nullptr; });
        window = utility.utility_window(kind);
        // Drops the requests made while opening, so the tests count from zero.
        f.worker().clear();
    }
    AccountPanes& panes() { return chat.features().account.panes; }
    // The main window's next sync, which draws the panel again.
    void sync() {
        chat.request_render();
        run_briefly();
    }
    template <class W = QWidget>
    W* find(const char* id) const {
        // Null once the window is gone, so lookups after a close are harmless. The id is the
        // widget's object name, and hidden widgets are found too.
        return window ? window->findChild<W*>(QString::fromLatin1(id)) : nullptr;
    }
    bool shown(const char* id) const {
        QWidget* widget = find(id);
        // isVisibleTo asks about the widget and its parents below the window, so a control inside
        // a hidden section counts as not shown. A missing widget gives false as well.
        return widget != nullptr && widget->isVisibleTo(window);
    }
    // The muted and body lines of the panel now shown.
    std::vector<std::string> lines() const {
        std::vector<std::string> shown_lines;
        // No moc: every widget passes findChildren's cast, so the type is told by dynamic_cast.
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            auto* line = dynamic_cast<components::TextBlock*>(widget);
            if (line != nullptr && line->isVisibleTo(window) && !line->text().isEmpty()) {
                // Lines keep the order in which findChildren returns the widgets;
                // EveryUpdateStateDrawn compares them in that order.
                shown_lines.push_back(line->text().toStdString());
            }
        }
        return shown_lines;
    }
    bool has_line(const std::string& text) const {
        const std::vector<std::string> all = lines();
        // Compares whole lines, so part of a line is no match.
        return std::ranges::find(all, text) != all.end();
    }
};

TEST(SystemSettingsPanel, ItsBodyAndTheVersion) {
    PanelFixture x;
    // The constructor does not check whether its wait succeeded, so this does, before anything
    // reads the window.
    ASSERT_TRUE(x.window);
    EXPECT_NE(x.find("system-settings-body"), nullptr);
    EXPECT_EQ(version_caption(), "版本 2.0.0");
    for (const char* id : {"change-appearance", "change-message-sound", "preview-message-sound",
                           "choose-message-sound", "system-endpoint", "refresh-system-lines",
                           "check-desktop-update", "quit-desktop"}) {
        EXPECT_TRUE(x.shown(id)) << id;
    }
    auto* night = x.find<components::Switch>("change-appearance");
    EXPECT_EQ(night->toolTip(), "夜间模式");
    // Compared with the theme in force rather than a fixed value, so the test holds in light and
    // dark alike.
    EXPECT_EQ(night->on(), components::current_theme().dark());
}

TEST(SystemSettingsPanel, SoundRowAndItsChooser) {
    PanelFixture x;
    auto* name = x.find<components::ElidedLabel>("message-sound-name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "默认提示音");
    EXPECT_FALSE(x.shown("reset-message-sound")) << "no custom sound, nothing to reset";

    MessageSound& sound = x.chat.features().incoming_alert.sound;
    const std::filesystem::path chime = x.sound_dir.path() / "叮咚.wav";
    // The test creates no file at this path; saving the choice is enough for the row to show its
    // file name without the directory.
    sound.save(true, chime);
    x.sync();
    EXPECT_EQ(name->text(), "叮咚.wav");
    ASSERT_TRUE(x.shown("reset-message-sound"));

    // Set by hand in place of an open file chooser. The buttons change at the next sync, not at
    // the assignment.
    sound.choosing = true;
    x.sync();
    auto* choose = x.find<Button>("choose-message-sound");
    auto* reset = x.find<Button>("reset-message-sound");
    EXPECT_FALSE(choose->isEnabled());
    EXPECT_TRUE(choose->loading());
    EXPECT_FALSE(reset->isEnabled());
    // Qt's click() does nothing on a disabled button, so the custom sound must survive.
    reset->click();
    EXPECT_EQ(sound.custom(), chime) << "a disabled reset ignores the click";

    sound.choosing = false;
    x.sync();
    // The sync before this has enabled the button again, so the same click now removes the custom
    // sound.
    reset->click();
    x.sync();
    EXPECT_FALSE(sound.custom());
    EXPECT_EQ(name->text(), "默认提示音");

    // The switch saves the other value and keeps the sound.
    x.find<components::Switch>("change-message-sound")->click();
    x.sync();
    EXPECT_FALSE(sound.enabled());
    EXPECT_FALSE(x.find<components::Switch>("change-message-sound")->on());
}

TEST(SystemSettingsPanel, MediaSizeTexts) {
    // The unit is chosen before rounding: 1,048,575 bytes are still below a megabyte, and 1023.999
    // KB rounds to 1024.0 KB. Megabytes are the largest unit, so 3 GiB is written as 3072.0 MB.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1'048'575, "1024.0 KB"},
        {1'048'576, "1.0 MB"},
        {5'767'168, "5.5 MB"},
        {3ull << 30, "3072.0 MB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(media_size_text(bytes), text) << bytes;
    }
}

// The panel over a conversation whose video card is painted, so a media scan asks for it.
struct CacheFixture : PanelFixture {
    // These references are bound after the PanelFixture base is built, when chat and its features
    // already exist.
    MediaFeature& media = chat.features().media;
    AvatarFetching& avatars = chat.features().avatar_fetching;
    MediaCacheClearing& clearing = chat.features().media_cache_clearing;

    CacheFixture() {
        ChatMessage video = numbered(kPeer, kOther, 6);
        // The message is made into a video without text, whose attachment name is what a fetch can
        // ask for.
        video.content_type = 5;
        video.text.clear();
        video.attachment = "v.mp4";
        chat.session.stored_messages[kPeer] = {video};
        ChatTimeline& list = chat.features().timeline.timeline;
        list.reset(2);
        list.set_viewport(300, 40);
        // The bounds are recorded by hand in place of a paint. They fill the 300 by 40 viewport
        // exactly, so the scan takes the row as visible.
        list.record_bounds(1, RowBounds{0, 0, 300, 40});
        // Its first scan asks for the video and keeps the rows it saw past the renders.
        media.request_visible_media();
        // Checks the setup itself: without this one request, the later counts of zero would prove
        // nothing.
        EXPECT_EQ(asked(K::FetchMedia), 1);
        f.worker().clear();
    }
    std::string size_line() const {
        auto* line = find<components::TextBlock>("media-cache-size");
        return line ? line->text().toStdString() : "<none>";
    }
    std::string status_line() const {
        auto* line = find<components::TextBlock>("media-cache-status");
        // A hidden line and a missing one both read as empty, so an empty result means that
        // nothing is shown.
        return line && line->isVisibleTo(window) ? line->text().toStdString() : "";
    }
    // Counts accepted requests; one the worker refuses is absent and counts as 0.
    long asked(K kind) { return std::ranges::count(f.worker().accepted_kinds(), kind); }
    // Something in every cache the section counts and the clear empties.
    void fill() {
        // The clip is 1536 bytes and the picture below 16 * 16 * 4 = 1024, together 2560 bytes,
        // shown as 2.5 KB.
        media.cache.remember_voice_clip("voice", std::make_shared<const Bytes>(1536, 1), {});
        QImage picture(16, 16, QImage::Format_ARGB32);  // 1024 bytes
        picture.fill(Qt::red);
        avatars.cache[kPeer] = AvatarEntry{"1", picture, {}};
        // The group goes into the queue and into each set of avatar bookkeeping, so that
        // expect_emptied does not pass on containers that were empty all along.
        avatars.fetch_queue.push_back(kGroup);
        avatars.batch_requested.insert(kGroup);
        avatars.seen_since_switch.insert(kGroup);
        avatars.refresh_needed.insert(kGroup);
        avatars.wanted_versions[kGroup] = 3;
        avatars.stale.insert(kGroup);
    }
    void expect_emptied() const {
        // The byte total and the lookup are checked separately: a total reset to zero must not
        // leave the clip behind.
        EXPECT_EQ(media.cache.memory_bytes(), 0u);
        EXPECT_EQ(media.cache.voice_clip("voice"), nullptr);
        EXPECT_TRUE(avatars.cache.empty());
        EXPECT_TRUE(avatars.fetch_queue.empty() && avatars.batch_requested.empty() &&
                    avatars.seen_since_switch.empty() && avatars.refresh_needed.empty() &&
                    avatars.wanted_versions.empty() && avatars.stale.empty());
        EXPECT_EQ(clearing.held_bytes(), 0u);
    }
};

TEST(SystemSettingsPanel, TheCacheLineCountsWhatTheWindowHolds) {
    CacheFixture x;
    EXPECT_EQ(x.size_line(), "内存中的媒体数据 · 0 B");
    // The status line belongs to a clear, so it stays hidden until one has been started.
    EXPECT_EQ(x.status_line(), "") << "nothing shown while no clear ran";
    x.fill();
    x.sync();
    EXPECT_EQ(x.clearing.held_bytes(), 1536u + 1024u);
    EXPECT_EQ(x.size_line(), "内存中的媒体数据 · 2.5 KB");
    // A decoded picture in the media cache's entries counts too.
    const QByteArray png =
        mirvok::testing::encode_image(mirvok::testing::filled(8, 8, Qt::blue), "png");
    const Bytes png_bytes(png.begin(), png.end());
    const EncodedImageRef picture = decode_image_limited(png_bytes, 64, false);
    ASSERT_TRUE(picture);
    x.media.cache.insert("p.png", media_states::Preview{picture});
    // Read right after the insert without a sync, so the total has to come from the caches
    // themselves and not from the last drawing. The picture adds the size of its own encoded
    // bytes.
    EXPECT_EQ(x.clearing.held_bytes(),
              1536u + 1024u + static_cast<std::uint64_t>(picture->bytes().size()));
}

TEST(SystemSettingsPanel, AClearEmptiesTheCachesAcceptedOrRefused) {
    // A new fixture for each pass, because a clear leaves the caches empty and the requests held.
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "accepted");
        CacheFixture x;
        if (refused) {
            x.refuse({K::ClearMediaCache});
        }
        x.fill();
        FilePreview image;
        image.media_key = "p.png";
        image.content_type = 2;
        x.media.file_preview = image;
        // A starting text that both outcomes must change: an accepted clear empties it, a refused
        // one writes the busy message.
        x.chat.session.status_text = "before";
        x.sync();
        auto* clear = x.find<Button>("clear-media-cache");
        ASSERT_NE(clear, nullptr);
        clear->click();
        x.sync();
        // Checked in both passes: the memory caches are emptied even when the worker refuses the
        // request for the full images.
        x.expect_emptied();
        EXPECT_FALSE(x.media.file_preview) << "an image preview closes";
        // Held after a refusal too. Fetching again while the window is open would refill the
        // caches just emptied.
        EXPECT_TRUE(x.clearing.refresh_held());
        EXPECT_EQ(x.size_line(), "内存中的媒体数据 · 0 B");
        EXPECT_EQ(x.asked(K::ClearMediaCache), refused ? 0 : 1);
        if (refused) {
            EXPECT_EQ(x.chat.session.status_text, "后台任务繁忙，请稍后重试");
            EXPECT_EQ(x.status_line(), "原图缓存清理失败：请求队列繁忙，请重试");
            // A refusal ends the attempt, so the button can be used again and image cards are not
            // left blocked.
            EXPECT_TRUE(clear->isEnabled());
            EXPECT_FALSE(x.media.clearing_full_images);
        } else {
            EXPECT_EQ(x.chat.session.status_text, "");
            EXPECT_EQ(x.status_line(), "正在清理原图缓存…");
            EXPECT_FALSE(clear->isEnabled()) << "no second clear while one runs";
            EXPECT_TRUE(x.media.clearing_full_images) << "image cards take no clicks";
            clear->click();
            EXPECT_EQ(x.asked(K::ClearMediaCache), 1);
        }
    }
}

TEST(SystemSettingsPanel, AClearThatEndsWhileTheWindowIsOpenFetchesOnlyOnceItCloses) {
    CacheFixture x;
    x.find<Button>("clear-media-cache")->click();
    x.sync();
    // Forgets the clear request itself, so the count of clears at the end covers what happens
    // after the answer.
    x.f.worker().clear();
    // An empty value means success; a text is the failure's reason.
    x.f.apply(std::make_unique<core::WorkerEvent::MediaCacheCleared>(std::nullopt));
    x.sync();
    EXPECT_EQ(x.status_line(), "原图缓存已清理");
    EXPECT_TRUE(x.find<Button>("clear-media-cache")->isEnabled());
    EXPECT_FALSE(x.media.clearing_full_images);
    // Even a direct scan of the visible rows must send nothing while requests are held.
    x.media.request_visible_media();
    x.sync();
    EXPECT_EQ(x.asked(K::FetchMedia), 0) << "held while the window stays open";
    EXPECT_TRUE(x.clearing.refresh_held());

    x.window->close();
    // The close takes effect over later turns of the event loop, so the test waits for the widget
    // to be destroyed before it looks at the hold.
    ASSERT_TRUE(run_until([&] { return !x.window; }));
    EXPECT_FALSE(x.clearing.refresh_held());
    EXPECT_EQ(x.asked(K::FetchMedia), 1) << "the visible video is asked for again";
    EXPECT_EQ(x.asked(K::ClearMediaCache), 0);
}

TEST(SystemSettingsPanel, AnAnswerWithTheWindowClosedResumesAtOnceAFailureShowsItsText) {
    CacheFixture x;
    x.find<Button>("clear-media-cache")->click();
    x.window->close();
    ASSERT_TRUE(run_until([&] { return !x.window; }));
    // The hold ends when the window is closed and the clear is answered, in either order. Here the
    // close comes first, so the answer below releases it.
    EXPECT_TRUE(x.clearing.refresh_held()) << "still clearing: nothing resumes at the close";
    EXPECT_EQ(x.asked(K::FetchMedia), 0);
    x.f.apply(std::make_unique<core::WorkerEvent::MediaCacheCleared>("原图缓存不可用"));
    EXPECT_EQ(x.clearing.status().phase, MediaCacheClearPhase::Failed);
    EXPECT_EQ(media_cache_status_text(x.clearing.status()), "原图缓存清理失败：原图缓存不可用");
    // A failed clear releases the hold just as a successful one does; otherwise the visible video
    // would stay unfetched.
    EXPECT_FALSE(x.clearing.refresh_held());
    EXPECT_EQ(x.asked(K::FetchMedia), 1);
    // A reconnect afterwards asks the worker for no clear of its own.
    x.f.apply(std::make_unique<core::WorkerEvent::ConnectionState>(3));
    // The worker's log was not cleared in this test, so the 1 is the button's own request and the
    // reconnect added none.
    EXPECT_EQ(x.asked(K::ClearMediaCache), 1);
}

TEST(SystemSettingsPanel, UpdateCheckAcceptedAndRefused) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "accepted");
        PanelFixture x;
        if (refused) {
            x.refuse({K::CheckForUpdate});
        }
        // Seeded to show that the check reports in the panel alone, while a media cache clear
        // writes to this line too.
        x.chat.session.status_text = "the status line";
        auto* check = x.find<Button>("check-desktop-update");
        ASSERT_NE(check, nullptr);
        check->click();
        x.sync();
        EXPECT_EQ(x.chat.session.status_text, "the status line") << "the status is not touched";
        EXPECT_EQ(std::ranges::count(x.f.worker().accepted_kinds(), K::CheckForUpdate),
                  refused ? 0 : 1);
        if (refused) {
            // A refused request ends as a failed check with its reason in the panel, and the
            // button stays usable for another try.
            EXPECT_EQ(x.panes().update, DesktopUpdateState::CheckFailed);
            EXPECT_TRUE(x.has_line("检查更新失败：后台任务繁忙，请稍后重试"));
            EXPECT_TRUE(check->isEnabled());
        } else {
            EXPECT_EQ(x.panes().update, DesktopUpdateState::Checking);
            EXPECT_TRUE(x.has_line("正在检查更新…"));
            EXPECT_FALSE(check->isEnabled()) << "no second check while one runs";
            check->click();
            EXPECT_EQ(std::ranges::count(x.f.worker().accepted_kinds(), K::CheckForUpdate), 1);
        }
    }
}

// "立即更新" hands a copy of the offer to the window's download; an offer the address check
// refuses (no update service in this program's settings) shows "打开下载地址" instead.
TEST(SystemSettingsPanel, TheInstallButtonStartsTheDownloadOfTheOffer) {
    PanelFixture x;
    core::UpdateInfo offer;
    offer.app_version = "2.1.0";
    offer.download_url = "https://updates.example/mirvok.exe";
    std::vector<core::UpdateInfo> started;
    // Stands in for the real download: it records the offer and reports a successful start, which
    // is what lets the state move to Downloading.
    x.chat.update_download_seams.start = [&](core::UpdateInfo given, core::UpdateDownloadSink) {
        started.push_back(std::move(given));
        return expected<void, std::string>{};
    };
    x.panes().update = DesktopUpdateState::Available;
    x.panes().update_info = offer;
    x.sync();
    EXPECT_TRUE(x.shown("desktop-update-download"));
    EXPECT_FALSE(x.shown("desktop-update-install"));
    auto* install = x.find<QAbstractButton>("desktop-update-install");
    ASSERT_NE(install, nullptr);
    // The button is hidden here, but click() needs it enabled, not visible, so the handler still
    // runs.
    install->click();
    // Stops the test before front() would read an empty vector.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started.front(), offer);
    EXPECT_EQ(x.panes().update, DesktopUpdateState::Downloading);
}

// The test status stream's rectangle of a control shown by the sync that writes the line is where
// the laid-out window draws it, not where an earlier layout (or none) left it: a click of a screen
// test at the stale place missed the button.
TEST(SystemSettingsPanel, TheStatusLineGivesTheOfferButtonWhereItIsDrawn) {
    PanelFixture x;
    // Real visibility is needed here, since the test compares positions on the screen.
    ASSERT_TRUE(x.window && x.window->isVisible());
    x.panes().update = DesktopUpdateState::Available;
    x.panes().update_info = core::UpdateInfo{.app_version = "2.1.0",
                                             .download_url = "https://updates.example/m.exe",
                                             .update_desc = "修复若干问题"};
    // The main window's sync: the panel shows the offer, and the line is written at once.
    x.chat.features().utility_windows.sync_windows();
    const auto line = parse_json_str(test_status_line(x.chat));
    ASSERT_TRUE(line);
    run_briefly();  // whatever layout was left runs now
    auto* button = x.find("desktop-update-download");
    ASSERT_TRUE(button && button->isVisible());
    const QPoint at = button->mapToGlobal(QPoint(0, 0));
    // Four numbers in the order x, y, width and height, with the corner in screen coordinates as
    // the status line gives it.
    const JsonValue drawn = JsonValue::array({at.x(), at.y(), button->width(), button->height()});
    const JsonValue& window = (*line)["utility"]["windows"].at(0);
    EXPECT_EQ(window["controls"]["desktop-update-download"], drawn) << window.dump();
    const QPoint corner = x.window->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(window["rect"],
              JsonValue::array({corner.x(), corner.y(), x.window->width(), x.window->height()}));
}

TEST(SystemSettingsPanel, EveryUpdateStateDrawn) {
    core::UpdateInfo offer;
    offer.app_version = "2.1.0";
    offer.download_url = "https://updates.example/mirvok.exe";
    offer.update_desc = "修复若干问题";
    // Adds the mark for a required update to the line that names the version.
    offer.is_force = true;
    struct Case {
        DesktopUpdateState state;
        std::optional<float> percentage;
        std::vector<std::string> lines;  // besides the panel's fixed ones
        bool offer;
        bool progress;
        bool check_enabled;
    };
    // The percentage decides how a download is drawn: with 42.5 the bar shows that value, without
    // one it has no known end. A failed install lists its error first and then the offer again, so
    // the user can retry.
    const Case cases[] = {
        {DesktopUpdateState::Idle, {}, {}, false, false, true},
        {DesktopUpdateState::UpToDate, {}, {"已是最新版本"}, false, false, true},
        {DesktopUpdateState::Available,
         {},
         {"发现新版本 2.1.0 · 必需更新", "修复若干问题"},
         true,
         false,
         true},
        {DesktopUpdateState::CheckFailed, {}, {"检查更新失败：网络错误"}, false, false, true},
        {DesktopUpdateState::Downloading, 42.5F, {"正在下载 · 1.0 / 2.0 MB"}, false, true, false},
        {DesktopUpdateState::Downloading, std::nullopt, {"正在校验安装包…"}, false, true, false},
        {DesktopUpdateState::InstallFailed,
         {},
         {"更新失败：网络错误", "发现新版本 2.1.0 · 必需更新", "修复若干问题"},
         true,
         false,
         true},
    };
    // One panel goes through the states in turn, so a line or button left over from the state
    // before shows up as a mismatch.
    PanelFixture x;
    // Taken before any update state is set, so subtracting these lines leaves what a state adds.
    const std::vector<std::string> fixed = x.lines();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        AccountPanes& panes = x.panes();
        panes.update = c.state;
        // The offer and the error are filled in for all states, including those that show neither.
        // The panel has to choose by the state, not by which fields hold text.
        panes.update_info = offer;
        panes.update_error = "网络错误";
        panes.download_text = c.percentage ? "正在下载 · 1.0 / 2.0 MB" : "正在校验安装包…";
        panes.download_percentage = c.percentage;
        x.sync();
        std::vector<std::string> added;
        for (const std::string& line : x.lines()) {
            if (std::ranges::find(fixed, line) == fixed.end()) {
                added.push_back(line);
            }
        }
        // Compares the order as well as the texts, and an extra line fails the case.
        EXPECT_EQ(added, c.lines);
        EXPECT_EQ(x.shown("desktop-update-download"), c.offer);
        EXPECT_EQ(x.shown("desktop-update-progress"), c.progress);
        EXPECT_EQ(x.find<Button>("check-desktop-update")->isEnabled(), c.check_enabled);
        if (c.progress) {
            auto* bar = x.find<components::ProgressBar>("desktop-update-progress");
            EXPECT_EQ(bar->indeterminate(), !c.percentage);
            // Without a percentage the bar's value must be back at 0 and not keep the 42.5 of the
            // case before.
            EXPECT_FLOAT_EQ(bar->value(), c.percentage.value_or(0));
            EXPECT_EQ(bar->accessibleName(), "更新进度");
        }
    }
}

TEST(SystemSettingsPanel, DownloadAddressOpensOnlyOverHttpsWithAHost) {
    struct Case {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {"https://updates.example/mirvok.exe", true},
        {"http://updates.example/mirvok.exe", false},
        {"https:///mirvok.exe", false},
        {"file:///tmp/mirvok.exe", false},
        {"", false},
        {"not a url", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(update_page_openable(c.url), c.opens) << c.url;
    }
}

}  // namespace
}  // namespace mirvok::window::test

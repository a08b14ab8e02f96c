// The system settings window's panel offscreen on the fake worker: the sound row and its
// chooser's busy state, the update check accepted and refused, every update state's lines and
// the offer's buttons, the version caption and the download address check.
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
#include "mirvok-window/settings/system_settings_panel.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::window::test {
namespace {

using components::Button;

struct PanelFixture : ConversationFixture {
    mirvok::testing::TempDir sound_dir;
    PlayerLog log;
    QPointer<QWidget> window;

    PanelFixture() {
        chat.features().incoming_alert.sound =
            MessageSound::load(sound_dir.path(), std::make_unique<FakeSoundPlayer>(log));
        UtilityWindowsFeature& utility = chat.features().utility_windows;
        const UtilityWindowKind kind = utility_kind(UtilityKind::SystemSettings);
        utility.open_utility_window(kind);
        run_until([&] { return utility.utility_window(kind) != nullptr; });
        window = utility.utility_window(kind);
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
        return window ? window->findChild<W*>(QString::fromLatin1(id)) : nullptr;
    }
    bool shown(const char* id) const {
        QWidget* widget = find(id);
        return widget != nullptr && widget->isVisibleTo(window);
    }
    // The muted and body lines of the panel now shown.
    std::vector<std::string> lines() const {
        std::vector<std::string> shown_lines;
        // No moc: every widget passes findChildren's cast, so the type is told by dynamic_cast.
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            auto* line = dynamic_cast<components::TextBlock*>(widget);
            if (line != nullptr && line->isVisibleTo(window) && !line->text().isEmpty()) {
                shown_lines.push_back(line->text().toStdString());
            }
        }
        return shown_lines;
    }
    bool has_line(const std::string& text) const {
        const std::vector<std::string> all = lines();
        return std::ranges::find(all, text) != all.end();
    }
};

TEST(SystemSettingsPanel, ItsBodyAndTheVersion) {
    PanelFixture x;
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
    sound.save(true, chime);
    x.sync();
    EXPECT_EQ(name->text(), "叮咚.wav");
    ASSERT_TRUE(x.shown("reset-message-sound"));

    sound.choosing = true;
    x.sync();
    auto* choose = x.find<Button>("choose-message-sound");
    auto* reset = x.find<Button>("reset-message-sound");
    EXPECT_FALSE(choose->isEnabled());
    EXPECT_TRUE(choose->loading());
    EXPECT_FALSE(reset->isEnabled());
    reset->click();
    EXPECT_EQ(sound.custom(), chime) << "a disabled reset ignores the click";

    sound.choosing = false;
    x.sync();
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

TEST(SystemSettingsPanel, UpdateCheckAcceptedAndRefused) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "accepted");
        PanelFixture x;
        if (refused) {
            x.refuse({K::CheckForUpdate});
        }
        x.chat.session.status_text = "the status line";
        auto* check = x.find<Button>("check-desktop-update");
        ASSERT_NE(check, nullptr);
        check->click();
        x.sync();
        EXPECT_EQ(x.chat.session.status_text, "the status line") << "the status is not touched";
        EXPECT_EQ(std::ranges::count(x.f.worker().accepted_kinds(), K::CheckForUpdate),
                  refused ? 0 : 1);
        if (refused) {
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
    install->click();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started.front(), offer);
    EXPECT_EQ(x.panes().update, DesktopUpdateState::Downloading);
}

TEST(SystemSettingsPanel, EveryUpdateStateDrawn) {
    core::UpdateInfo offer;
    offer.app_version = "2.1.0";
    offer.download_url = "https://updates.example/mirvok.exe";
    offer.update_desc = "修复若干问题";
    offer.is_force = true;
    struct Case {
        DesktopUpdateState state;
        std::optional<float> percentage;
        std::vector<std::string> lines;  // besides the panel's fixed ones
        bool offer;
        bool progress;
        bool check_enabled;
    };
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
    PanelFixture x;
    const std::vector<std::string> fixed = x.lines();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        AccountPanes& panes = x.panes();
        panes.update = c.state;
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
        EXPECT_EQ(added, c.lines);
        EXPECT_EQ(x.shown("desktop-update-download"), c.offer);
        EXPECT_EQ(x.shown("desktop-update-progress"), c.progress);
        EXPECT_EQ(x.find<Button>("check-desktop-update")->isEnabled(), c.check_enabled);
        if (c.progress) {
            auto* bar = x.find<components::ProgressBar>("desktop-update-progress");
            EXPECT_EQ(bar->indeterminate(), !c.percentage);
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

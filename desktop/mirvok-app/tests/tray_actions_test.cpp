// The notification-area icon on the launched window, offscreen, with the fake worker: what it
// is built with, how it follows the unread total, and what its click and menu do.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QMenu>
#include <QSystemTrayIcon>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "mirvok-app/startup.hpp"
#include "mirvok-app/tray/tray.hpp"
#include "mirvok-window/main_window.hpp"
#include "mirvok-window/window_features.hpp"
#include "testing/build_paths.hpp"
#include "testing/fake_worker.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::app {
namespace {

const ConversationKey kTrayPeer{"tray-peer", kPersonConversation};

// The launch step with a tray whose availability and picture the test chooses.
struct TrayRun {
    explicit TrayRun(bool saved = false, bool available = true,
                     QByteArray png = embedded_tray_icon_png()) {
        if (saved) {
            // Has to exist before the launch below: this file is what makes the run start with a
            // restore pending, which the click tests rely on.
            std::ofstream(dir / "session.dpapi") << "x";
        }
        // The last callback captures this and may run during the constructor. That works because
        // written is initialised before the constructor's body starts, and it means a TrayRun must
        // stay where it was built.
        TraySetup setup{std::move(png), [available] { return available; },
                        [this](std::string_view text) { written += text; }};
        // The lambda holds its own shared pointer to the fake factory, while the test keeps
        // workers to reach the created worker through last().
        shell = on_app_launched(
            *qApp, LaunchContext{}, dir.path(),
            std::make_shared<const window::WorkerFactory>([w = workers] { return (*w)(); }), setup);
        main = dynamic_cast<window::MainWindow*>(shell.window.get());
        // Records the request instead of ending the test process, so a test can read whether a
        // quit was asked for.
        chat().set_quit_action([this] { quit = true; });
    }
    window::ChatWindow& chat() const { return *main->chat(); }
    // Valid only while the shell has a tray; the build-failure cases must not call this or the
    // helpers that go through it.
    Tray& tray() const { return *shell.tray; }
    QString tooltip() const { return tray().icon().toolTip(); }
    QRgb icon_pixel(int x, int y) const {
        return tray().icon().icon().pixmap(32, 32).toImage().pixel(x, y);
    }
    // Leaves a single conversation, so the window's unread total equals the argument. Nothing is
    // notified: the caller has to request a render or open the menu before the tray follows.
    void set_unread(std::uint64_t unread) {
        chat().session.conversation_rows.clear();
        core::ConversationSummary& row = chat().session.conversation_rows.emplace_back();
        row.key = kTrayPeer;
        row.unread = unread;
    }

    testing::TempDir dir;
    std::shared_ptr<testing::FakeWorkerFactory> workers =
        std::make_shared<testing::FakeWorkerFactory>();
    std::string written;
    bool quit = false;
    // Declared after the directory, the workers and the text, so it is destroyed before them and
    // the window does not outlive what its callbacks use.
    LaunchedShell shell;
    // A plain view of the window that shell owns.
    window::MainWindow* main = nullptr;
};

// Queued tray actions and the window's coalesced sync are posted events: run them now.
void run_posted_tray_work() {
    QCoreApplication::sendPostedEvents();
}

TEST(TrayBuild, WrittenFailureLeavesNoIconAndClosingMinimises) {
    const struct {
        const char* name;
        QByteArray png;
        bool available;
        std::string written;
    } cases[] = {
        {"undecodable picture", QByteArray("no png here"), true,
         "Unable to decode the MIRVOK notification area icon\n"},
        {"no notification area", embedded_tray_icon_png(), false,
         "Unable to create the MIRVOK notification area icon: no notification area is "
         "available\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrayRun run(false, c.available, c.png);
        EXPECT_EQ(run.written, c.written);
        EXPECT_EQ(run.shell.tray, nullptr);
        EXPECT_FALSE(run.chat().tray_hook);
        // Signed in, because a signed-out close would quit and the fallback to minimising would
        // not be reached.
        run.chat().session.own_user_id = "me";
        run.main->close();
        EXPECT_TRUE(run.main->isMinimized());
        EXPECT_FALSE(run.quit);
    }
}

TEST(TrayBuild, IconMenuAndHookAtLaunch) {
    TrayRun run;
    EXPECT_EQ(run.written, "");
    ASSERT_NE(run.shell.tray, nullptr);
    EXPECT_EQ(run.tray().parent(), run.main);
    EXPECT_EQ(run.tray().icon().contextMenu(), &run.tray().menu());
    EXPECT_EQ(run.tooltip(), "MIRVOK");
    const QList<QAction*> items = run.tray().menu().actions();
    ASSERT_EQ(items.size(), 3);
    const struct {
        const char* text;
        bool enabled;
    } expected_items[] = {{"打开 MIRVOK", true}, {"查看未读会话", false}, {"退出 MIRVOK", true}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i]->text().toStdString(), expected_items[i].text);
        EXPECT_EQ(items[i]->isEnabled(), expected_items[i].enabled);
        EXPECT_FALSE(items[i]->isSeparator());
    }
    // (25, 25) is the centre of the unread dot on a 32 by 32 picture, so this one pixel tells the
    // two icons apart.
    EXPECT_NE(run.icon_pixel(25, 25), kUnreadDotColour);

    // A picture of the menu as it opens, for the artifacts.
    QMenu& menu = run.tray().menu();
    // The menu is not popped up here, so its style and size are applied by hand before the grab.
    // The size check below holds at a device pixel ratio of 1.
    menu.ensurePolished();
    menu.resize(menu.sizeHint());
    const QImage picture = menu.grab().toImage();
    std::filesystem::create_directories(testing::artifacts_dir());
    const QString menu_picture =
        QString::fromStdString((testing::artifacts_dir() / "tray-menu.png").string());
    EXPECT_TRUE(picture.save(menu_picture));
    EXPECT_EQ(picture.size(), menu.sizeHint());

    ASSERT_TRUE(run.chat().tray_hook);
    // The hook's answer tells the window whether the icon can be relied on; a close hides the
    // window on true and minimises it on false.
    EXPECT_TRUE(run.chat().tray_hook(4));
    EXPECT_EQ(run.tooltip().toStdString(), "MIRVOK \u00B7 4 条未读");
    EXPECT_FALSE(items[1]->isEnabled()) << "the hook sets the tooltip only";
}

TEST(TrayBuild, StartsFromTheUnreadTotalAtBuildTime) {
    TrayRun run;
    run.set_unread(3);
    // The launch built its tray with a total of 0. Building a second one with 3 already present
    // shows that the first state comes from the build itself, with no refresh in between.
    delete run.shell.tray;
    Tray* rebuilt = build_tray(*run.main, TraySetup{embedded_tray_icon_png(), [] { return true; },
                                                    [](std::string_view) {}});
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->icon().toolTip().toStdString(), "MIRVOK \u00B7 3 条未读");
    EXPECT_TRUE(rebuilt->item(1).isEnabled());
    EXPECT_EQ(rebuilt->icon().icon().pixmap(32, 32).toImage().pixel(25, 25), kUnreadDotColour);
    // The build also records the count it displayed, which later refreshes compare against.
    EXPECT_EQ(rebuilt->state().last_tooltip_count, 3u);
}

// Signed in, the close hides to a reachable icon and the process goes on; with the icon gone
// the hook answers false and the close minimises; signed out, the close quits.
TEST(TrayClose, HidesWhileSignedInAndQuitsSignedOut) {
    {
        TrayRun run;
        run.chat().session.own_user_id = "me";
        run.main->close();
        EXPECT_FALSE(run.main->isVisible());
        EXPECT_FALSE(run.main->isMinimized());
        EXPECT_FALSE(run.quit);
        // A quit could have been queued by the close, so the flag is read again once posted events
        // have run.
        run_posted_tray_work();
        EXPECT_FALSE(run.quit);
        EXPECT_EQ(run.workers->last().shutdowns, 0u);
    }
    {
        TrayRun run;
        run.chat().session.own_user_id = "me";
        delete run.shell.tray;
        run.main->close();
        EXPECT_TRUE(run.main->isMinimized());
        EXPECT_FALSE(run.quit);
    }
    {
        TrayRun run;
        run.main->close();
        EXPECT_TRUE(run.quit);
        // Quitting shuts the worker down exactly once; the hidden window in the first block leaves
        // it running.
        EXPECT_EQ(run.workers->last().shutdowns, 1u);
    }
}

TEST(TrayRefresh, FollowsTheWindowsTotalAndTheMenuOpening) {
    TrayRun run;
    run.set_unread(3);
    // This queues the sync and does not run it, so the tray still shows the old total until the
    // posted events are delivered.
    run.chat().request_render();
    run_posted_tray_work();
    EXPECT_EQ(run.tooltip().toStdString(), "MIRVOK \u00B7 3 条未读");
    EXPECT_TRUE(run.tray().item(1).isEnabled());
    EXPECT_EQ(run.icon_pixel(25, 25), kUnreadDotColour);

    run.set_unread(0);
    run.chat().request_render();
    run_posted_tray_work();
    EXPECT_EQ(run.tooltip(), "MIRVOK");
    EXPECT_FALSE(run.tray().item(1).isEnabled());
    EXPECT_NE(run.icon_pixel(25, 25), kUnreadDotColour);

    // No change notification: the menu opening reads the total itself.
    run.set_unread(9);
    // Emitted by hand in place of a real popup. No render was requested after the total became 9,
    // so the new tooltip can come from this signal alone.
    Q_EMIT run.tray().menu().aboutToShow();
    run_posted_tray_work();
    EXPECT_EQ(run.tooltip().toStdString(), "MIRVOK \u00B7 9 条未读");
    EXPECT_TRUE(run.tray().item(1).isEnabled());
}

// Records whether a conversation was open when the window was shown.
class ShownWith final : public QObject {
  public:
    explicit ShownWith(window::ChatWindow& chat) : chat_(chat) {}
    // Empty until the first Show event and fixed from then on, so later shows do not overwrite the
    // answer.
    std::optional<bool> open_when_shown;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !open_when_shown) {
            open_when_shown = chat_.session.open_conversation.has_value();
        }
        // Passes the base class's result on, so the window still receives the event.
        return QObject::eventFilter(watched, event);
    }

  private:
    window::ChatWindow& chat_;
};

// A left click shows the window unless a restore is pending and nobody is signed in yet; the other
// activation reasons do nothing. The first two menu items have to obey the same rule, so each
// left-click case runs them as well.
TEST(TrayActions, ClickAndOpenWaitForTheRestoreUnlessSignedIn) {
    const struct {
        const char* name;
        bool saved;
        bool signed_in;
        QSystemTrayIcon::ActivationReason reason;
        bool shown;
    } cases[] = {
        {"restore pending", true, false, QSystemTrayIcon::Trigger, false},
        {"restore pending, signed in", true, true, QSystemTrayIcon::Trigger, true},
        {"no restore", false, false, QSystemTrayIcon::Trigger, true},
        {"right button", false, false, QSystemTrayIcon::Context, false},
        {"double click", false, false, QSystemTrayIcon::DoubleClick, false},
        {"middle button", false, false, QSystemTrayIcon::MiddleClick, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrayRun run(c.saved);
        // Hidden first, so that a visible window afterwards can come only from the action under
        // test. The same is done before each menu item.
        run.main->hide();
        if (c.signed_in) {
            run.chat().session.own_user_id = "me";
        }
        Q_EMIT run.tray().icon().activated(c.reason);
        run_posted_tray_work();
        EXPECT_EQ(run.main->isVisible(), c.shown);
        if (c.reason == QSystemTrayIcon::Trigger) {
            run.main->hide();
            run.tray().item(0).trigger();
            run_posted_tray_work();
            EXPECT_EQ(run.main->isVisible(), c.shown) << "打开 MIRVOK";
            run.main->hide();
            // The unread item is enabled only while something is unread, so a total is set and
            // synced before it is triggered.
            run.set_unread(2);
            run.chat().request_render();
            run_posted_tray_work();
            ASSERT_TRUE(run.tray().item(1).isEnabled());
            run.tray().item(1).trigger();
            run_posted_tray_work();
            EXPECT_EQ(run.main->isVisible(), c.shown) << "查看未读会话";
            // With the restore still pending, the item must not open a conversation behind the
            // hidden window either.
            EXPECT_EQ(run.chat().session.open_conversation.has_value(), c.shown);
        }
    }
}

TEST(TrayActions, ShowUnreadRaisesTheWindowThenOpensTheFirstUnread) {
    TrayRun run;
    run.main->hide();
    run.set_unread(2);
    run.chat().request_render();
    run_posted_tray_work();
    ASSERT_TRUE(run.tray().item(1).isEnabled());
    // Needed because the end state alone cannot show the order: the window is visible and the
    // conversation open whichever came first.
    ShownWith shown(run.chat());
    run.main->installEventFilter(&shown);
    run.tray().item(1).trigger();
    run_posted_tray_work();
    run.main->removeEventFilter(&shown);
    EXPECT_TRUE(run.main->isVisible());
    // False means that a Show event arrived while no conversation was open. An empty optional
    // would mean that the window was not shown at all.
    EXPECT_EQ(shown.open_when_shown, std::optional<bool>(false));
    EXPECT_EQ(run.chat().session.open_conversation, kTrayPeer);
}

TEST(TrayActions, QuitSavesDraftsOrStaysAndComesForward) {
    const struct {
        const char* name;
        std::optional<std::string> save_error;
        bool quit;
    } cases[] = {
        {"drafts saved", std::nullopt, true},
        {"drafts not saved", "disk full", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrayRun run;
        // Scripted after the launch, because last() is the worker that the launch created.
        run.workers->last().script.save_drafts_error = c.save_error;
        run.chat().session.own_user_id = "me";
        run.main->close();
        // Quitting therefore starts from a hidden window, and a failed save has to bring it back
        // to make its message visible.
        ASSERT_FALSE(run.main->isVisible());
        run.tray().item(2).trigger();
        run_posted_tray_work();
        EXPECT_EQ(run.quit, c.quit);
        // One save is attempted in both cases, and the failed one is counted too. The worker is
        // shut down only after a successful save, so a failure leaves the application usable.
        EXPECT_EQ(run.workers->last().saved_drafts.size(), 1u);
        EXPECT_EQ(run.workers->last().shutdowns, c.quit ? 1u : 0u);
        EXPECT_EQ(run.main->isVisible(), !c.quit);
        if (!c.quit) {
            EXPECT_EQ(run.chat().session.status_text, "未能保存草稿，应用仍在运行：disk full");
        }
    }
}

}  // namespace
}  // namespace mirvok::app

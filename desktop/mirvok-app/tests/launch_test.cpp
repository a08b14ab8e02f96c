/*
 * Starts the shell in-process through the launch step, on a fake worker and a temporary data
 * directory, and checks the window, theme, wake-up and signal behaviour that follow. What a launch
 * does is steered by files written into the directory beforehand: session.dpapi leaves the window
 * hidden with a restore pending, appearance.txt picks the theme. The returned shell holds the
 * window and its relaunch target, so a test keeps it alive while it looks at either. The launches
 * share one QApplication, which has to exist before the tests run.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <chrono>
#include <fstream>

#include "mirvok-app/relaunch_wake.hpp"
#include "mirvok-app/startup.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-window/main_window.hpp"
#include "mirvok-window/window_features.hpp"
#include "testing/fake_worker.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;

// The launch step on a fake worker; `workers` counts the factory's calls.
LaunchedShell launch(const std::optional<fs::path>& data_directory,
                     std::shared_ptr<testing::FakeWorkerFactory> workers =
                         std::make_shared<testing::FakeWorkerFactory>()) {
    // The lambda keeps its own reference to the factory, so the counts a test reads through
    // `workers` come from the same object the window calls.
    return on_app_launched(
        *qApp, LaunchContext{}, data_directory,
        std::make_shared<const window::WorkerFactory>([workers] { return (*workers)(); }));
}

TEST(Launch, WindowShownCentredWithoutSavedRecord) {
    testing::TempDir dir;
    auto shell = launch(dir.path());
    ASSERT_TRUE(shell.window);
    QWidget& window = *shell.window;
    EXPECT_EQ(window.objectName(), "main-window");
    EXPECT_EQ(window.windowTitle(), "MIRVOK");
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(384, 450));
    EXPECT_EQ(window.minimumSize(), QSize(360, 420));
    // The centre is that of the available area, which leaves out space reserved for panels, not
    // that of the full screen.
    EXPECT_EQ(window.geometry().center(),
              QGuiApplication::primaryScreen()->availableGeometry().center());
}

TEST(Launch, WindowHoldsItsRecordOnOneWorker) {
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved);
        testing::TempDir dir;
        if (saved) {
            // One byte that is no real record is enough: the pending flag is expected to follow
            // from the file being there.
            std::ofstream(dir / "session.dpapi") << "x";
        }
        auto workers = std::make_shared<testing::FakeWorkerFactory>();
        auto shell = launch(dir.path(), workers);
        auto* main = dynamic_cast<window::MainWindow*>(shell.window.get());
        ASSERT_NE(main, nullptr);
        ASSERT_NE(main->chat(), nullptr);
        EXPECT_EQ(main->chat()->session_restore_pending, saved);
        EXPECT_EQ(workers->calls(), 1u);
        // The list is compared whole, so a restore request sent this early would fail the saved
        // case as well.
        EXPECT_EQ(workers->last().kinds(),
                  std::vector<core::WorkerRequestKind>{core::WorkerRequestKind::ProbeLines});
    }
}

TEST(Launch, StoredAppearanceIsAppliedBeforeTheWindowOpens) {
    testing::TempDir dir;
    std::ofstream(dir / "appearance.txt") << "dark\n";
    auto shell = launch(dir.path());
    EXPECT_TRUE(components::current_theme().dark());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next launch reads it. One file ends in a newline and the other does not; both forms have to
    // be understood.
    std::ofstream(dir / "appearance.txt", std::ios::trunc) << "light";
    // The second launch completes before the assignment drops the first shell, so two shells exist
    // for a moment.
    shell = launch(dir.path());
    EXPECT_FALSE(components::current_theme().dark());
}

TEST(Launch, WindowHiddenWhileSavedRecordExists) {
    testing::TempDir dir;
    std::ofstream(dir / "session.dpapi") << "x";
    auto shell = launch(dir.path());
    EXPECT_FALSE(shell.window->isVisible());
    // A relaunch while the restore is pending leaves the window hidden.
    wake_main_window(shell.target.get());
    EXPECT_FALSE(shell.window->isVisible());
}

TEST(Launch, WakeBringsFrameForward) {
    // A QWidget stays hidden until it is shown, so visibility afterwards can come from the wake
    // alone.
    QWidget hidden;
    FrameRelaunchTarget hidden_target(&hidden, false);
    wake_main_window(&hidden_target);
    EXPECT_TRUE(hidden.isVisible());

    QWidget minimised;
    minimised.showMinimized();
    ASSERT_TRUE(minimised.isMinimized());
    FrameRelaunchTarget minimised_target(&minimised, false);
    wake_main_window(&minimised_target);
    EXPECT_FALSE(minimised.isMinimized());
    EXPECT_TRUE(minimised.isVisible());

    // The target outlives its widget here. It has to notice the deletion, because a wake through a
    // stale pointer would touch freed memory.
    auto gone = std::make_unique<QWidget>();
    FrameRelaunchTarget gone_target(gone.get(), false);
    gone.reset();
    EXPECT_FALSE(gone_target.exists());
    wake_main_window(&gone_target);  // window not found: dropped
    wake_main_window(nullptr);
}

// A window already signed in comes forward even while the restore flag is still set.
TEST(Launch, SignedInWindowComesForwardDespiteRestoreFlag) {
    // Counts how often the wake reaches the window. Pending and not signed in gives 0, pending but
    // signed in gives 1, neither flag gives 2: a wake is held back just when a restore is pending
    // and nobody is signed in.
    struct Target final : RelaunchTarget {
        bool pending = true;
        bool in = false;
        int fronted = 0;
        bool restore_pending() const override { return pending; }
        bool signed_in() const override { return in; }
        void bring_window_to_front() override { ++fronted; }
    } target;
    wake_main_window(&target);
    EXPECT_EQ(target.fronted, 0);
    target.in = true;
    wake_main_window(&target);
    EXPECT_EQ(target.fronted, 1);
    target.pending = false;
    target.in = false;
    wake_main_window(&target);
    EXPECT_EQ(target.fronted, 2);
}

// SIGTERM and SIGINT quit as the tray's exit does: the typed draft is saved, the worker shut down
// and the application quits; the handlers go with the shell.
TEST(Launch, TermAndInterruptQuitAsTheTrayDoesAndKeepTheTypedDraft) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        testing::TempDir dir;
        auto workers = std::make_shared<testing::FakeWorkerFactory>();
        auto shell = launch(dir.path(), workers);
        auto* main = dynamic_cast<window::MainWindow*>(shell.window.get());
        ASSERT_NE(main, nullptr);
        window::ChatWindow& chat = *main->chat();
        bool quit = false;
        // The replaced quit action merely sets a flag, so the loop below can see the quit and the
        // shared application keeps running for later tests.
        chat.set_quit_action([&] { quit = true; });
        const ConversationKey peer{"peer", kPersonConversation};
        // The draft is filed under the open conversation, the key looked up in saved_drafts below.
        chat.session.open_conversation = peer;
        chat.features().composer.message_input()->setPlainText(QStringLiteral("没写完的话"));

        // Without the shell's handler the default action would end the whole test process here.
        ASSERT_EQ(::raise(signal), 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The quit arrives through the event loop after the signal, so events are pumped in slices
        // of up to 50 ms until the flag is set or ten seconds have passed.
        while (!quit && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        ASSERT_TRUE(quit);
        const testing::FakeWorkerRecord& worker = workers->last();
        ASSERT_EQ(worker.saved_drafts.size(), 1u);
        EXPECT_EQ(worker.saved_drafts[0].at(peer), "没写完的话");
        EXPECT_GE(worker.shutdowns, 1u);
        shell = LaunchedShell{};
        // Passing no new action makes sigaction a plain query of the handler now in place.
        struct sigaction now {};
        ASSERT_EQ(::sigaction(signal, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << "the shell's end restores the handler";
    }
}

}  // namespace
}  // namespace mirvok::app

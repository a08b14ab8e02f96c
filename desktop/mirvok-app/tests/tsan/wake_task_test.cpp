#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include "child.hpp"
#include "mirvok-app/relaunch_wake.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;
constexpr const char* kInstalledName = "MIRVOK.Windows.Relaunch.installed.00c0ffee12345678";

bool spin_until(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// A later start reaches the UI thread through the eventfd and brings the hidden frame forward;
// a signal that came before the task existed waits in the channel for it.
TEST(RelaunchWakeTask, SignalBeforeAndAfterTheLaunchStepShowsTheFrame) {
    mirvok::testing::TempDir dir;
    fs::permissions(dir.path(), fs::perms::owner_all);
    auto outcome = acquire_relaunch_event(dir.path(), kInstalledName);
    ASSERT_TRUE(outcome && std::holds_alternative<RelaunchAcquired>(*outcome));
    auto& first = std::get<RelaunchAcquired>(*outcome);

    ASSERT_EQ(testing::run_child("signal", dir.path(), kInstalledName), 0);
    QWidget frame;
    FrameRelaunchTarget target(&frame, false);
    RelaunchWakeTask task(first.guard->wake_fd(), std::move(first.wakes),
                          [&]() -> RelaunchTarget* { return &target; });
    EXPECT_TRUE(spin_until([&] { return frame.isVisible(); }));

    frame.hide();
    ASSERT_EQ(testing::run_child("signal", dir.path(), kInstalledName), 0);
    EXPECT_TRUE(spin_until([&] { return frame.isVisible(); }));
    first.guard->release();
    QCoreApplication::processEvents();  // the channel's end disables the task quietly
}

}  // namespace
}  // namespace mirvok::app

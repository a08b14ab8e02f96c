// Background window tasks: a result comes back on the UI thread, and one whose owner went while
// the work ran is dropped without its completion running.
#include "mirvok-window/window_tasks.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <future>
#include <memory>

#include "../window_fixture.hpp"

namespace mirvok::window::test {
namespace {

TEST(WindowTasks, CompletionRunsOnTheUiThreadWithTheResult) {
    QObject owner;
    QThread* ran_on = nullptr;
    int result = 0;
    run_window_task(
        owner, [] { return 6 * 7; },
        [&](int value) {
            ran_on = QThread::currentThread();
            result = value;
        });
    ASSERT_TRUE(run_until([&] { return result != 0; }));
    EXPECT_EQ(result, 42);
    EXPECT_EQ(ran_on, QCoreApplication::instance()->thread());
}

TEST(WindowTasks, AnOwnerGoneBeforeTheWorkEndsDropsTheResult) {
    auto owner = std::make_unique<QObject>();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto bytes = std::make_shared<const std::vector<int>>(1000, 1);
    bool completed = false;
    run_window_task(
        *owner,
        [released, bytes] {
            released.wait();
            return bytes->size();
        },
        [&](std::size_t) { completed = true; });
    owner.reset();
    release.set_value();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(completed);
}

}  // namespace
}  // namespace mirvok::window::test

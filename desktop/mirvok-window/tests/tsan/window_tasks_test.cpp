// Background window tasks: a result comes back on the UI thread, one whose owner went while the
// work ran is dropped without its completion running, and on a two-core machine the window's
// pool still runs three waits at once.
#include "mirvok-window/window_tasks.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <future>
#include <memory>

#include "../window_fixture.hpp"
#include "mirvok-window/main_window.hpp"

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

TEST(WindowTasks, AWindowOnATwoCoreMachineRunsThreeWaitsAtOnce) {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int before = pool->maxThreadCount();
    pool->setMaxThreadCount(2);  // what Qt gives a machine of two cores
    {
        MainWindow window;
        QObject owner;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<int> started = 0;
        int ended = 0;
        for (int i = 0; i < 3; ++i) {
            run_window_task(
                owner,
                [released, &started] {
                    ++started;
                    released.wait();
                    return 0;
                },
                [&](int) { ++ended; });
        }
        EXPECT_TRUE(run_until([&] { return started.load() == 3; }))
            << "waits held the pool: " << started.load();
        release.set_value();
        EXPECT_TRUE(run_until([&] { return ended == 3; }));
    }
    pool->waitForDone();
    pool->setMaxThreadCount(before);
}

}  // namespace
}  // namespace mirvok::window::test

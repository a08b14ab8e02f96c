// Background work of the window: `run_window_task` runs `work` on Qt's background executor with
// only the values it captured, and hands its result to `completion` on the UI thread, queued
// through a watcher owned by `owner`. When the owner is gone before the work ends, the result is
// dropped without any effect (the watcher goes with it, and the completion re-checks a weak
// guard). The work must touch no window state; its completion checks its own guards first.
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

namespace mirvok::window {

template <class Work, class Completion>
void run_window_task(QObject& owner, Work work, Completion completion) {
    using Result = std::invoke_result_t<Work&>;
    auto* watcher = new QFutureWatcher<Result>(&owner);
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, watcher,
        [watcher, guard = QPointer<QObject>(&owner), completion = std::move(completion)]() mutable {
            watcher->deleteLater();
            if (!guard) {
                return;
            }
            completion(watcher->future().takeResult());
        });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

}  // namespace mirvok::window

// Background work of the window: `run_window_task` runs `work` on Qt's background executor with
// only the values it captured, and hands its result to `completion` on the UI thread, queued
// through a watcher owned by `owner`. When the owner is gone before the work ends, the result is
// dropped without any effect (the watcher goes with it, and the completion re-checks a weak
// guard). The work must touch no window state; its completion checks its own guards first.
//
// `run_file_choice` is the one task behind every file prompt of the window: it awaits the
// prompt's answer, takes the first path, runs `check` on it on the background executor and hands
// the outcome to `completion` on the UI thread: `ChooserFailed` for a failed prompt,
// `NothingChosen` for a cancelled or empty one, else the check's result. A setting's chooser
// (`start_setting_file_choice`) also keeps one choice at a time with its busy flag, shows its own
// text for a failed prompt and always reaches its receiver, which clears the flag.
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "std_compat/expected.hpp"

class QWidget;

namespace mirvok::window {

// Some of the window's background work waits for one answer (a table page, the crop window's
// result) and holds its pool thread meanwhile. Qt sizes its pool by the cores, so on a machine of
// one or two cores two such waits would hold every other task (a decode, a save, a background's
// load) until they end. The window keeps at least this many threads in the pool; they are made
// only when needed and end when idle.
inline constexpr int kWindowTaskThreads = 8;
void reserve_window_task_threads();

namespace task_detail {

// Qt's pool hands a task to its thread, and the end back, through futex-based locks the race
// detector cannot see, while the code of a task object made here (QtConcurrent's, a capturing
// function's) is instantiated in our library, where the detector looks. So the pool only runs a
// function without state, which takes the next task from a queue under a mutex the detector
// sees, and a task's result comes back under a mutex of its own.
class PoolTask {
  public:
    virtual ~PoolTask() = default;
    virtual void run() = 0;
};

void hand_to_pool(std::shared_ptr<PoolTask> task);

template <class Work>
class TaskBox final : public PoolTask {
  public:
    using Result = std::invoke_result_t<Work&>;

    explicit TaskBox(Work work) : work_(std::move(work)) { ended_.start(); }

    QFuture<void> ended() { return ended_.future(); }

    // On the pool thread: the work's captured values go with it, there, as soon as it ends.
    void run() override {
        Result result = (*work_)();
        work_.reset();
        {
            std::lock_guard lock(mutex_);
            result_.emplace(std::move(result));
        }
        ended_.finish();
    }

    // On the UI thread, once `ended()` has finished.
    Result take_result() {
        std::lock_guard lock(mutex_);
        return std::move(result_).value();
    }

  private:
    std::optional<Work> work_;
    std::mutex mutex_;
    std::optional<Result> result_;
    QPromise<void> ended_;
};

}  // namespace task_detail

template <class Work, class Completion>
void run_window_task(QObject& owner, Work work, Completion completion) {
    auto box = std::make_shared<task_detail::TaskBox<Work>>(std::move(work));
    auto* watcher = new QFutureWatcher<void>(&owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, box, guard = QPointer<QObject>(&owner),
                      completion = std::move(completion)]() mutable {
                         watcher->deleteLater();
                         if (!guard) {
                             return;
                         }
                         completion(box->take_result());
                     });
    watcher->setFuture(box->ended());
    task_detail::hand_to_pool(std::move(box));
}

// The answer of an open-file prompt: a failure, or the chosen paths (none when cancelled).
struct FilePromptFailed {};
using FilePromptAnswer = std::variant<FilePromptFailed, std::vector<std::filesystem::path>>;
using FilePromptReply = std::function<void(FilePromptAnswer)>;
// Opens a prompt for one existing file with the title; the reply comes later on the UI thread,
// exactly once. Tests replace the window's prompt with their own.
using FilePrompt = std::function<void(const QString& title, FilePromptReply reply)>;

// Qt's own file dialog over `parent()`, opened with `open()`: one existing file; closed without
// a choice it answers no paths, deleted unanswered (or without a parent) it answers a failure.
FilePrompt qt_file_prompt(std::function<QWidget*()> parent);

// The answer of a save prompt: a failure, a cancel, or the path of the new file.
struct SavePromptFailed {};
struct SavePromptCancelled {};
using SavePromptAnswer = std::variant<SavePromptFailed, SavePromptCancelled, std::filesystem::path>;
using SavePromptReply = std::function<void(SavePromptAnswer)>;
// Opens a prompt for a new file starting in `folder` (its own choice when empty) with `name`
// suggested; the reply comes later on the UI thread, exactly once. Tests replace it.
using SavePrompt = std::function<void(const std::filesystem::path& folder, const std::string& name,
                                      SavePromptReply reply)>;

// How a save dialog treats the name it is given: by default an existing name is not confirmed
// but answered, so the write refuses it. With `confirm_overwrite` the dialog asks before it
// answers a name that exists; a `default_suffix` is added to a typed name without one before
// that question, so the dialog asks about the name that will be written.
struct SaveDialogRules {
    bool confirm_overwrite = false;
    QString default_suffix;
};

// The same dialog for a new file, by `rules`; the ends answer as above.
SavePrompt qt_save_prompt(std::function<QWidget*()> parent, SaveDialogRules rules = {});

struct ChooserFailed {};
struct NothingChosen {};
template <class Result>
using FileChoice = std::variant<ChooserFailed, NothingChosen, Result>;

template <class Check, class Completion>
void run_file_choice(QObject& owner, const FilePrompt& prompt, const QString& title, Check check,
                     Completion completion) {
    using Result = std::invoke_result_t<Check&, std::filesystem::path>;
    prompt(title, [guard = QPointer<QObject>(&owner), check = std::move(check),
                   completion = std::move(completion)](FilePromptAnswer answer) mutable {
        if (!guard) {
            return;
        }
        if (std::holds_alternative<FilePromptFailed>(answer)) {
            completion(FileChoice<Result>{ChooserFailed{}});
            return;
        }
        auto& paths = std::get<std::vector<std::filesystem::path>>(answer);
        if (paths.empty()) {
            completion(FileChoice<Result>{NothingChosen{}});
            return;
        }
        run_window_task(
            *guard, [check, path = std::move(paths.front())]() mutable { return check(path); },
            [completion](Result result) mutable {
                completion(FileChoice<Result>{std::move(result)});
            });
    });
}

// `check` answers expected<value, error text>; `receiver` gets none for nothing chosen, else
// that answer, or the failure text for a failed prompt. Nothing when the flag is already set.
template <class Check, class Receiver>
void start_setting_file_choice(QObject& owner, bool& busy, const FilePrompt& prompt,
                               const QString& title, std::string failure_text, Check check,
                               Receiver receiver) {
    if (busy) {
        return;
    }
    busy = true;
    using Answer = std::invoke_result_t<Check&, std::filesystem::path>;
    run_file_choice(owner, prompt, title, std::move(check),
                    [receiver, failure_text](FileChoice<Answer> choice) mutable {
                        if (std::holds_alternative<NothingChosen>(choice)) {
                            receiver(std::optional<Answer>());
                        } else if (std::holds_alternative<ChooserFailed>(choice)) {
                            receiver(std::optional<Answer>(unexpected(failure_text)));
                        } else {
                            receiver(std::optional<Answer>(std::move(std::get<Answer>(choice))));
                        }
                    });
}

}  // namespace mirvok::window

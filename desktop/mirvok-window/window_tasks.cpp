#include "mirvok-window/window_tasks.hpp"

#include <QFileDialog>
#include <QThreadPool>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "mirvok-core/thread_crypto.hpp"

namespace mirvok::window {

namespace {

// Opens `dialog` over its parent with `open()`; the reply is taken by whichever of its three
// ends comes first: the chosen files, a rejection, or the dialog's end without an answer.
template <class Answer, class Chosen>
void open_file_dialog(QFileDialog* dialog, std::function<void(Answer)> reply, Chosen chosen,
                      Answer cancelled, Answer failed) {
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto pending = std::make_shared<std::function<void(Answer)>>(std::move(reply));
    const auto answer = [pending](Answer value) {
        if (*pending) {
            std::exchange(*pending, nullptr)(std::move(value));
        }
    };
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [answer, chosen](const QStringList& files) {
                         std::vector<std::filesystem::path> paths;
                         for (const QString& file : files) {
                             paths.emplace_back(file.toStdString());
                         }
                         answer(chosen(std::move(paths)));
                     });
    QObject::connect(dialog, &QDialog::rejected, dialog,
                     [answer, cancelled] { answer(cancelled); });
    QObject::connect(dialog, &QObject::destroyed, [answer, failed] { answer(failed); });
    dialog->open();
    // Opened from another window than its parent (the image viewer's menu), it would leave the
    // keyboard there.
    dialog->activateWindow();
}

}  // namespace

namespace task_detail {

namespace {

struct TaskQueue {
    std::mutex mutex;
    std::deque<std::shared_ptr<PoolTask>> tasks;
};

// The application waits for the pool's threads as it ends, before this goes.
TaskQueue& task_queue() {
    static TaskQueue queue;
    return queue;
}

void run_next_task() {
    TaskQueue& queue = task_queue();
    std::shared_ptr<PoolTask> task;
    {
        std::lock_guard lock(queue.mutex);
        task = std::move(queue.tasks.front());
        queue.tasks.pop_front();
    }
    task->run();
    // A task may have used OpenSSL (a picked file's digest): its state for this thread goes with
    // the task, as the thread's own end may come after the library's clean-up at exit.
    core::release_thread_crypto_state();
}

}  // namespace

void hand_to_pool(std::shared_ptr<PoolTask> task) {
    TaskQueue& queue = task_queue();
    {
        std::lock_guard lock(queue.mutex);
        queue.tasks.push_back(std::move(task));
    }
    // One runner for each task queued; a runner holds no state of its own.
    QThreadPool::globalInstance()->start([] { run_next_task(); });
}

}  // namespace task_detail

void reserve_window_task_threads() {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool->maxThreadCount() < kWindowTaskThreads) {
        pool->setMaxThreadCount(kWindowTaskThreads);
    }
}

FilePrompt qt_file_prompt(std::function<QWidget*()> parent) {
    return [parent = std::move(parent)](const QString& title, FilePromptReply reply) {
        QWidget* over = parent();
        if (over == nullptr) {
            reply(FilePromptFailed{});
            return;
        }
        auto* dialog = new QFileDialog(over, title);
        dialog->setFileMode(QFileDialog::ExistingFile);
        open_file_dialog<FilePromptAnswer>(
            dialog, std::move(reply),
            [](std::vector<std::filesystem::path> paths) {
                return FilePromptAnswer(std::move(paths));
            },
            FilePromptAnswer(std::vector<std::filesystem::path>{}),
            FilePromptAnswer(FilePromptFailed{}));
    };
}

SavePrompt qt_save_prompt(std::function<QWidget*()> parent, SaveDialogRules rules) {
    return
        [parent = std::move(parent), rules = std::move(rules)](
            const std::filesystem::path& folder, const std::string& name, SavePromptReply reply) {
            QWidget* over = parent();
            if (over == nullptr) {
                reply(SavePromptFailed{});
                return;
            }
            auto* dialog = new QFileDialog(over, QStringLiteral("另存为"));
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            dialog->setFileMode(QFileDialog::AnyFile);
            dialog->setOption(QFileDialog::DontConfirmOverwrite, !rules.confirm_overwrite);
            dialog->setDefaultSuffix(rules.default_suffix);
            if (!folder.empty()) {
                dialog->setDirectory(QString::fromStdString(folder.string()));
            }
            dialog->selectFile(QString::fromStdString(name));
            open_file_dialog<SavePromptAnswer>(
                dialog, std::move(reply),
                [](std::vector<std::filesystem::path> paths) {
                    return paths.empty() ? SavePromptAnswer(SavePromptCancelled{})
                                         : SavePromptAnswer(std::move(paths.front()));
                },
                SavePromptAnswer(SavePromptCancelled{}), SavePromptAnswer(SavePromptFailed{}));
        };
}

}  // namespace mirvok::window

// g++ 12 misreads the release of the reply slot of request 106 (a nested `expected`) as the
// release of memory never allocated; the sanitizer builds run these paths.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "mirvok-window/attachments/save_tasks.hpp"

#include <QPointer>

#include <memory>
#include <utility>
#include <variant>

#include "mirvok-core/channel.hpp"
#include "mirvok-window/attachments/file_saving.hpp"

namespace mirvok::window {
namespace {

// Runs on the background executor and must be given non-null bytes. The result is always a text to
// show: the caller's success text or the description of the write error.
std::string write_copy(const std::filesystem::path& path, const SharedBytes& bytes,
                       std::string_view saved) {
    const auto written = write_file_atomically(path, *bytes);
    return written ? std::string(saved) : describe_save_error(written.error());
}

// The answer's path, or the outcome that ends the task at once.
std::variant<std::filesystem::path, SaveOutcome> chosen_path(SavePromptAnswer answer) {
    if (std::holds_alternative<SavePromptFailed>(answer)) {
        return SaveOutcome(std::string(kSaveDialogFailedText));
    }
    if (std::holds_alternative<SavePromptCancelled>(answer)) {
        return SaveOutcome();
    }
    return std::get<std::filesystem::path>(std::move(answer));
}

using DownloadAnswer = std::optional<expected<Bytes, std::string>>;

// The answer nests two results: an empty outer value means the queue closed without a reply, an
// inner error carries the worker's text, and an inner value holds the file's bytes.
void write_downloaded_file(QObject& owner, std::filesystem::path path,
                           const std::shared_ptr<FileMessageSaveSteps>& steps,
                           DownloadAnswer answer) {
    if (!answer) {
        steps->finish(std::nullopt);
        return;
    }
    if (!answer->has_value()) {
        steps->finish(std::move(answer->error()));
        return;
    }
    // The account is checked after the wait, since it can change while the download runs, and
    // before anything is written to disk.
    if (!steps->is_same_account()) {
        steps->finish(std::nullopt);
        return;
    }
    // The buffer moves into the shared handle; the write reads it where it is.
    auto bytes = std::make_shared<const Bytes>(std::move(**answer));
    run_window_task(
        owner,
        [path = std::move(path), bytes = std::move(bytes)] {
            return write_file_message_copy(path, bytes);
        },
        [steps](std::string text) { steps->finish(std::move(text)); });
}

}  // namespace

std::string write_previewed_file_copy(const std::filesystem::path& path, const SharedBytes& bytes) {
    return write_copy(path, bytes, kPreviewSavedText);
}

std::string write_file_message_copy(const std::filesystem::path& path, const SharedBytes& bytes) {
    return write_copy(path, bytes, kFileSavedText);
}

SavePromptReply previewed_file_save_task(QObject& owner, SharedBytes content,
                                         std::function<void(SaveOutcome)> apply) {
    // The reply serves one answer only: the content and apply are moved out of it when a path is
    // chosen.
    return [guard = QPointer<QObject>(&owner), content = std::move(content),
            apply = std::move(apply)](SavePromptAnswer answer) mutable {
        // With the owner gone the task ends silently, and apply is not called.
        if (!guard) {
            return;
        }
        auto chosen = chosen_path(std::move(answer));
        if (auto* outcome = std::get_if<SaveOutcome>(&chosen)) {
            apply(std::move(*outcome));
            return;
        }
        run_window_task(
            *guard,
            [path = std::get<std::filesystem::path>(std::move(chosen)),
             content = std::move(content)] { return write_previewed_file_copy(path, content); },
            [apply = std::move(apply)](std::string text) { apply(std::move(text)); });
    };
}

SavePromptReply file_message_save_task(QObject& owner, FileMessageSaveSteps steps) {
    // The steps sit behind a shared pointer because the prompt reply, the download callback and
    // the write callback each need them in turn.
    return [guard = QPointer<QObject>(&owner), steps = std::make_shared<FileMessageSaveSteps>(
                                                   std::move(steps))](SavePromptAnswer answer) {
        if (!guard) {
            return;
        }
        auto chosen = chosen_path(std::move(answer));
        if (auto* outcome = std::get_if<SaveOutcome>(&chosen)) {
            steps->finish(std::move(*outcome));
            return;
        }
        // One place is enough, as a download sends a single reply and the sender need not wait for
        // the reader.
        auto [reply, answers] = core::bounded<expected<Bytes, std::string>>(1);
        if (!steps->request_download(std::move(reply))) {
            steps->finish(std::nullopt);
            return;
        }
        // The blocking receive goes to the background and the path travels with the callback until
        // the bytes are there. Dereferencing owner relies on the callback being run only while the
        // owner lives.
        run_window_task(
            *guard, [answers = std::move(answers)]() mutable { return answers.receive(); },
            [owner = guard, path = std::get<std::filesystem::path>(std::move(chosen)),
             steps](DownloadAnswer answer) mutable {
                write_downloaded_file(*owner, std::move(path), steps, std::move(answer));
            });
    };
}

}  // namespace mirvok::window

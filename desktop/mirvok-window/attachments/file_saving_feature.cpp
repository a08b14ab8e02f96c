// g++ 12 misreads the release of the reply slot of request 106 (a nested `expected`) as the
// release of memory never allocated; the sanitizer builds run these paths.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "mirvok-window/attachments/file_saving_feature.hpp"

#include <QApplication>

#include <memory>
#include <utility>

#include "mirvok-window/attachments/file_saving.hpp"
#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/message_flow/attachment_card.hpp"

namespace mirvok::window {

// Hooks itself into the preview and the timeline. Both hooks capture `this`, so the feature has to
// stay at one address, and the services, timeline and media must outlive it.
FileSavingFeature::FileSavingFeature(WindowServices& services, TimelineFeature& timeline,
                                     MediaFeature& media)
    // Over the window the user acts in: the image viewer's own when the save comes from its menu,
    // which would otherwise cover the dialog.
    : save_prompt(qt_save_prompt([&services] {
          // Runs when the prompt asks for its parent, not at construction, so it finds the window
          // active at that time. There is none while no window of the application has the focus.
          QWidget* active = QApplication::activeWindow();
          return active != nullptr ? active : services.dialog_parent();
      })),
      services_(services),
      timeline_(timeline),
      media_(media) {
    media_.save_previewed_file = [this] { save_previewed_file_as(); };
    timeline_.file_save_clicked = [this](const ChatMessage& message) {
        if (std::optional<AttachmentInputs> inputs = attachment_inputs(message, std::nullopt)) {
            // Must come before the next statement: the name may be derived from the key, which is
            // moved away there.
            std::string name = safe_file_name(inputs->file_name, inputs->media_key);
            save_file_message_as(std::move(inputs->media_key), std::move(name));
        }
    };
}

// Takes the hooks back, since a click after this point would otherwise call into a destroyed
// object.
FileSavingFeature::~FileSavingFeature() {
    media_.save_previewed_file = nullptr;
    timeline_.file_save_clicked = nullptr;
}

void FileSavingFeature::save_previewed_file_as() {
    std::optional<FilePreview>& preview = media_.file_preview;
    // The save token doubles as the busy flag: while it is set, a second request is dropped.
    if (!preview || !preview->content || preview->save_token) {
        return;
    }
    auto token = std::make_shared<const MediaToken>();
    // Set before the prompt opens, so the preview already counts as saving while the user is still
    // choosing a place.
    preview->save_token = token;
    const std::filesystem::path folder = downloads_folder();
    // The message's name is cleaned first, so no separator or device name reaches the folder.
    const std::string name =
        unique_download_path(folder, safe_file_name(preview->file_name, preview->media_key));
    services_.request_render();
    // The task gets its own hold on the bytes and its own copy of the token, so closing the
    // preview neither loses the content nor lets the outcome land in another preview.
    save_prompt(folder, name,
                previewed_file_save_task(tasks_, preview->content,
                                         [this, token = std::move(token)](SaveOutcome text) {
                                             apply_preview_save_result(token, std::move(text));
                                         }));
}

void FileSavingFeature::save_file_message_as(std::string media_key, std::string name) {
    // Only a reference here, but the lambdas below capture by value and so copy the string. They
    // keep the account that started the save even when the session's id changes later.
    const std::string& user_id = services_.session_model().own_user_id;
    if (file_save_running || user_id.empty()) {
        return;
    }
    // Set before the prompt opens. Only `finish_file_message_save` clears it again, so each way
    // the task can end, a dismissed prompt included, has to reach that step.
    file_save_running = true;
    const std::filesystem::path folder = downloads_folder();
    FileMessageSaveSteps steps;
    steps.is_same_account = [this, user_id] { return is_same_account(user_id); };
    steps.request_download = [this, user_id,
                              media_key = std::move(media_key)](core::DownloadReply reply) {
        return request_file_message_download(user_id, media_key, std::move(reply));
    };
    steps.finish = [this, user_id](SaveOutcome text) {
        finish_file_message_save(user_id, std::move(text));
    };
    save_prompt(folder, unique_download_path(folder, name),
                file_message_save_task(tasks_, std::move(steps)));
}

void FileSavingFeature::apply_preview_save_result(const MediaTokenRef& token, SaveOutcome text) {
    std::optional<FilePreview>& preview = media_.file_preview;
    // A null `save_token` differs from the token of a running save, so an outcome that was already
    // applied is not applied twice.
    if (!preview || preview->save_token != token) {
        return;
    }
    preview->save_token = nullptr;
    // Without a text the status stays as it was, and only the token is released.
    if (text) {
        preview->status = std::move(*text);
    }
    services_.request_render();
}

bool FileSavingFeature::is_same_account(const std::string& user_id) const {
    return services_.session_model().own_user_id == user_id;
}

bool FileSavingFeature::request_file_message_download(const std::string& user_id,
                                                      std::string media_key,
                                                      core::DownloadReply reply) {
    // The account can change while the prompt is open; the download is then not requested, and
    // false tells the task so.
    if (!is_same_account(user_id)) {
        services_.request_render();
        return false;
    }
    const bool accepted = services_.submit(std::make_unique<core::WorkerRequest::DownloadFileTo>(
        std::move(reply), std::move(media_key)));
    // On success this shows exactly the text that `finish_file_message_save` later looks for; a
    // refused request shows the busy text instead.
    services_.show_status(std::string(accepted ? kDownloadingFileText : kBusyText));
    services_.request_render();
    return accepted;
}

void FileSavingFeature::finish_file_message_save(const std::string& user_id, SaveOutcome text) {
    // Cleared before the account check; otherwise a change of account during a save would block
    // all later ones.
    file_save_running = false;
    if (is_same_account(user_id)) {
        // A text replaces whatever status is shown. Without one, only this save's own progress
        // text is removed, so a message that has come up since then stays visible.
        if (text) {
            services_.show_status(std::move(*text));
        } else if (services_.session_model().status_text == kDownloadingFileText) {
            services_.show_status({});
        }
    }
    services_.request_render();
}

}  // namespace mirvok::window

// The window's saves of received files: the preview's "另存为" (its bytes, tied to the
// preview's save token) and a file message's "另存文件" (downloaded first, one at a time while
// `file_save_running` is set, for the account signed in when it started).
//
// Both open the save prompt in the Downloads folder with a free, safe suggested name. The
// preview's outcome is its status text, shown only while the very preview still holds the very
// token (closed or replaced: the file is written, nothing shown). The file message's outcome is
// the main status text, shown only while the same account is signed in; without a text a status
// of exactly "正在下载文件…" is cleared, and the flag is always cleared. UI thread.
#pragma once

#include <QObject>

#include <string>

#include "mirvok-core/vocabulary/request.hpp"
#include "mirvok-window/attachments/save_tasks.hpp"
#include "mirvok-window/chat_timeline/timeline_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/media/media_feature.hpp"
#include "mirvok-window/window_services.hpp"
#include "mirvok-window/window_tasks.hpp"

namespace mirvok::window {

class FileSavingFeature {
  public:
    FileSavingFeature(WindowServices& services, TimelineFeature& timeline, MediaFeature& media);
    ~FileSavingFeature();
    FileSavingFeature(const FileSavingFeature&) = delete;
    FileSavingFeature& operator=(const FileSavingFeature&) = delete;

    bool file_save_running = false;
    // The window's save prompt; tests replace it.
    SavePrompt save_prompt;

    // Nothing without a preview, without its bytes, or while it saves.
    void save_previewed_file_as();
    // `name` is already safe; nothing while a file save runs or while no one is signed in.
    void save_file_message_as(std::string media_key, std::string name);

    // The completions.
    void apply_preview_save_result(const MediaTokenRef& token, SaveOutcome text);
    bool is_same_account(const std::string& user_id) const;
    bool request_file_message_download(const std::string& user_id, std::string media_key,
                                       core::DownloadReply reply);
    void finish_file_message_save(const std::string& user_id, SaveOutcome text);

    // Whether a save's step is still to come.
    bool tasks_running() const { return !tasks_.children().isEmpty(); }

    using Claims = EventClaims<>;

  private:
    WindowServices& services_;
    TimelineFeature& timeline_;
    MediaFeature& media_;
    // Owns the tasks' background steps: they end with the feature.
    QObject tasks_;
};

}  // namespace mirvok::window

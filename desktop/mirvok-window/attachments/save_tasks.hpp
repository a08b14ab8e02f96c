// The two save-as tasks of the window, each the reply of its save prompt.
//
// `previewed_file_save_task`: a failed prompt gives "无法打开另存对话框", a cancel no text, a
// path the preview's bytes written there on the background executor ("已保存" or the save
// error's text); the text goes to `apply`.
//
// `file_message_save_task`: failure and cancel as above; for a path `request_download` posts the
// download with the sending end of a one-place reply queue (false: nothing more is asked), the
// reply is awaited on the background executor (never the UI thread), and when the account is
// still the same the bytes are written there ("文件已保存" or the save error's text); the worker's
// failure text is the text; a queue closed without a value, or a changed account, gives none.
// Every path ends in `finish`, exactly once.
//
// Bytes are shared with the write, never copied. Each step runs only while `owner` lives; its
// steps run on the UI thread and check their own guards.
#pragma once

#include <QObject>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mirvok-core/vocabulary/request.hpp"
#include "mirvok-window/media/media_cache.hpp"
#include "mirvok-window/window_tasks.hpp"

namespace mirvok::window {

inline constexpr std::string_view kSaveDialogFailedText = "无法打开另存对话框";
inline constexpr std::string_view kSavingText = "正在另存…";
inline constexpr std::string_view kPreviewSavedText = "已保存";
inline constexpr std::string_view kFileSavedText = "文件已保存";
inline constexpr std::string_view kDownloadingFileText = "正在下载文件…";

using SaveOutcome = std::optional<std::string>;

// The background writes: the success text, else the save error's text.
std::string write_previewed_file_copy(const std::filesystem::path& path, const SharedBytes& bytes);
std::string write_file_message_copy(const std::filesystem::path& path, const SharedBytes& bytes);

SavePromptReply previewed_file_save_task(QObject& owner, SharedBytes content,
                                         std::function<void(SaveOutcome)> apply);

struct FileMessageSaveSteps {
    std::function<bool()> is_same_account;
    std::function<bool(core::DownloadReply)> request_download;
    std::function<void(SaveOutcome)> finish;
};
SavePromptReply file_message_save_task(QObject& owner, FileMessageSaveSteps steps);

}  // namespace mirvok::window

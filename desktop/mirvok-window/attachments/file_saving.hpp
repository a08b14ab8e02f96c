// Saving a received file where the user chooses: the start folder of the save dialog, a
// suggested name still free there, a name the file system accepts, the user's text of a failed
// write and the write itself.
//
// `write_file_atomically` never replaces anything: the bytes go to a ".tmp" file beside the
// target (created exclusively), are flushed to the disk and then take the target name only when
// it is free; on a file system without an exclusive rename a hard link does the same. The saved
// copy gets the mode a new file gets (0666 less the umask); on every failure the temporary file
// is gone and no part of the bytes stands under the target. Pure functions otherwise; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mirvok/atomic_file.hpp"
#include "mirvok/data_directory.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::window {

inline constexpr std::string_view kSaveFolderMissingText = "保存位置已不存在，请重新选择";
inline constexpr std::string_view kSaveNoPermissionText = "没有写入权限，请选择其他保存位置";
inline constexpr std::string_view kSaveNameTakenText = "同名文件已存在，请换一个文件名另存";
inline constexpr std::string_view kSaveDiskFullText = "保存位置的磁盘空间不足";
inline constexpr std::string_view kSaveFailedPrefix = "另存失败：";
inline constexpr std::string_view kFallbackFileName = "attachment";
// The numbered names tried after the plain one: "name (1).ext" to "name (20).ext".
inline constexpr std::uint32_t kNumberedNames = 20;

// USERPROFILE, else HOME; its "Downloads" when that is a folder, else the home itself; empty
// (the dialog picks) when neither names a folder.
std::filesystem::path downloads_folder();

// The name when nothing stands at folder/name, else the first free numbered name, else (all
// twenty taken) the name again. Anything whose metadata cannot be read counts as free.
std::string unique_download_path(const std::filesystem::path& folder, std::string_view name);

// folder/"stem (n).extension" (or "stem (n)" without an extension) when nothing is there, else
// none.
std::optional<std::filesystem::path> numbered_candidate_path(
    const std::filesystem::path& folder, std::string_view stem,
    std::optional<std::string_view> extension, std::uint32_t n);

// Appends `text` with every control character (U+0000-U+001F, U+007F-U+009F) and each of
// `"*/:<>?\|` replaced by "_", one character for one; a byte that is no UTF-8 counts as one.
void push_transformed_chars(std::string_view text, std::string& out);

// The display name, else the key's last part, trimmed of white space and of trailing dots and
// spaces, filtered, with "_" before a device name; "attachment" when neither leaves anything.
std::string safe_file_name(const std::optional<std::string>& display_name,
                           std::string_view media_key);

// The user's text of a failed save: missing folder, no permission, name taken, disk full, else
// "另存失败：" and the system's own text.
std::string describe_save_error(const IoError& error);
// The same text for the workbook export, which hands its error over.
std::string format_save_error(IoError error);

expected<void, IoError> write_file_atomically(const std::filesystem::path& target,
                                              std::span<const std::uint8_t> bytes);
// The last step where the file system has no exclusive rename: a hard link under the target
// name (which fails on an existing name), then the temporary name goes.
expected<void, IoError> persist_by_link(TempFile file, const std::filesystem::path& target);

}  // namespace mirvok::window

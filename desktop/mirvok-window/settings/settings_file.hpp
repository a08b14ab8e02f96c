// `write_settings_file`: replaces a preference file as a whole. The bytes go to a fresh ".tmp"
// file beside the target (its directory is created first), are flushed to the disk and the file
// is moved onto the target; a crash or a full disk leaves either the old file or the new one,
// never half of one, and no temporary file is left behind after a failure (the steps are those
// of `mirvok/atomic_file`, whose fault seam tests use). UI thread; returns
// when the write has finished or failed, with a text the caller may show. Reading is the
// matching half: text or nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "std_compat/expected.hpp"

namespace mirvok::window {

inline constexpr std::string_view kNoSettingsDirectoryText = "无法定位设置目录";

// A preference file read whole as UTF-8 text; none when it is missing, unreadable or not valid
// UTF-8 (every such case means "no preference").
std::optional<std::string> read_settings_text(const std::filesystem::path& path);

expected<void, std::string> write_settings_file(const std::filesystem::path& path,
                                                std::string_view bytes);

}  // namespace mirvok::window

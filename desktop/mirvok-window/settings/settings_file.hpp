// `write_settings_file`: replaces a preference file as a whole. The bytes go to a fresh ".tmp"
// file beside the target (its directory is created first), are flushed to the disk and the file
// is moved onto the target; a crash or a full disk leaves either the old file or the new one,
// never half of one, and no temporary file is left behind after a failure. UI thread; returns
// when the write has finished or failed, with a text the caller may show.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "mirvok/expected.hpp"

namespace mirvok::window {

inline constexpr std::string_view kNoSettingsDirectoryText = "无法定位设置目录";

expected<void, std::string> write_settings_file(const std::filesystem::path& path,
                                                std::string_view bytes);

}  // namespace mirvok::window

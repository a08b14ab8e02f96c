// The appearance preference: "appearance.txt" in the data directory holds exactly "light" or
// "dark" (no line end). Reading trims Unicode white space and compares exactly, case included;
// anything else, invalid UTF-8 or no file means no preference.
//
// `load_theme_mode` runs once at launch, after the widget kit starts: the stored mode, else the
// kit's current one, is applied with the program palette (always, so the palette is installed).
// `store_appearance` writes the mode through `write_settings_file`. UI thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "std_compat/expected.hpp"

namespace mirvok::window {

inline constexpr std::string_view kAppearanceFile = "appearance.txt";
inline constexpr std::string_view kAppearanceNotSavedText = "无法保存主题偏好";

// True for dark, false for light, none for anything else.
std::optional<bool> parse_appearance(std::string_view text);
std::optional<bool> read_appearance(const std::optional<std::filesystem::path>& data_directory);

void load_theme_mode(const std::optional<std::filesystem::path>& data_directory);

// "dark" or "light" into the data directory's file; no directory fails with the settings
// writer's own text.
expected<void, std::string> store_appearance(
    const std::optional<std::filesystem::path>& data_directory, bool dark);

}  // namespace mirvok::window

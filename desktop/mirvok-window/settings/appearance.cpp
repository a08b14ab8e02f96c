/*
 * Turns the stored light or dark word into an optional flag and back, and applies it at launch.
 * Reading passes through three steps, file to text to flag, and a failure at any of them ends as
 * "no preference", not as an error. Writing does report its error.
 */
#include "mirvok-window/settings/appearance.hpp"

#include "mirvok-components/appearance.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-window/settings/settings_file.hpp"
#include "mirvok/data_directory.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

std::optional<bool> parse_appearance(std::string_view text) {
    // Trimming lets a file edited by hand still count: "dark" followed by a line end gives true,
    // while "Dark" gives none.
    const std::string_view word = utf8::trim(text);
    if (word == "dark") {
        return true;
    }
    if (word == "light") {
        return false;
    }
    return std::nullopt;
}

std::optional<bool> read_appearance(const std::optional<std::filesystem::path>& data_directory) {
    if (!data_directory) {
        return std::nullopt;
    }
    const std::optional<std::string> text = read_settings_text(*data_directory / kAppearanceFile);
    if (!text) {
        return std::nullopt;
    }
    return parse_appearance(*text);
}

void load_theme_mode(const std::optional<std::filesystem::path>& data_directory) {
    // The fallback is the mode already in force, so without a stored preference the call keeps
    // light or dark as it was.
    const bool dark = read_appearance(data_directory).value_or(components::current_theme().dark());
    components::apply_appearance(dark);
}

expected<void, std::string> store_appearance(
    const std::optional<std::filesystem::path>& data_directory, bool dark) {
    if (!data_directory) {
        return unexpected(std::string(kNoSettingsDirectoryText));
    }
    return write_settings_file(*data_directory / kAppearanceFile, dark ? "dark" : "light");
}

}  // namespace mirvok::window

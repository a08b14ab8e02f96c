/*
 * Reads and writes small settings files as whole texts. Reading gives either complete, valid UTF-8
 * or nothing; writing makes the folder first and then replaces the file in one step, so a reader
 * does not meet a half-written one.
 */
#include "mirvok-window/settings/settings_file.hpp"

#include <cstdint>
#include <fstream>
#include <span>
#include <sstream>
#include <system_error>

#include "mirvok/atomic_file.hpp"
#include "mirvok/utf8.hpp"
#include "platform/private_files.hpp"

namespace mirvok::window {

std::optional<std::string> read_settings_text(const std::filesystem::path& path) {
    std::error_code error;
    // The `error` overload reports a missing file as false instead of throwing.
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file is no failure: it leaves `in` without the bad bit, and an empty string is
    // returned.
    if (in.bad()) {
        return std::nullopt;
    }
    std::string content = std::move(text).str();
    // `decode` moves `pos` past the character it read, so the loop has no step of its own.
    for (std::size_t pos = 0; pos < content.size();) {
        if (!utf8::decode(content, pos)) {
            return std::nullopt;
        }
    }
    return content;
}

expected<void, std::string> write_settings_file(const std::filesystem::path& path,
                                                std::string_view bytes) {
    const std::filesystem::path directory = path.parent_path();
    // A bare file name has no parent folder and a path ending in a separator has no file name;
    // both are refused before the disk is touched.
    if (directory.empty() || !path.has_filename()) {
        return unexpected(std::string(kNoSettingsDirectoryText));
    }
    if (const std::error_code error = platform::make_private_folder(directory)) {
        return unexpected(error.message());
    }
    const std::span<const std::uint8_t> content(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                bytes.size());
    if (auto written = replace_file_atomically(path, content); !written) {
        return unexpected(std::move(written.error().message));
    }
    return {};
}

}  // namespace mirvok::window

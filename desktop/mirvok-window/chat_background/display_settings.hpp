// A conversation's display settings and their record files ("QVBG").
//
// The writer produces version 2 (magic, version, fit, opacity, avatar flag, background); readers
// take version 2, then version 1 (no avatar flag), then the legacy file that is the background
// alone. A fit above 3 or an opacity above 100 rejects a versioned record; anything that does not
// parse, cannot be read or is larger than 10 MiB counts as absent. Colours are written as "#RRGGBB"
// in upper case; pictures as their PNG bytes, accepted only when they decode.
//
// Records live in "chat-backgrounds" of the data directory, each named by a SHA-256 digest: of
// the user id's length (u64, little-endian), the user id, the conversation kind and its id for a
// conversation; of the user id alone, under "defaults", for the account's default. Writes replace
// a file whole (`mirvok/atomic_file`). Every function here keeps no state and runs on any thread.
#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::window {

inline constexpr std::string_view kNoSettingsFolderText = "设置目录不可用";
inline constexpr std::string_view kBackgroundTooLargeText = "图片不能超过 10 MB";
inline constexpr std::size_t kMaxBackgroundFileBytes = 10'485'760;
// The pixel budget of a stored picture's decoding.
inline constexpr std::uint64_t kStoredBackgroundPixelBudget = 16'000'000;

struct DefaultBackground {
    bool operator==(const DefaultBackground&) const = default;
};
struct PresetBackground {
    bool operator==(const PresetBackground&) const = default;
};
struct NoBackground {
    bool operator==(const NoBackground&) const = default;
};
struct ColorBackground {
    std::uint32_t rgb = 0;  // 0xRRGGBB
    bool operator==(const ColorBackground&) const = default;
};
// The PNG bytes as stored and the picture decoded from them; both implicitly shared, never
// changed, so copies of settings share them.
struct ImageBackground {
    QByteArray png;
    QImage picture;
    bool operator==(const ImageBackground& other) const { return png == other.png; }
};

using ChatBackgroundChoice = std::variant<DefaultBackground, PresetBackground, NoBackground,
                                          ColorBackground, ImageBackground>;

enum class BackgroundFitMode : std::uint8_t { Fill = 0, Fit = 1, Stretch = 2, Tile = 3 };

struct ChatDisplaySettings {
    ChatBackgroundChoice background_choice = DefaultBackground{};
    std::uint8_t show_group_avatars = 1;
    BackgroundFitMode fit_mode = BackgroundFitMode::Fill;
    std::uint8_t opacity = 20;
    bool operator==(const ChatDisplaySettings&) const = default;
};

// What a conversation without a record shows, and what a missing default means.
inline ChatDisplaySettings initial_chat_display_settings() {
    return {};
}
inline ChatDisplaySettings absent_default_chat_display_settings() {
    return {NoBackground{}, 1, BackgroundFitMode::Fill, 20};
}

// The stored form of a background (no terminator, no length).
QByteArray stored_background_form(const ChatBackgroundChoice& choice);
// The choice a stored form names; none when it is invalid (a picture that does not decode too).
std::optional<ChatBackgroundChoice> parse_chat_background_choice(
    std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> encode_chat_background_record(const ChatDisplaySettings& settings);
std::optional<ChatDisplaySettings> decode_chat_background_record(
    std::span<const std::uint8_t> bytes);

// None without a data directory.
std::optional<std::filesystem::path> chat_background_path(
    const std::optional<std::filesystem::path>& data_directory, std::string_view user_id,
    const ConversationKey& conversation);
std::optional<std::filesystem::path> default_chat_background_path(
    const std::optional<std::filesystem::path>& data_directory, std::string_view user_id);

// The bytes of a file of at most 10 MiB, opened without blocking and only when it is a regular
// file; the system's text for open and read failures, "图片不能超过 10 MB" above the cap.
expected<std::vector<std::uint8_t>, std::string> read_background_file(
    const std::filesystem::path& path);
// None for every read failure and every invalid record.
std::optional<ChatDisplaySettings> read_chat_background_record(const std::filesystem::path& path);
// Creates the folder with its parents, then replaces the file whole; "设置目录不可用" for a path
// without a folder, else the system's text. The old content stays on failure.
expected<void, std::string> write_chat_background_file(const std::filesystem::path& path,
                                                       std::span<const std::uint8_t> bytes);
expected<void, std::string> save_chat_background_record(const std::filesystem::path& path,
                                                        const ChatDisplaySettings& settings);

// The settings in effect: the stored ones unless they follow the default; then the default's
// background, fit and opacity (none: no background, fit 0, opacity 20) with the stored avatar
// flag.
ChatDisplaySettings effective_chat_display_settings(
    const ChatDisplaySettings& stored, const std::optional<ChatDisplaySettings>& account_default);

// Whether the background in effect is dark: the preset, a picture or the dark grey.
bool chat_background_is_dark(const ChatDisplaySettings& effective);

}  // namespace mirvok::window

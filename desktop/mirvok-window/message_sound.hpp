// `MessageSound`: the message sound's settings and player, one per chat window, loaded when the
// window is built. "message-sound.json" in the data directory holds {"enabled":…,"custom":…};
// a missing or malformed file means enabled with the built-in chime. A chosen file is used where
// it lies (never copied). The built-in chime is written to "default-message-sound.wav" whenever
// that file is not exactly its 80,044 bytes.
//
// `play` plays now and answers its error text; `play_throttled` is the incoming-message sound:
// at most one attempt per 700 ms on the caller's steady clock (a failed attempt counts too), a
// custom file that fails falls back to the chime once, and every error is dropped. A successful
// save stops what plays. `validate_sound_file` reads only the first 12 bytes and opens without
// blocking, refusing anything but a regular file, so a FIFO or a device named as the sound never
// stalls the UI thread. UI thread only, except `validate_sound_file`, which touches only the file.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mirvok-window/message_sound_player.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::window {

inline constexpr std::string_view kMessageSoundSettingsFile = "message-sound.json";
inline constexpr std::string_view kDefaultMessageSoundFile = "default-message-sound.wav";
inline constexpr std::size_t kDefaultMessageSoundSize = 80'044;
inline constexpr std::chrono::milliseconds kMessageSoundInterval{700};

inline constexpr std::string_view kSoundPathNotSavedText = "音频文件路径无法保存";
inline constexpr std::string_view kSoundSettingsNotSavedText = "无法保存消息提示音设置";
inline constexpr std::string_view kSoundFileUnopenedText = "无法打开所选音频文件";
inline constexpr std::string_view kSoundFileIncompleteText = "所选音频文件不完整";
inline constexpr std::string_view kSoundFileKindText = "请选择 WAV 或 MP3 音频文件";
inline constexpr std::string_view kNoSoundDirectoryText = "无法定位提示音文件";
inline constexpr std::string_view kDefaultSoundUnwrittenText = "无法读取默认提示音";
inline constexpr std::string_view kSoundPlaybackFailedText =
    "无法播放提示音，请检查音频文件和系统音频设备";
inline constexpr std::string_view kSoundChooserFailedText = "无法打开音频文件选择器";
inline constexpr std::string_view kSoundChooserTitle = "选择消息提示音（WAV 或 MP3）";

expected<void, std::string> validate_sound_file(const std::filesystem::path& path);

// The chime's path in `data_directory`, written first when its size is not the chime's.
expected<std::filesystem::path, std::string> default_sound_file(
    const std::optional<std::filesystem::path>& data_directory);

class MessageSound {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Never fails: an absent, unreadable or malformed file gives the defaults.
    static MessageSound load(std::optional<std::filesystem::path> data_directory,
                             std::unique_ptr<SoundPlayer> player);

    bool enabled() const { return enabled_; }
    const std::optional<std::filesystem::path>& custom() const { return custom_; }
    const std::optional<std::string>& status_text() const { return status_text_; }
    bool choosing = false;

    // Failures go into the status text and leave the settings in memory as they were.
    void save(bool enabled, std::optional<std::filesystem::path> custom);
    expected<void, std::string> play();
    void play_throttled(TimePoint now);
    // The try-out: the status text is play's error, or cleared.
    void try_out();
    // The chooser's outcome: an error becomes the status text, a path is saved as the custom
    // sound with the current switch; the choosing flag ends either way.
    void apply_chosen_message_sound(
        std::optional<expected<std::filesystem::path, std::string>> outcome);

  private:
    MessageSound(std::optional<std::filesystem::path> data_directory,
                 std::unique_ptr<SoundPlayer> player);
    expected<void, std::string> start(const std::filesystem::path& path);
    expected<void, std::string> play_default();

    std::optional<std::filesystem::path> data_directory_;
    std::unique_ptr<SoundPlayer> player_;
    bool enabled_ = true;
    std::optional<std::filesystem::path> custom_;
    std::optional<std::string> status_text_;
    std::optional<TimePoint> last_attempt_;
};

}  // namespace mirvok::window

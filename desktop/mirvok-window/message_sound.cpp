/*
 * Loads and stores the message sound settings, checks sound files by extension and leading bytes,
 * and hands paths to the player. play is the common route: it validates and starts the custom
 * file, or goes through default_sound_file, which writes the chime to disk when needed.
 * play_throttled and try_out both call play but treat its error differently. save updates the
 * members only after the settings file has been written.
 */
#include "mirvok-window/message_sound.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <array>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "mirvok-window/settings/settings_file.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {
namespace {

using Json = nlohmann::ordered_json;

bool valid_utf8(std::string_view text) {
    return utf8::valid_prefix(text) == text.size();
}

// The text after the name's last dot, when that dot is not its first character.
std::string_view name_extension(std::string_view name) {
    // "a.b.WAV" gives "WAV", while ".mp3" and "tune." both give an empty extension.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    return name.substr(dot + 1);
}

// Only text is folded, so lower must already be in lower case. The folding covers A to Z alone and
// does not depend on the locale.
bool same_ascii_letters(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c =
            text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lower[i]) {
            return false;
        }
    }
    return true;
}

// Closes the descriptor on every path.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Loops because read may deliver fewer bytes than asked for. A signal interruption is retried; end
// of file before size bytes, or another error, gives false.
bool read_exactly(int fd, unsigned char* out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> chime_bytes() {
    QFile chime(QStringLiteral(":/mirvok-sound/chime.wav"));
    if (!chime.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = chime.readAll();
    // default_sound_file compares the file on disk with this same constant, so a chime of another
    // size would be written again on each call.
    if (static_cast<std::size_t>(bytes.size()) != kDefaultMessageSoundSize) {
        return std::nullopt;
    }
    return bytes.toStdString();
}

}  // namespace

expected<void, std::string> validate_sound_file(const std::filesystem::path& path) {
    // Non-blocking, so that a FIFO or a device named as the sound cannot hold the UI thread in
    // open(); anything but a regular file is refused as unopenable.
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    struct stat info {};
    // The type is taken from the open descriptor rather than the path, so the file checked is the
    // very one read below.
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return unexpected(std::string(kSoundFileUnopenedText));
    }
    // Twelve bytes reach just far enough for the WAV check, whose "WAVE" mark fills bytes 8 to 11.
    std::array<unsigned char, 12> head{};
    if (!read_exactly(file.fd, head.data(), head.size())) {
        return unexpected(std::string(kSoundFileIncompleteText));
    }
    const std::string name = path.filename().string();
    const std::string_view extension = name_extension(name);
    if (valid_utf8(extension) && utf8::count(extension) == 3) {
        const auto starts = [&head](std::size_t at, std::string_view bytes) {
            return std::equal(
                bytes.begin(), bytes.end(), head.begin() + static_cast<long>(at),
                [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
        };
        // An MP3 starts either with an ID3 tag or directly with an audio frame, whose header opens
        // with eleven set bits: 0xFF, then a byte of at least 0xE0, such as 0xFB.
        if (same_ascii_letters(extension, "mp3") &&
            (starts(0, "ID3") || (head[0] == 0xFF && head[1] >= 0xE0))) {
            return {};
        }
        // Bytes 4 to 7 hold the RIFF chunk size, which differs from file to file and is not
        // compared.
        if (same_ascii_letters(extension, "wav") && starts(0, "RIFF") && starts(8, "WAVE")) {
            return {};
        }
    }
    return unexpected(std::string(kSoundFileKindText));
}

expected<std::filesystem::path, std::string> default_sound_file(
    const std::optional<std::filesystem::path>& data_directory) {
    if (!data_directory) {
        return unexpected(std::string(kNoSoundDirectoryText));
    }
    std::filesystem::path path = *data_directory / kDefaultMessageSoundFile;
    std::error_code error;
    // The error_code overloads keep file system errors from throwing. A failing file_size returns
    // the largest value of its type, which cannot equal the chime's size, so the chime is written
    // anew.
    if (std::filesystem::is_regular_file(path, error) &&
        std::filesystem::file_size(path, error) == kDefaultMessageSoundSize) {
        return path;
    }
    const std::optional<std::string> bytes = chime_bytes();
    if (!bytes || !write_settings_file(path, *bytes)) {
        return unexpected(std::string(kDefaultSoundUnwrittenText));
    }
    return path;
}

MessageSound::MessageSound(std::optional<std::filesystem::path> data_directory,
                           std::unique_ptr<SoundPlayer> player)
    : data_directory_(std::move(data_directory)), player_(std::move(player)) {}

MessageSound MessageSound::load(std::optional<std::filesystem::path> data_directory,
                                std::unique_ptr<SoundPlayer> player) {
    MessageSound sound(std::move(data_directory), std::move(player));
    if (!sound.data_directory_) {
        return sound;
    }
    const std::optional<std::string> text =
        read_settings_text(*sound.data_directory_ / kMessageSoundSettingsFile);
    if (!text) {
        return sound;
    }
    // With exceptions turned off, malformed text parses to a discarded value, which is no object,
    // so it ends in the defaults just like a JSON array would.
    const Json settings = Json::parse(*text, nullptr, false);
    if (!settings.is_object()) {
        return sound;
    }
    // The two fields are read independently: a missing or wrongly typed one keeps its default
    // without spoiling the other. The null that save writes for no custom sound is likewise passed
    // over.
    if (const auto enabled = settings.find("enabled");
        enabled != settings.end() && enabled->is_boolean()) {
        sound.enabled_ = enabled->get<bool>();
    }
    if (const auto custom = settings.find("custom");
        custom != settings.end() && custom->is_string() &&
        !custom->get_ref<const std::string&>().empty()) {
        sound.custom_ = std::filesystem::path(custom->get<std::string>());
    }
    return sound;
}

void MessageSound::save(bool enabled, std::optional<std::filesystem::path> custom) {
    // dump() throws on a string that is not valid UTF-8, and a POSIX path may hold any bytes, so
    // such a path is turned away before the JSON is built.
    if (custom && !valid_utf8(custom->native())) {
        status_text_ = std::string(kSoundPathNotSavedText);
        return;
    }
    Json settings = Json::object();
    settings["enabled"] = enabled;
    settings["custom"] = custom ? Json(custom->native()) : Json(nullptr);
    // Writing comes before the assignments below, so a failure leaves the old settings in force.
    // Without a data directory the first test short-circuits and nothing is dereferenced.
    if (!data_directory_ ||
        !write_settings_file(*data_directory_ / kMessageSoundSettingsFile, settings.dump())) {
        status_text_ = std::string(kSoundSettingsNotSavedText);
        return;
    }
    enabled_ = enabled;
    custom_ = std::move(custom);
    status_text_.reset();
    player_->stop();
}

expected<void, std::string> MessageSound::start(const std::filesystem::path& path) {
    return player_->start(path);
}

expected<void, std::string> MessageSound::play_default() {
    auto path = default_sound_file(data_directory_);
    if (!path) {
        return unexpected(std::move(path).error());
    }
    return start(*path);
}

expected<void, std::string> MessageSound::play() {
    if (!custom_) {
        return play_default();
    }
    // The custom file is checked at every play, since it stays where the user keeps it and may
    // have changed or gone since it was chosen.
    if (auto valid = validate_sound_file(*custom_); !valid) {
        return valid;
    }
    return start(*custom_);
}

void MessageSound::play_throttled(TimePoint now) {
    // After an attempt at 0 ms, a call at 500 ms is dropped and one at 700 ms plays. Dropped calls
    // do not move last_attempt_, so a steady stream of messages cannot silence the sound for good.
    if (!enabled_ || (last_attempt_ && now - *last_attempt_ < kMessageSoundInterval)) {
        return;
    }
    last_attempt_ = now;
    // Without a custom sound play has already tried the chime, so the fallback is skipped rather
    // than repeating the same failure.
    if (!play() && custom_) {
        (void)play_default();
    }
}

void MessageSound::try_out() {
    // Ignores both the enabled switch and the interval, and does not fall back to the chime, so a
    // custom file's error reaches the status text.
    auto played = play();
    if (played) {
        status_text_.reset();
    } else {
        status_text_ = std::move(played).error();
    }
}

void MessageSound::apply_chosen_message_sound(
    std::optional<expected<std::filesystem::path, std::string>> outcome) {
    choosing = false;
    // An empty outcome ends the choosing but leaves the settings and any earlier status text
    // untouched.
    if (!outcome) {
        return;
    }
    if (!*outcome) {
        status_text_ = std::move(*outcome).error();
        return;
    }
    save(enabled_, std::move(**outcome));
}

}  // namespace mirvok::window

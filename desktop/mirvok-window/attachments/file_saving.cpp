/*
 * Proposes a folder and a file name for a save and writes the chosen file without replacing an
 * existing one. A raw name is trimmed, filtered, guarded against device names and then tried
 * against the folder for a free spelling. That test is only a hint, because another process can
 * take the name before the write; the last step of the write is what refuses a taken name. Errors
 * travel as values and become the user's text according to their code.
 */
#include "mirvok-window/attachments/file_saving.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <utility>

#include "mirvok/utf8.hpp"

namespace mirvok::window {
namespace {

// The overload with an error code reports a failed lookup as false instead of throwing.
bool is_folder(const std::filesystem::path& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

// Following links; any failure to read the metadata counts as nothing there.
bool nothing_at(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0;
}

// "report.pdf" -> ("report", "pdf"); a name with no "." after its first character is all stem.
std::pair<std::string_view, std::optional<std::string_view>> split_extension(
    std::string_view name) {
    // The last dot decides: "a.tar.gz" splits into "a.tar" and "gz", while ".profile" stays whole.
    // "a." has an empty extension, not a missing one, so its dot survives numbering as "a (1).".
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {name, std::nullopt};
    }
    return {name.substr(0, dot), name.substr(dot + 1)};
}

bool is_forbidden(char32_t c) {
    if (c < 32 || (c >= 127 && c <= 159)) {
        return true;
    }
    switch (c) {
        case U'"':
        case U'*':
        case U'/':
        case U':':
        case U'<':
        case U'>':
        case U'?':
        case U'\\':
        case U'|':
            return true;
        default:
            return false;
    }
}

bool is_device_name(std::string_view name) {
    // Only the part before the first dot counts, so "con.tar.gz" is tested as "CON"; without a dot
    // the whole name is taken. The upper-casing is ASCII only and does not depend on the locale.
    std::string base(name.substr(0, name.find('.')));
    for (char& c : base) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
    for (std::string_view plain : kPlain) {
        if (base == plain) {
            return true;
        }
    }
    if (!base.starts_with("COM") && !base.starts_with("LPT")) {
        return false;
    }
    // The prefix test guarantees three bytes, so this is in range; it may be empty, and plain
    // "COM" is then no device name. "COM1" matches, "COM0" and "COM10" do not.
    const std::string_view digit = std::string_view(base).substr(3);
    if (digit.size() == 1) {
        return digit[0] >= '1' && digit[0] <= '9';
    }
    // The superscript digits take two bytes each in UTF-8, so they miss the one-byte case above
    // and are compared as strings.
    return digit == "¹" || digit == "²" || digit == "³";
}

// Trimmed of white space, then of trailing dots and spaces.
std::string_view trimmed_candidate(std::string_view text) {
    text = utf8::trim(text);
    // One loop for both characters, so mixed endings go as well: "a. ." becomes "a". A name of
    // dots alone becomes empty, which sends `safe_file_name` to its next candidate.
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view last_key_part(std::string_view key) {
    // Trailing slashes go first, so "a/b/" yields "b" and not an empty part; a key of slashes
    // alone yields an empty one.
    while (!key.empty() && key.back() == '/') {
        key.remove_suffix(1);
    }
    const std::size_t slash = key.rfind('/');
    return slash == std::string_view::npos ? key : key.substr(slash + 1);
}

// The mode a new file gets from open(..., 0666): the umask read without changing it (setting
// and restoring it would race with other threads creating files).
mode_t new_file_mode() {
    // Stays in force when the status file cannot be opened or has no such line.
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:")) {
            // The value is octal and follows the six characters of "Umask:"; `strtoul` skips the
            // white space between. A umask of 0027 gives the mode 0640.
            mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
            break;
        }
    }
    return 0666 & ~mask;
}

}  // namespace

std::filesystem::path downloads_folder() {
    const char* home = std::getenv("USERPROFILE");
    if (home == nullptr) {
        home = std::getenv("HOME");
    }
    if (home == nullptr || !is_folder(home)) {
        return {};
    }
    std::filesystem::path downloads = std::filesystem::path(home) / "Downloads";
    return is_folder(downloads) ? downloads : std::filesystem::path(home);
}

std::optional<std::filesystem::path> numbered_candidate_path(
    const std::filesystem::path& folder, std::string_view stem,
    std::optional<std::string_view> extension, std::uint32_t n) {
    std::string name(stem);
    name += " (" + std::to_string(n) + ")";
    if (extension) {
        name += '.';
        name += *extension;
    }
    std::filesystem::path candidate = folder / name;
    if (nothing_at(candidate)) {
        return candidate;
    }
    return std::nullopt;
}

std::string unique_download_path(const std::filesystem::path& folder, std::string_view name) {
    if (nothing_at(folder / name)) {
        return std::string(name);
    }
    // Both parts are views into `name`, which outlives the loop.
    const auto [stem, extension] = split_extension(name);
    for (std::uint32_t n = 1; n <= kNumberedNames; ++n) {
        if (auto free = numbered_candidate_path(folder, stem, extension, n)) {
            // Only the name goes back, since callers pass the folder to the prompt separately.
            return free->filename().string();
        }
    }
    // With every numbered name taken the plain one is offered again; `write_file_atomically`
    // refuses it if it still exists.
    return std::string(name);
}

void push_transformed_chars(std::string_view text, std::string& out) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A successful decode must move `pos` past the character, as the loop does not. On a bad
        // byte the loop itself steps by one, so it always comes to an end.
        const std::optional<char32_t> c = utf8::decode(text, pos);
        if (!c) {
            out += '_';
            ++pos;
        } else if (is_forbidden(*c)) {
            out += '_';
        } else {
            utf8::append(out, *c);
        }
    }
}

std::string safe_file_name(const std::optional<std::string>& display_name,
                           std::string_view media_key) {
    // In order of preference; an absent name, or one that trims to nothing, gives way to the key.
    std::array<std::optional<std::string_view>, 2> candidates = {
        display_name ? std::optional<std::string_view>(*display_name) : std::nullopt,
        last_key_part(media_key)};
    for (const std::optional<std::string_view>& candidate : candidates) {
        if (!candidate) {
            continue;
        }
        const std::string_view kept = trimmed_candidate(*candidate);
        if (kept.empty()) {
            continue;
        }
        std::string name;
        // Characters are replaced and never dropped, so a non-empty candidate stays non-empty:
        // "a/b?.txt" becomes "a_b_.txt".
        push_transformed_chars(kept, name);
        // Tests the filtered name, the one that will be used: "aux.txt" becomes "_aux.txt".
        if (is_device_name(name)) {
            name.insert(0, "_");
        }
        return name;
    }
    return std::string(kFallbackFileName);
}

std::string describe_save_error(const IoError& error) {
    const std::error_code& code = error.code;
    // Comparing with `std::errc` goes by the portable condition, so an errno value in the system
    // category matches too.
    if (code == std::errc::no_such_file_or_directory) {
        return std::string(kSaveFolderMissingText);
    }
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted) {
        return std::string(kSaveNoPermissionText);
    }
    if (code == std::errc::file_exists) {
        return std::string(kSaveNameTakenText);
    }
    if (code == std::errc::no_space_on_device) {
        return std::string(kSaveDiskFullText);
    }
    return std::string(kSaveFailedPrefix) + error.message;
}

std::string format_save_error(IoError error) {
    return describe_save_error(error);
}

expected<void, IoError> persist_by_link(TempFile file, const std::filesystem::path& target) {
    // `link` checks for the name and creates it in one step, so a file that appears at the last
    // moment makes it fail and is not overwritten.
    if (::link(file.path().c_str(), target.c_str()) != 0) {
        return unexpected(system_io_error(errno));
    }
    return {};  // the temporary name goes with `file`
}

expected<void, IoError> write_file_atomically(const std::filesystem::path& target,
                                              std::span<const std::uint8_t> bytes) {
    // The temporary file is made private; the copy the user keeps is an ordinary new file.
    auto file = write_temp_file_beside(target, bytes, new_file_mode());
    if (!file) {
        return unexpected(std::move(file.error()));
    }
    // On failure the error brings the temporary file back along with the reason, so another way
    // can be tried without writing the bytes again.
    auto moved = persist_temp_file_noclobber(std::move(*file), target);
    if (moved) {
        return {};
    }
    // Only this code leads to the hard link. Any other, such as a taken name, is final and is
    // reported below.
    if (moved.error().error.code == std::errc::invalid_argument) {
        return persist_by_link(std::move(moved.error().file), target);
    }
    return unexpected(std::move(moved.error().error));
}

}  // namespace mirvok::window

/*
 * Decides whether the marker file under the data home names the running executable. The query
 * finds the file, reads a bounded part of it, takes out the quoted path and its argument, and
 * compares resolved paths. A missing data home or marker gives NotRegistered, and each later
 * mismatch or failure gives Other.
 */
#include "mirvok-app/activator_registration.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "mirvok/utf8.hpp"

namespace mirvok::app {
namespace {

constexpr std::string_view kActivatorArgument = "-ToastActivated";

bool is_missing(const std::error_code& error) {
    // When a parent of the marker is a plain file the system reports not_a_directory, which
    // equally means that there is no marker.
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

}  // namespace

std::filesystem::path activator_marker_path(const std::filesystem::path& data_home) {
    return data_home / "mirvok-activator" / "LocalServer32";
}

ActivatorRegistration query_activator_registration(
    const std::optional<std::filesystem::path>& data_home,
    const std::optional<std::filesystem::path>& program) {
    if (!data_home) {
        return ActivatorRegistration::NotRegistered;
    }
    const auto marker = activator_marker_path(*data_home);
    std::error_code error;
    const auto status = std::filesystem::status(marker, error);
    if (error) {
        return is_missing(error) ? ActivatorRegistration::NotRegistered
                                 : ActivatorRegistration::Other;
    }
    if (!std::filesystem::is_regular_file(status)) {
        return ActivatorRegistration::Other;
    }
    std::ifstream in(marker, std::ios::binary);
    // The file can disappear between the status call and this open, so absence is told apart here
    // once more.
    if (!in) {
        return is_missing(std::error_code(errno, std::generic_category()))
                   ? ActivatorRegistration::NotRegistered
                   : ActivatorRegistration::Other;
    }
    // One byte past the limit tells a full buffer from an oversized value.
    std::string raw(kMaxRegistrationBytes + 1, '\0');
    in.read(raw.data(), static_cast<std::streamsize>(raw.size()));
    // A file shorter than the buffer sets the eof and fail bits, which is the usual case, so only
    // bad() counts as an error.
    if (in.bad()) {
        return ActivatorRegistration::Other;
    }
    raw.resize(static_cast<std::size_t>(in.gcount()));
    if (raw.size() > kMaxRegistrationBytes) {
        return ActivatorRegistration::Other;
    }
    // The size limit is applied before this cut, so an oversized file is refused even if a NUL
    // comes early.
    if (const auto nul = raw.find('\0'); nul != std::string::npos) {
        raw.resize(nul);
    }
    const std::string value = utf8::sanitize(raw);

    if (!program) {
        return ActivatorRegistration::Other;
    }
    if (value.empty() || value.front() != '"') {
        return ActivatorRegistration::Other;
    }
    // The next quote ends the path, with no escapes: in "/opt/a" it is found at 7 and the path is
    // the 6 characters before it.
    const auto closing = value.find('"', 1);
    if (closing == std::string::npos) {
        return ActivatorRegistration::Other;
    }
    const std::string registered = value.substr(1, closing - 1);
    if (utf8::trim(std::string_view(value).substr(closing + 1)) != kActivatorArgument) {
        return ActivatorRegistration::Other;
    }
    // canonical() follows symbolic links and fails for a path that does not exist, so a link to
    // this program still matches.
    const auto registered_resolved = std::filesystem::canonical(registered, error);
    if (error) {
        return ActivatorRegistration::Other;
    }
    const auto program_resolved = std::filesystem::canonical(*program, error);
    if (error) {
        return ActivatorRegistration::Other;
    }
    return registered_resolved == program_resolved ? ActivatorRegistration::Registered
                                                   : ActivatorRegistration::Other;
}

}  // namespace mirvok::app

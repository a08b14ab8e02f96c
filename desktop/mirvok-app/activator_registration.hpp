// Whether this copy of the program is the installed one. The installer writes the marker file
// `<data home>/mirvok-activator/LocalServer32`, whose text (up to a NUL) is the activator's
// command line: the program's path in double quotes, then "-ToastActivated". The copy counts as
// installed only when that path resolves to the running program itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace mirvok::app {

enum class ActivatorRegistration : std::uint8_t {
    Other = 0,          // unreadable, malformed, another program, or our own path unknown
    Registered = 1,     // registered for this program
    NotRegistered = 2,  // no data home, no folder or no file
};

inline constexpr std::uintmax_t kMaxRegistrationBytes = 65536;

// `data_home` is $XDG_DATA_HOME or $HOME/.local/share (none when neither is absolute);
// `program` is the running executable's path (none when it cannot be read).
ActivatorRegistration query_activator_registration(
    const std::optional<std::filesystem::path>& data_home,
    const std::optional<std::filesystem::path>& program);

// The marker's path under a data home.
std::filesystem::path activator_marker_path(const std::filesystem::path& data_home);

}  // namespace mirvok::app

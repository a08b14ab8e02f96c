/*
 * Finds the user's data folder by trying XDG_DATA_HOME, then HOME, then the password database, and
 * takes only absolute paths from each.
 */
#include "platform/user_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace mirvok::platform {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> absolute_env_path(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return std::nullopt;  // unset, empty or relative: not a usable location
    }
    // The path copies the text, so a later setenv cannot change it.
    return fs::path(value);
}

fs::path data_home_below(const fs::path& home) {
    return home / ".local" / "share";
}

}  // namespace

std::optional<fs::path> data_home_from_environment() {
    if (auto xdg = absolute_env_path("XDG_DATA_HOME")) {
        return xdg;
    }
    if (auto home = absolute_env_path("HOME")) {
        return data_home_below(*home);
    }
    return std::nullopt;
}

std::optional<fs::path> user_data_home() {
    if (auto from_environment = data_home_from_environment()) {
        return from_environment;
    }
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::array<char, 4096> buffer{};
    // A missing account returns 0 with found left null, so both are tested. An entry too long for
    // the buffer fails with ERANGE and gives none.
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return std::nullopt;
    }
    return data_home_below(found->pw_dir);
}

}  // namespace mirvok::platform

// Where the current user's data lives, by the XDG base-directory rules. Nothing here creates or
// tests a folder; the answers follow the environment at the time of the call.
//
// - `data_home_from_environment`: $XDG_DATA_HOME when it holds an absolute path (XDG asks to
//   ignore a relative or empty one), else $HOME/.local/share when HOME holds an absolute path;
//   none when the environment names neither.
// - `user_data_home`: the same, except that an environment naming neither falls back to the home
//   folder the password database gives the effective user; none only when that is unknown too.
#pragma once

#include <filesystem>
#include <optional>

namespace mirvok::platform {

std::optional<std::filesystem::path> data_home_from_environment();
std::optional<std::filesystem::path> user_data_home();

}  // namespace mirvok::platform

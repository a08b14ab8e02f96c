// Folders and files that only their owner may open, whatever the umask: folders 0700, files
// 0600. Each is created with its mode; one left with a looser mode (by an older version, or a
// umask that took too little) is tightened through a descriptor of the very folder or file, so
// nothing else can be changed in its place. A database path that is a link or not a plain file
// is refused; a folder may be a link to one. Results are the system's error codes; none on
// success.
#pragma once

#include <filesystem>
#include <system_error>

namespace mirvok::platform {

// The folder, created with its missing parents (these as the umask gives them), or tightened.
std::error_code make_private_folder(const std::filesystem::path& folder);

// The SQLite database file, created empty when missing, and its companions (-wal, -shm,
// -journal) that exist, tightened. SQLite gives the companions it creates later the mode of the
// database file.
std::error_code make_private_database(const std::filesystem::path& file);

}  // namespace mirvok::platform

// Where the program keeps its files: the data directory, the portable mode and the temporary
// directory.
//
// An installed copy keeps its data in "MIRVOK-DESKTOP" under $XDG_DATA_HOME (else
// $HOME/.local/share); that directory is neither created nor tested here, each writer creates it
// when it first writes. A portable copy keeps it in the directory that the application shell
// fixes once, at start and before any other thread exists, with `set_portable_data_directory`
// (by default "data" beside the program). The fixing is a once-only cell: the first success wins
// for the whole run, later calls fail, and reads after it take no lock. The folders created here
// are private to the user (0700, see platform/private_files.hpp).
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "std_compat/expected.hpp"

namespace mirvok {

inline constexpr std::string_view kInstalledFolderName = "MIRVOK-DESKTOP";
inline constexpr std::string_view kPortableFolderName = "data";
inline constexpr std::string_view kPortableTempFolderName = "tmp";
inline constexpr std::string_view kPortableNotAbsoluteText = "portable directory must be absolute";
inline constexpr std::string_view kPortableAlreadySetText =
    "portable data directory is already configured";

// An I/O failure: its kind as an error code and its message.
struct IoError {
    std::error_code code;
    std::string message;
    bool operator==(const IoError&) const = default;
};

// The system's error `code` (an errno value) with its own text.
IoError system_io_error(int code);

// The write-once cell behind the portable mode. The process has one (below); tests make their
// own.
class PortableDirectoryCell {
  public:
    // Creates the directory with its missing parents, then fills the cell. A path that is not
    // absolute fails with invalid_argument and creates nothing; a creation failure is returned as
    // the system reports it; a filled cell fails with file_exists (after the creation) and keeps
    // its first path.
    expected<void, IoError> set(std::filesystem::path path);
    // The stored path, or none while the cell is empty.
    const std::filesystem::path* get() const { return path_.load(std::memory_order_acquire); }

  private:
    std::mutex write_lock_;
    std::unique_ptr<const std::filesystem::path> owned_;
    std::atomic<const std::filesystem::path*> path_{nullptr};
};

// The data directory of an installed copy: $XDG_DATA_HOME/MIRVOK-DESKTOP, else
// $HOME/.local/share/MIRVOK-DESKTOP; none when neither variable holds an absolute path.
std::optional<std::filesystem::path> installed_data_directory();

// The folder of the running program (found through /proc/self/exe); none when the program's own
// path cannot be read.
std::optional<std::filesystem::path> program_directory();

// "data" beside the running program (found through /proc/self/exe); none when the program's own
// path cannot be read.
std::optional<std::filesystem::path> default_portable_data_directory();

// The program-wide operations on the process's own cell.
expected<void, IoError> set_portable_data_directory(std::filesystem::path path);
bool is_portable_mode();
std::optional<std::filesystem::path> data_directory();
// Installed: the system's temporary directory ("/tmp" when the environment names none that
// exists); never fails. Portable: "tmp" in the data directory, created on every call.
expected<std::filesystem::path, IoError> temp_directory();

// The same answers for a given cell.
std::optional<std::filesystem::path> data_directory(const PortableDirectoryCell& cell);
expected<std::filesystem::path, IoError> temp_directory(const PortableDirectoryCell& cell);

}  // namespace mirvok

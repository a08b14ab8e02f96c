/*
 * Creates private folders and SQLite files, and corrects the mode of ones already there. Both
 * entry points open the path first and hand the descriptor to tighten, which checks the kind, sets
 * the mode and closes it. The first error ends the call, and whatever was created or tightened
 * before it stays so.
 */
#include "platform/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

namespace mirvok::platform {
namespace {

std::error_code last_error() {
    return {errno, std::generic_category()};
}

// Gives the open folder or file exactly `mode`; `fd` is closed here.
std::error_code tighten(int fd, mode_t mode, bool folder) {
    // Both callers pass the result of open directly, so errno still holds the reason for a failed
    // open here.
    if (fd < 0) {
        return last_error();
    }
    std::error_code error;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = last_error();
    } else if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
        error =
            std::make_error_code(folder ? std::errc::not_a_directory : std::errc::invalid_argument);
    } else if ((st.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) {
        error = last_error();
    }
    ::close(fd);
    return error;
}

}  // namespace

std::error_code make_private_folder(const std::filesystem::path& folder) {
    std::error_code error;
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        std::filesystem::create_directories(folder.parent_path(), error);
        if (error) {
            return error;
        }
    }
    // The umask cuts the mode given to mkdir: under 0277 the folder starts as 0500, which its
    // owner can still open for reading, and tighten then makes it 0700.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return last_error();
    }
    return tighten(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), 0700, true);
}

std::error_code make_private_database(const std::filesystem::path& file) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, so tighten gets to refuse it.
    constexpr int kNoLink = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (auto error = tighten(::open(file.c_str(), kNoLink | O_CREAT, 0600), 0600, false)) {
        return error;
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const std::string companion = file.string() + suffix;
        const int fd = ::open(companion.c_str(), kNoLink);
        if (fd < 0 && errno == ENOENT) {
            continue;
        }
        if (auto error = tighten(fd, 0600, false)) {
            return error;
        }
    }
    return {};
}

}  // namespace mirvok::platform

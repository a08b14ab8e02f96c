/*
 * Opens a path once and makes the type check and all reads through that same descriptor, so the
 * file that was checked is the file that is read. A failure names the step it happened in, and
 * errno is turned into text straight away.
 */
#include "mirvok-core/media/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "mirvok/file_descriptor.hpp"

namespace mirvok::core::media {

std::string errno_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

expected<std::vector<std::uint8_t>, FileReadError> read_regular_file(
    const std::filesystem::path& path, std::size_t cap) {
    // O_NONBLOCK lets the open of a FIFO with no writer return at once, so the type check below
    // gets to run.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        // O_NOFOLLOW reports a final link as ELOOP.
        if (errno == ELOOP) {
            return unexpected(FileReadError{FileReadStep::NotRegular, {}});
        }
        return unexpected(FileReadError{FileReadStep::Open, errno_text(errno)});
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return unexpected(FileReadError{FileReadStep::Metadata, errno_text(errno)});
    }
    if (!S_ISREG(status.st_mode)) {
        return unexpected(FileReadError{FileReadStep::NotRegular, {}});
    }
    std::vector<std::uint8_t> bytes;
    const auto expected_size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
    // The reported size only reserves space; the loop runs to the end of the file or to `cap`.
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expected_size, cap)));
    std::uint8_t chunk[65536];
    // A longer file is cut without an error, so a result of exactly `cap` bytes does not tell
    // whether more followed.
    while (bytes.size() < cap) {
        const std::size_t want = std::min(sizeof chunk, cap - bytes.size());
        const ssize_t n = ::read(file.get(), chunk, want);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return unexpected(FileReadError{FileReadStep::Read, errno_text(errno)});
        }
        if (n == 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

}  // namespace mirvok::core::media

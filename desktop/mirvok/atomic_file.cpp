#include "mirvok/atomic_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace mirvok {
namespace {

thread_local std::optional<AtomicFileStep> t_fault;

bool faulted(AtomicFileStep step) {
    return t_fault == step;
}

// ".tmp" and six characters from the system's random source.
expected<std::string, IoError> temp_name() {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".tmp";
    while (name.size() < 10) {
        unsigned char byte = 0;
        if (::getrandom(&byte, 1, 0) != 1) {
            if (errno == EINTR) {
                continue;
            }
            return unexpected(system_io_error(errno));
        }
        // 248 = 4 * 62: the bytes above it are drawn again, so every character is as likely.
        if (byte < 248) {
            name += kAlphabet[byte % 62];
        }
    }
    return name;
}

}  // namespace

TempFile::TempFile(TempFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {
    other.path_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

TempFile::~TempFile() {
    release();
}

void TempFile::release() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

expected<void, IoError> TempFile::write_all(std::span<const std::uint8_t> bytes) {
    if (faulted(AtomicFileStep::Write)) {
        return unexpected(system_io_error(EIO));
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return unexpected(system_io_error(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

expected<void, IoError> TempFile::sync() {
    if (faulted(AtomicFileStep::Sync) || ::fsync(fd_) != 0) {
        return unexpected(system_io_error(faulted(AtomicFileStep::Sync) ? EIO : errno));
    }
    return {};
}

expected<void, IoError> TempFile::set_mode(mode_t mode) {
    if (::fchmod(fd_, mode) != 0) {
        return unexpected(system_io_error(errno));
    }
    return {};
}

// Hands the name over to the target once the move has succeeded.
struct TempFileAccess {
    static expected<void, PersistError> move(TempFile file, const std::filesystem::path& target,
                                             unsigned flags) {
        int code = 0;
        if (faulted(AtomicFileStep::Rename)) {
            code = EIO;
        } else if (::renameat2(AT_FDCWD, file.path_.c_str(), AT_FDCWD, target.c_str(), flags) !=
                   0) {
            code = errno;
        }
        if (code != 0) {
            return unexpected(PersistError{system_io_error(code), std::move(file)});
        }
        file.path_.clear();
        return {};
    }
};

expected<TempFile, IoError> create_temp_file_in(const std::filesystem::path& directory) {
    if (faulted(AtomicFileStep::Create)) {
        return unexpected(system_io_error(EIO));
    }
    // A name already taken is drawn again; a run of collisions means something else is wrong.
    for (int attempt = 0; attempt < 64; ++attempt) {
        auto name = temp_name();
        if (!name) {
            return unexpected(name.error());
        }
        auto path = directory / *name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            return TempFile(fd, std::move(path));
        }
        if (errno != EEXIST) {
            return unexpected(system_io_error(errno));
        }
    }
    return unexpected(system_io_error(EEXIST));
}

expected<TempFile, IoError> create_temp_file_beside(const std::filesystem::path& target) {
    const auto parent = target.parent_path();
    return create_temp_file_in(parent.empty() ? std::filesystem::path(".") : parent);
}

expected<void, PersistError> persist_temp_file(TempFile file, const std::filesystem::path& target) {
    return TempFileAccess::move(std::move(file), target, 0);
}

expected<void, PersistError> persist_temp_file_noclobber(TempFile file,
                                                         const std::filesystem::path& target) {
    return TempFileAccess::move(std::move(file), target, RENAME_NOREPLACE);
}

expected<TempFile, IoError> write_temp_file_beside(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes,
                                                   std::optional<mode_t> mode) {
    auto file = create_temp_file_beside(target);
    if (!file) {
        return file;
    }
    if (auto written = file->write_all(bytes); !written) {
        return unexpected(std::move(written.error()));
    }
    if (mode) {
        if (auto set = file->set_mode(*mode); !set) {
            return unexpected(std::move(set.error()));
        }
    }
    if (auto synced = file->sync(); !synced) {
        return unexpected(std::move(synced.error()));
    }
    return file;
}

expected<void, IoError> replace_file_atomically(const std::filesystem::path& target,
                                                std::span<const std::uint8_t> bytes) {
    auto file = write_temp_file_beside(target, bytes);
    if (!file) {
        return unexpected(std::move(file.error()));
    }
    if (auto moved = persist_temp_file(std::move(*file), target); !moved) {
        return unexpected(std::move(moved.error().error));
    }
    return {};
}

AtomicFileFault::AtomicFileFault(AtomicFileStep step) : previous_(t_fault) {
    t_fault = step;
}

AtomicFileFault::~AtomicFileFault() {
    t_fault = previous_;
}

}  // namespace mirvok

#include "mirvok-core/desktop_update/installer_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "mirvok/data_directory.hpp"

namespace mirvok::core {

expected<InstallerFile, std::string> InstallerFile::create(const std::filesystem::path& directory) {
    std::string folder = (directory / "MIRVOK-update-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {  // made 0700
        return unexpected(system_io_error(errno).message);
    }
    std::string path = folder + "/MIRVOK-update-XXXXXX.exe";
    // mkostemps opens with O_CREAT | O_EXCL, so nothing already there is ever written.
    const int fd = ::mkostemps(path.data(), 4, O_CLOEXEC);
    if (fd < 0 || ::fchmod(fd, 0700) != 0) {
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(path.c_str());
        }
        ::rmdir(folder.c_str());
        return unexpected(system_io_error(error).message);
    }
    return InstallerFile(std::move(folder), std::move(path), fd);
}

InstallerFile::InstallerFile(InstallerFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      path_(std::move(other.path_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      kept_(std::exchange(other.kept_, true)) {}

InstallerFile& InstallerFile::operator=(InstallerFile&& other) noexcept {
    if (this != &other) {
        release();
        folder_ = std::move(other.folder_);
        path_ = std::move(other.path_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        kept_ = std::exchange(other.kept_, true);
    }
    return *this;
}

InstallerFile::~InstallerFile() {
    release();
}

void InstallerFile::release() {
    close_descriptor();
    if (!kept_) {
        ::unlink(path_.c_str());
        ::rmdir(folder_.c_str());
        kept_ = true;
    }
}

expected<void, std::string> InstallerFile::write(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(descriptor_, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return unexpected(system_io_error(errno).message);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

expected<void, std::string> InstallerFile::flush() {
    if (::fsync(descriptor_) != 0) {
        return unexpected(system_io_error(errno).message);
    }
    return {};
}

void InstallerFile::close_descriptor() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

}  // namespace mirvok::core

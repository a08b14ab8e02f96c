#include "mirvok-window/settings/settings_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

namespace mirvok::window {

namespace {

constexpr int kNameTries = 100;

std::string errno_text(int error) { return std::generic_category().message(error); }

std::string random_suffix() {
    static constexpr std::string_view kChars =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kChars.size() - 1);
    std::string suffix(6, ' ');
    for (char& c : suffix) {
        c = kChars[pick(generator)];
    }
    return suffix;
}

}  // namespace

expected<void, std::string> write_settings_file(const std::filesystem::path& path,
                                                std::string_view bytes) {
    const std::filesystem::path directory = path.parent_path();
    if (directory.empty() || !path.has_filename()) {
        return unexpected(std::string(kNoSettingsDirectoryText));
    }
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        return unexpected(error.message());
    }
    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < kNameTries && fd < 0; ++attempt) {
        temporary = directory / (".tmp" + random_suffix());
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            return unexpected(errno_text(errno));
        }
    }
    if (fd < 0) {
        return unexpected(errno_text(EEXIST));
    }
    auto fail = [&](int code) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return unexpected(errno_text(code));
    };
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        return fail(errno);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        return fail(errno);
    }
    ::close(fd);
    return {};
}

}  // namespace mirvok::window

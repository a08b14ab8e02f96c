// The permission bits of what is on disk, and a umask set for one scope (the process's: set it
// while no other thread creates files).
#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace mirvok::testing {

// The mode bits of a folder or file, not following a link; -1 when it does not exist.
inline int mode_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return -1;
    }
    return static_cast<int>(st.st_mode & 07777);
}

class ScopedUmask {
  public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;
    ~ScopedUmask() { ::umask(old_); }

  private:
    mode_t old_;
};

}  // namespace mirvok::testing

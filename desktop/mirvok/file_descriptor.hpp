// Sole owner of an open file descriptor: closes it when destroyed. A negative value owns nothing
// (a failed open), so the result of open(2) can be taken as it is.
#pragma once

#include <unistd.h>

namespace mirvok {

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace mirvok

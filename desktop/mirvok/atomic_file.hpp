// Files written whole or not at all: a new temporary file beside the target, written, flushed to
// the disk and then moved over the target in one step, so a reader sees the old content or the
// new one and never a part of it.
//
// A temporary file is named ".tmp" and six random ASCII letters and digits, created exclusively
// with mode 0600, and removed when its object goes without being persisted. Failures are the
// system's own (`IoError`). `AtomicFileFault` makes one step fail on the calling thread, so tests
// can see what a failing disk leaves behind.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "mirvok/data_directory.hpp"
#include "std_compat/expected.hpp"

namespace mirvok {

class TempFile {
  public:
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    const std::filesystem::path& path() const { return path_; }
    expected<void, IoError> write_all(std::span<const std::uint8_t> bytes);
    // Flushes the content to the disk.
    expected<void, IoError> sync();
    // Replaces the private mode it was made with.
    expected<void, IoError> set_mode(mode_t mode);

  private:
    friend expected<TempFile, IoError> create_temp_file_in(const std::filesystem::path& directory);
    friend struct TempFileAccess;
    TempFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    void release();

    int fd_ = -1;
    std::filesystem::path path_;
};

struct PersistError {
    IoError error;
    TempFile file;  // still temporary
};

expected<TempFile, IoError> create_temp_file_in(const std::filesystem::path& directory);
// In the directory of `target` ("." when the target names none).
expected<TempFile, IoError> create_temp_file_beside(const std::filesystem::path& target);

// Moves the file over the target, replacing an existing file in one step.
expected<void, PersistError> persist_temp_file(TempFile file, const std::filesystem::path& target);
// The same, but an existing target is kept and the move fails with `file_exists`.
expected<void, PersistError> persist_temp_file_noclobber(TempFile file,
                                                         const std::filesystem::path& target);

// The first steps of every whole write: a temporary file beside the target holding the bytes,
// with `mode` when given, flushed to the disk.
expected<TempFile, IoError> write_temp_file_beside(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes,
                                                   std::optional<mode_t> mode = std::nullopt);

// The whole write: a temporary file beside the target, the bytes, a flush, the move. On failure
// the temporary file is gone and the target is as it was.
expected<void, IoError> replace_file_atomically(const std::filesystem::path& target,
                                                std::span<const std::uint8_t> bytes);

enum class AtomicFileStep : std::uint8_t { Create, Write, Sync, Rename };

// While it lives, the given step fails on this thread with `io_error` as if the system refused.
class AtomicFileFault {
  public:
    explicit AtomicFileFault(AtomicFileStep step);
    AtomicFileFault(const AtomicFileFault&) = delete;
    AtomicFileFault& operator=(const AtomicFileFault&) = delete;
    ~AtomicFileFault();

  private:
    std::optional<AtomicFileStep> previous_;
};

}  // namespace mirvok

// The width, height and duration of an MP4 attachment, read by FFmpeg's demuxer from a temporary
// copy: ".tmp", six random letters or digits and ".mp4", created exclusively (mode 0600) in the
// program's temporary directory and removed on every path. The container's headers are read and
// the first frames probed for their sizes; the demuxer may open no file but the copy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "std_compat/expected.hpp"

namespace mirvok::core::media {

// The private copy FFmpeg reads: the file goes with the object, on every path.
class TemporaryVideoCopy {
  public:
    TemporaryVideoCopy() = default;
    TemporaryVideoCopy(const TemporaryVideoCopy&) = delete;
    TemporaryVideoCopy& operator=(const TemporaryVideoCopy&) = delete;
    ~TemporaryVideoCopy();

    // Creates the copy in `directory` and writes `bytes` to it, closing it for reading.
    expected<void, std::string> fill(const std::filesystem::path& directory,
                                     std::span<const std::uint8_t> bytes);
    const std::string& path() const { return path_; }

  private:
    expected<void, std::string> create(const std::filesystem::path& directory);
    expected<void, std::string> write_all(std::span<const std::uint8_t> bytes);

    int fd_ = -1;
    std::string path_;
};

struct VideoFacts {
    std::uint32_t width = 0;  // 0 without a video track
    std::uint32_t height = 0;
    std::int64_t duration = 0;  // in 100-nanosecond ticks
    bool operator==(const VideoFacts&) const = default;
};

// An I/O failure as the system words it, or the demuxer's own text.
expected<VideoFacts, std::string> read_video_facts(std::span<const std::uint8_t> bytes);
// The same with the copy in `directory`.
expected<VideoFacts, std::string> read_video_facts_in(const std::filesystem::path& directory,
                                                      std::span<const std::uint8_t> bytes);

}  // namespace mirvok::core::media

/*
 * Writes the video bytes to a temporary file, lets FFmpeg open and probe it, and copies out the
 * size and duration. TemporaryVideoCopy owns the file: create names and opens it, write_all fills
 * and closes it, and the destructor removes it. FFmpeg opens the copy by path, so it must be
 * completely written first. Errors travel as text, from errno or from the demuxer.
 */
#include "mirvok-core/media/video_facts.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <system_error>

#include "mirvok-core/media/av_input.hpp"
#include "mirvok-core/media/file_read.hpp"
#include "mirvok/data_directory.hpp"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace mirvok::core::media {
namespace {

std::string av_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

// Covers an object never filled, one whose write failed with the descriptor still open, and one
// filled and closed. path_ is set only once create has made the file, so a clashing file of
// someone else is never unlinked.
TemporaryVideoCopy::~TemporaryVideoCopy() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!path_.empty()) {
        ::unlink(path_.c_str());
    }
}

expected<void, std::string> TemporaryVideoCopy::create(const std::filesystem::path& directory) {
    static constexpr char kAlphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // A clash with a file of another run only draws another name.
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char random[6];
        if (RAND_bytes(random, sizeof random) != 1) {
            // RAND_bytes does not report through errno, so a fixed I/O error stands for its
            // failure.
            return unexpected(errno_text(EIO));
        }
        std::string name = ".tmp";
        for (unsigned char r : random) {
            // sizeof counts the terminating zero, hence the - 1: 62 characters, where r = 61 gives
            // '9' and r = 62 starts again at 'a'.
            name += kAlphabet[r % (sizeof kAlphabet - 1)];
        }
        name += ".mp4";
        const std::string path = (directory / name).string();
        // O_EXCL makes an existing name fail with EEXIST instead of opening that file; only this
        // error leads to another attempt.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_ = fd;
            path_ = path;
            return {};
        }
        if (errno != EEXIST) {
            return unexpected(errno_text(errno));
        }
    }
    return unexpected(errno_text(EEXIST));
}

expected<void, std::string> TemporaryVideoCopy::write_all(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return unexpected(errno_text(errno));
        }
        // write may take fewer bytes than offered, so the loop goes on with the rest.
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    const int fd = fd_;
    // Cleared before the close, so the destructor cannot close the same number again, even when
    // close reports an error; by then another thread may have been given it.
    fd_ = -1;
    if (::close(fd) != 0) {
        return unexpected(errno_text(errno));
    }
    return {};
}

// Meant for one call per object: a second would replace path_, and the first file would no longer
// be removed.
expected<void, std::string> TemporaryVideoCopy::fill(const std::filesystem::path& directory,
                                                     std::span<const std::uint8_t> bytes) {
    if (auto created = create(directory); !created) {
        return created;
    }
    return write_all(bytes);
}

expected<VideoFacts, std::string> read_video_facts_in(const std::filesystem::path& directory,
                                                      std::span<const std::uint8_t> bytes) {
    // Failures come back as values; the library's own log would only reach stderr.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    // Declared before `input`, so it is destroyed after it: the demuxer is done with the file
    // before the file is removed.
    TemporaryVideoCopy copy;
    if (auto filled = copy.fill(directory, bytes); !filled) {
        return unexpected(std::move(filled.error()));
    }
    const AVInputFormat* mp4 = av_find_input_format("mp4");
    AVDictionary* options = nullptr;
    // The demuxer may not follow references out of the copy.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "enable_drefs", "0", 0);
    AVFormatContext* raw = nullptr;
    const int opened = avformat_open_input(&raw, copy.path().c_str(), mp4, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so it is freed on
    // success and failure alike. A failed open has already freed the context, which is why `raw`
    // gets its owner only after the check.
    av_dict_free(&options);
    if (opened < 0) {
        return unexpected(av_text(opened));
    }
    const AvInput input(raw);
    // The sizes of some codecs are known only once a first frame is read.
    if (const int probed = avformat_find_stream_info(input.get(), nullptr); probed < 0) {
        return unexpected(av_text(probed));
    }
    VideoFacts facts;
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // No video stream is not an error: the sizes stay 0 and the duration is still read.
    if (stream >= 0) {
        const AVCodecParameters* codec = input->streams[stream]->codecpar;
        // Without the clamp a negative width such as -1 would become 4294967295.
        facts.width = static_cast<std::uint32_t>(std::max(codec->width, 0));
        facts.height = static_cast<std::uint32_t>(std::max(codec->height, 0));
    }
    // An unknown duration stays 0. A clip of 2.5 s is reported as 2500000 and becomes 25000000
    // ticks.
    if (input->duration != AV_NOPTS_VALUE) {
        // AV_TIME_BASE is microseconds; a tick is 100 ns.
        facts.duration = input->duration * 10;
    }
    return facts;
}

expected<VideoFacts, std::string> read_video_facts(std::span<const std::uint8_t> bytes) {
    auto directory = temp_directory();
    if (!directory) {
        return unexpected(directory.error().message);
    }
    return read_video_facts_in(*directory, bytes);
}

}  // namespace mirvok::core::media

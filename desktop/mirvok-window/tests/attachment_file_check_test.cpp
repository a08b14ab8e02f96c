// The picked file's check on real files in a scratch folder: the size bounds, folders, FIFOs,
// missing paths and links, the extension rule, the thumbnail by the lower-cased extension, and
// the failures only a replaced system call can bring about here (the tests run as root): a
// denied metadata read, a file that grows or turns into a FIFO after its metadata was read, a
// refused open and a read that fails on the opened descriptor.
#include "mirvok-window/attachments/attachment_file_check.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "mirvok-core/digest.hpp"
#include "mirvok/input_checks.hpp"
#include "testing/encoded_images.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_images.hpp"
#include "testing/test_video.hpp"

namespace mirvok::window::test {
namespace {

namespace fs = std::filesystem;

// Read in one piece: a byte at a time, the 25 MiB case alone took seconds under the sanitizer.
std::string file_text(const fs::path& path) {
    // The string gets the file's full length first, so that one read call can fill it. An empty
    // file gives an empty string, and a missing path makes file_size throw; the table below calls
    // this for accepted rows, whose file is still there.
    std::string bytes(fs::file_size(path), '\0');
    std::ifstream(path, std::ios::binary)
        .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Writes one byte and then stretches the file to the wanted size. The added bytes read as zeros,
// so the 25 MiB cases need no string of that size in memory just to create the file.
void write_sized(const fs::path& path, std::uint64_t size) {
    write_file(path, "x");
    fs::resize_file(path, size);
}

// A template because the byte containers passed in differ in type: encoded pictures hold plain
// chars, the MP4 unsigned bytes. Begin and end iterators over byte-sized elements are enough.
template <class Container>
std::string as_text(const Container& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Decodes the encoded bytes again, so the size is that of the picture itself. Bytes that Qt cannot
// decode give 0x0, which matches none of the expected sizes. The reference must not be null:
// callers assert that first.
QSize thumbnail_size(const EncodedImageRef& image) {
    QImage decoded;
    decoded.loadFromData(image->bytes());
    return decoded.size();
}

// Stands in for stat and fails in stat's own manner, with -1 and the reason in errno. Changing the
// file's mode would not do here, since root may read the metadata anyway.
int deny_metadata(const char*, struct stat*) {
    errno = EACCES;
    return -1;
}
// The metadata of a small file whatever is there now.
int small_regular_file(const char*, struct stat* out) {
    *out = {};
    // A regular file of 10 bytes passes both the type rule and the size bounds, so a refusal has
    // to come from what is found after the open.
    out->st_mode = S_IFREG | 0644;
    out->st_size = 10;
    return 0;
}
int refuse_open(const char*, int) {
    errno = EACCES;
    return -1;
}
// A descriptor of the file that cannot be read from.
int open_write_only(const char* path, int) {
    // The flags asked for are ignored. The open itself succeeds, and a later read on the
    // write-only descriptor fails with EBADF.
    return ::open(path, O_WRONLY | O_CLOEXEC);
}

// Each pair holds the metadata call first and the open call second. One of the two is replaced and
// the other stays real, so a refusal can be traced to a single step.
const AttachmentFileCalls kDeniedMetadata{deny_metadata, system_attachment_file_calls().open};
const AttachmentFileCalls kStaleMetadata{small_regular_file, system_attachment_file_calls().open};
const AttachmentFileCalls kRefusedOpen{::stat, refuse_open};
const AttachmentFileCalls kUnreadable{::stat, open_write_only};

// One row of the table. make creates the file inside the given folder and returns the path to
// check. calls is not owned and must outlive the row, as the constants above do. With no refusal
// and no thumbnail the file must be accepted with a null preview; on refused rows the thumbnail is
// not looked at.
struct FileCase {
    const char* name;
    std::function<fs::path(const fs::path& dir)> make;
    const AttachmentFileCalls* calls;
    std::optional<std::string> refusal;  // none: accepted
    std::optional<QSize> thumbnail;      // accepted with a thumbnail of this size
};

TEST(CheckAttachmentFile, RealFilesAgainstEveryRule) {
    using mirvok::testing::encode_image;
    using mirvok::testing::filled;
    const AttachmentFileCalls* real = &system_attachment_file_calls();
    const std::string size_text(kAttachmentSizeText);
    const std::string single_text(kAttachmentNotSingleFileText);
    const std::vector<FileCase> cases = {
        {"exactly 25 MiB",
         [](const fs::path& d) {
             // 25 MiB is 26,214,400 bytes. The limit itself is still accepted, and the next row
             // shows that 26,214,401 bytes are refused.
             write_sized(d / "exact.bin", kMaxAttachmentBytes);
             return d / "exact.bin";
         },
         real, std::nullopt, std::nullopt},
        {"one byte over 25 MiB",
         [](const fs::path& d) {
             write_sized(d / "over.bin", kMaxAttachmentBytes + 1);
             return d / "over.bin";
         },
         real, size_text, std::nullopt},
        {"empty",
         [](const fs::path& d) {
             // Zero bytes is the other end of the size rule and gets the same text as a file that
             // is too large.
             write_file(d / "empty.txt", "");
             return d / "empty.txt";
         },
         real, size_text, std::nullopt},
        {"a folder",
         [](const fs::path& d) {
             // The name carries a picture's extension on purpose: the refusal must come from the
             // file type, not from the extension rule.
             fs::create_directory(d / "folder.png");
             return d / "folder.png";
         },
         real, single_text, std::nullopt},
        {"a FIFO",
         [](const fs::path& d) {
             // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not
             // compile in a lambda that returns a path.
             EXPECT_EQ(::mkfifo((d / "pipe.txt").c_str(), 0600), 0);
             return d / "pipe.txt";
         },
         real, single_text, std::nullopt},
        {"a FIFO put there after the metadata check",
         [](const fs::path& d) {
             // The faked metadata lets the check get as far as opening the FIFO. A plain blocking
             // open for reading would wait for a writer, and there is none here, so such a change
             // would hang this test instead of failing it.
             EXPECT_EQ(::mkfifo((d / "swapped.txt").c_str(), 0600), 0);
             return d / "swapped.txt";
         },
         &kStaleMetadata, single_text, std::nullopt},
        {"a missing path", [](const fs::path& d) { return d / "gone.txt"; }, real,
         std::string(kAttachmentNotFoundText), std::nullopt},
        {"a link to nothing",
         [](const fs::path& d) {
             // The target comes first and the link second. stat follows the link, finds nothing
             // there and reports the same error as for a missing path, hence the same text.
             fs::create_symlink(d / "nowhere.txt", d / "dangling.txt");
             return d / "dangling.txt";
         },
         real, std::string(kAttachmentNotFoundText), std::nullopt},
        {"a link to itself",
         [](const fs::path& d) {
             // Following this link never ends, so stat gives ELOOP. That has no text of its own
             // and is shown as the general prefix plus the system's message.
             fs::create_symlink(d / "loop.txt", d / "loop.txt");
             return d / "loop.txt";
         },
         real,
         std::string(kAttachmentReadFailurePrefix) +
             std::make_error_code(std::errc::too_many_symbolic_link_levels).message(),
         std::nullopt},
        {"no extension",
         [](const fs::path& d) {
             write_file(d / "README", "text");
             return d / "README";
         },
         real, std::string(kFileNeedsExtensionText), std::nullopt},
        {"a 13-letter extension",
         [](const fs::path& d) {
             write_file(d / "notes.abcdefghijklm", "text");
             return d / "notes.abcdefghijklm";
         },
         real, std::string(kUnsupportedExtensionText), std::nullopt},
        {"a 12-letter extension",
         [](const fs::path& d) {
             // Together with the row above this pins the length bound: 12 letters pass and 13 do
             // not. The extension names no known type, so an unfamiliar one is no reason to
             // refuse.
             write_file(d / "notes.abcdefghijkl", "text");
             return d / "notes.abcdefghijkl";
         },
         real, std::nullopt, std::nullopt},
        {"PNG in capitals",
         [](const fs::path& d) {
             // Small pictures are scaled up: 100x50 times 6.4 gives 640x320. The capitals in the
             // name must not cost the file its thumbnail.
             write_file(d / "photo.PNG", as_text(encode_image(filled(100, 50, Qt::red), "png")));
             return d / "photo.PNG";
         },
         real, std::nullopt, QSize(640, 320)},
        {"a large JPEG",
         [](const fs::path& d) {
             // Scaled down by 0.16, from 4000x3000 to 640x480, with the proportions kept.
             write_file(d / "big.jpeg",
                        as_text(encode_image(filled(4000, 3000, Qt::blue), "jpeg")));
             return d / "big.jpeg";
         },
         real, std::nullopt, QSize(640, 480)},
        {"a PNG named txt",
         [](const fs::path& d) {
             // Valid PNG bytes under another extension are accepted without a thumbnail, as the
             // extension decides whether one is tried, not the content.
             write_file(d / "photo.txt", as_text(encode_image(filled(100, 50, Qt::red), "png")));
             return d / "photo.txt";
         },
         real, std::nullopt, std::nullopt},
        {"an unreadable picture",
         [](const fs::path& d) {
             // A picture that cannot be decoded is still a sendable file: it loses its preview and
             // is not refused.
             write_file(d / "broken.png", "not a picture");
             return d / "broken.png";
         },
         real, std::nullopt, std::nullopt},
        {"MP4 in capitals",
         [](const fs::path& d) {
             // The 64x48 video yields a 320x240 thumbnail, five times its size and smaller than
             // the 640 wide ones made from pictures.
             write_file(d / "clip.MP4", as_text(mirvok::testing::make_mp4(d, 64, 48, 10, 10)));
             return d / "clip.MP4";
         },
         real, std::nullopt, QSize(320, 240)},
        {"denied metadata",
         [](const fs::path& d) {
             write_file(d / "secret.txt", "text");
             return d / "secret.txt";
         },
         &kDeniedMetadata, std::string(kAttachmentNoPermissionText), std::nullopt},
        {"grown past 25 MiB after the metadata check",
         [](const fs::path& d) {
             // The metadata claims 10 bytes while the file holds one byte too many, so the size
             // has to be judged again after the open.
             write_sized(d / "grown.bin", kMaxAttachmentBytes + 1);
             return d / "grown.bin";
         },
         &kStaleMetadata, size_text, std::nullopt},
        {"emptied after the metadata check",
         [](const fs::path& d) {
             write_file(d / "emptied.bin", "");
             return d / "emptied.bin";
         },
         &kStaleMetadata, size_text, std::nullopt},
        {"a refused open",
         [](const fs::path& d) {
             // The error is EACCES as in the denied metadata row, yet the text differs: a failed
             // open is reported with the prefix and the system's message, not with the
             // no-permission text.
             write_file(d / "locked.txt", "text");
             return d / "locked.txt";
         },
         &kRefusedOpen,
         std::string(kAttachmentReadFailurePrefix) +
             std::make_error_code(std::errc::permission_denied).message(),
         std::nullopt},
        {"a read that fails",
         [](const fs::path& d) {
             write_file(d / "unreadable.txt", "text");
             return d / "unreadable.txt";
         },
         &kUnreadable,
         std::string(kAttachmentReadFailurePrefix) +
             std::make_error_code(std::errc::bad_file_descriptor).message(),
         std::nullopt},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each row, so names cannot clash. It has to stay in scope to the end
        // of the iteration because the hash comparison reads the file again.
        mirvok::testing::TempDir scratch;
        const fs::path path = c.make(scratch.path());
        auto result = check_attachment_file(path, *c.calls);
        if (c.refusal) {
            // ASSERT ends the whole test here, which keeps error() from being called on a result
            // that holds a value.
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), *c.refusal);
            continue;
        }
        // The streamed error is evaluated when the assertion fails, so a successful result is not
        // asked for an error.
        ASSERT_TRUE(result) << result.error();
        const auto* file = std::get_if<attachment_sources::File>(&result->source);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->path, path);
        EXPECT_TRUE(std::holds_alternative<attachment_states::Ready>(result->state));
        // The expected hash is taken from the bytes on disk, which shows that the check read the
        // complete file, up to the 25 MiB one.
        EXPECT_EQ(result->content_sha256, core::sha256(file_text(path)));
        if (c.thumbnail) {
            ASSERT_NE(result->preview, nullptr);
            EXPECT_EQ(thumbnail_size(result->preview), *c.thumbnail);
        } else {
            EXPECT_EQ(result->preview, nullptr);
        }
    }
}

// Calls the thumbnail function directly with bytes and an extension, leaving out the file checks.
// The extension is passed in lower case here, as the caller is expected to have lowered it.
TEST(MakeAttachmentThumbnail, VideoOnlyForMp4AndAnimationsKeptWhenSmall) {
    using mirvok::testing::gif_animation;
    using mirvok::testing::padded_gif;
    mirvok::testing::TempDir scratch;
    const auto mp4 = mirvok::testing::make_mp4(scratch.path(), 64, 48, 10, 10);
    const auto png =
        mirvok::testing::encode_image(mirvok::testing::filled(100, 50, Qt::red), "png");
    // A view into png, not a copy, so png must outlive it. The rows below copy the bytes into
    // their own vectors.
    const std::span<const std::uint8_t> png_bytes(reinterpret_cast<const std::uint8_t*>(png.data()),
                                                  static_cast<std::size_t>(png.size()));
    // No format means that a null thumbnail is expected; the size is then left unread.
    struct ThumbCase {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* extension;
        std::optional<ImageFormat> format;
        QSize size;
    };
    // The same MP4 and PNG bytes appear under the right and the wrong extension, and a mismatch
    // gives no thumbnail instead of a try with the other decoder. The small GIF stays a GIF at
    // 100x80, while the padded one becomes a PNG scaled by 6.4 to 640x512.
    const std::vector<ThumbCase> cases = {
        {"mp4", mp4, "mp4", ImageFormat::Jpeg, QSize(320, 240)},
        {"a video named png", mp4, "png", std::nullopt, {}},
        {"a picture named mp4", {png_bytes.begin(), png_bytes.end()}, "mp4", std::nullopt, {}},
        {"png", {png_bytes.begin(), png_bytes.end()}, "png", ImageFormat::Png, QSize(640, 320)},
        {"small animated gif", gif_animation(100, 80, 3), "gif", ImageFormat::Gif, QSize(100, 80)},
        {"2 MB animated gif", padded_gif(gif_animation(100, 80, 3), 2'000'000), "gif",
         ImageFormat::Png, QSize(640, 512)},
    };
    for (const ThumbCase& c : cases) {
        SCOPED_TRACE(c.name);
        const EncodedImageRef thumbnail = make_attachment_thumbnail(c.bytes, c.extension);
        if (!c.format) {
            EXPECT_EQ(thumbnail, nullptr);
            continue;
        }
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_EQ(thumbnail->format(), *c.format);
        EXPECT_EQ(thumbnail_size(thumbnail), c.size);
    }
}

// The prefix is written out here, while the table above takes it from its constant, so a new
// wording has to be entered here too. The rest comes from the error code because the system's text
// can differ between platforms.
TEST(FormatErrorMessage, PrefixThenTheSystemsMessage) {
    const std::error_code error = std::make_error_code(std::errc::io_error);
    EXPECT_EQ(format_error_message(error), "无法读取所选文件：" + error.message());
}

}  // namespace
}  // namespace mirvok::window::test

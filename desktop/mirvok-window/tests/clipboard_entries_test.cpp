// What a paste finds on the clipboard: the entries read from the mime data in its own order, and
// the split into the first image and the paths before it.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <string>
#include <vector>

#include "mirvok-window/attachments/clipboard_entries.hpp"

namespace mirvok::window::test {
namespace {

namespace entries = clipboard_entries;
using Paths = std::vector<std::filesystem::path>;

ClipboardEntry image(ImageFormat format, const char* bytes) {
    return entries::Image{format, QByteArray(bytes)};
}
ClipboardEntry files(Paths paths) {
    return entries::Files{std::move(paths)};
}

struct SplitCase {
    const char* name;
    std::vector<ClipboardEntry> entries;
    std::optional<std::string> image;  // its bytes
    std::optional<Paths> paths;
};

TEST(SplitClipboardEntries, FirstImageAndTheLastFilesBeforeIt) {
    const std::vector<SplitCase> cases = {
        {"nothing", {}, std::nullopt, std::nullopt},
        {"text only", {entries::Text{}, entries::Text{}}, std::nullopt, std::nullopt},
        {"files, an image, files: the image and the first list",
         {files({"/a.txt"}), image(ImageFormat::Png, "one"), files({"/b.txt"})},
         "one",
         Paths{"/a.txt"}},
        {"two lists: the second",
         {files({"/a.txt", "/c.txt"}), entries::Text{}, files({"/b.txt"})},
         std::nullopt,
         Paths{"/b.txt"}},
        {"two images: the first",
         {entries::Text{}, image(ImageFormat::Jpeg, "first"), image(ImageFormat::Png, "second")},
         "first",
         std::nullopt},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ClipboardSplit split = split_clipboard_entries(c.entries);
        ASSERT_EQ(split.image.has_value(), c.image.has_value());
        if (c.image) {
            EXPECT_EQ(split.image->bytes.toStdString(), *c.image);
        }
        EXPECT_EQ(split.paths, c.paths);
    }
}

struct ReadCase {
    const char* name;
    std::vector<std::pair<QString, QByteArray>> formats;
    // Per entry: "text", "files:<n>" or the image's format number and bytes.
    std::vector<std::string> expected;
};

std::string describe(const ClipboardEntry& entry) {
    if (std::holds_alternative<entries::Text>(entry)) {
        return "text";
    }
    if (const auto* f = std::get_if<entries::Files>(&entry)) {
        std::string text = "files";
        for (const auto& path : f->paths) {
            text += ":" + path.string();
        }
        return text;
    }
    const auto& i = std::get<entries::Image>(entry);
    return "image" + std::to_string(static_cast<int>(i.format)) + ":" + i.bytes.toStdString();
}

TEST(ReadClipboardEntries, FormatsInOrderWithTheirOwnBytes) {
    const QByteArray uris = "file:///tmp/a.txt\r\nhttps://example.invalid/b.png\r\n";
    const std::vector<ReadCase> cases = {
        {"each image format keeps its bytes undecoded",
         {{"image/png", "p"},
          {"image/jpeg", "j"},
          {"image/webp", "w"},
          {"image/gif", "g"},
          {"image/bmp", "b"},
          {"image/svg+xml", "s"},
          {"image/tiff", "t"}},
         {"image0:p", "image1:j", "image2:w", "image3:g", "image5:b", "image4:s", "image6:t"}},
        {"text, then files with only the local ones",
         {{"text/plain", "hello"}, {"text/uri-list", uris}},
         {"text", "files:/tmp/a.txt"}},
        {"a list of web addresses is no file list",
         {{"text/uri-list", "https://example.invalid/b.png\r\n"}},
         {}},
        {"formats the paste does not know are passed over",
         {{"application/x-qt-image", "x"}, {"text/html", "<b>hi</b>"}, {"image/png", "p"}},
         {"image0:p"}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        for (const auto& [format, bytes] : c.formats) {
            data.setData(format, bytes);
        }
        std::vector<std::string> found;
        for (const ClipboardEntry& entry : read_clipboard_entries(data)) {
            found.push_back(describe(entry));
        }
        EXPECT_EQ(found, c.expected);
    }
}

}  // namespace
}  // namespace mirvok::window::test

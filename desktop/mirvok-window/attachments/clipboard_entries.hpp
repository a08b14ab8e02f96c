// What a paste into the composer finds on the clipboard. `read_clipboard_entries` lists the
// clipboard's formats in their own order: an image entry for each image format (PNG, JPEG, WebP,
// GIF and BMP, and SVG and TIFF, which the image check refuses) with the format's bytes exactly
// as the clipboard holds them, never decoded here; a file list for a URI list that names local
// files (other URLs are not files); a text entry for plain text. `split_clipboard_entries` walks
// them: text does not count, a file list replaces the paths of an earlier one, and the first
// image ends the walk with the paths seen so far. UI thread.
#pragma once

#include <QByteArray>

#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

#include "mirvok-window/image_decoding.hpp"

class QMimeData;

namespace mirvok::window {

namespace clipboard_entries {
struct Text {};
struct Image {
    ImageFormat format;
    QByteArray bytes;
};
struct Files {
    std::vector<std::filesystem::path> paths;
};
}  // namespace clipboard_entries

using ClipboardEntry =
    std::variant<clipboard_entries::Text, clipboard_entries::Image, clipboard_entries::Files>;

struct ClipboardSplit {
    std::optional<clipboard_entries::Image> image;
    std::optional<std::vector<std::filesystem::path>> paths;
};

ClipboardSplit split_clipboard_entries(std::vector<ClipboardEntry> entries);

// The local files among the data's URLs, in their order.
std::vector<std::filesystem::path> local_file_paths(const QMimeData& data);

std::vector<ClipboardEntry> read_clipboard_entries(const QMimeData& data);

}  // namespace mirvok::window

/*
 * Turns the clipboard's MIME data into typed entries and boils these down to at most one image and
 * one list of paths. The order in which the clipboard offers its formats is kept and decides the
 * outcome, since files offered after an image are never reached. No state is held between calls,
 * and the split consumes the vector it is given.
 */
#include "mirvok-window/attachments/clipboard_entries.hpp"

#include <QMimeData>
#include <QUrl>

#include <string_view>
#include <utility>

namespace mirvok::window {

namespace entries = clipboard_entries;

namespace {

// The match is exact and case-sensitive: a type with parameters, such as "image/png;x=1", yields
// nothing and is skipped by the reader.
std::optional<ImageFormat> clipboard_image_format(const QString& mime) {
    static constexpr std::pair<std::string_view, ImageFormat> kFormats[] = {
        {"image/png", ImageFormat::Png},   {"image/jpeg", ImageFormat::Jpeg},
        {"image/webp", ImageFormat::WebP}, {"image/gif", ImageFormat::Gif},
        {"image/bmp", ImageFormat::Bmp},   {"image/svg+xml", ImageFormat::Svg},
        {"image/tiff", ImageFormat::Tiff},
    };
    for (const auto& [name, format] : kFormats) {
        if (mime == QLatin1StringView(name.data(), static_cast<qsizetype>(name.size()))) {
            return format;
        }
    }
    return std::nullopt;
}

}  // namespace

ClipboardSplit split_clipboard_entries(std::vector<ClipboardEntry> entries) {
    ClipboardSplit split;
    for (ClipboardEntry& entry : entries) {
        if (auto* image = std::get_if<entries::Image>(&entry)) {
            split.image = std::move(*image);
            // With a URI list, PNG and JPEG offered in that order, the result holds the paths and
            // the PNG, and the JPEG is ignored.
            break;
        }
        if (auto* files = std::get_if<entries::Files>(&entry)) {
            split.paths = std::move(files->paths);
        }
    }
    return split;
}

std::vector<std::filesystem::path> local_file_paths(const QMimeData& data) {
    std::vector<std::filesystem::path> paths;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) {
            paths.emplace_back(url.toLocalFile().toStdString());
        }
    }
    return paths;
}

std::vector<ClipboardEntry> read_clipboard_entries(const QMimeData& data) {
    std::vector<ClipboardEntry> found;
    for (const QString& mime : data.formats()) {
        if (const std::optional<ImageFormat> format = clipboard_image_format(mime)) {
            // The clipboard's own bytes: asking Qt for the image would decode it at any size.
            found.emplace_back(entries::Image{*format, data.data(mime)});
        } else if (mime == QLatin1StringView("text/uri-list")) {
            std::vector<std::filesystem::path> paths = local_file_paths(data);
            // Without this check a list of web links would set `paths` to an empty list instead of
            // leaving it unset.
            if (!paths.empty()) {
                found.emplace_back(entries::Files{std::move(paths)});
            }
        } else if (mime == QLatin1StringView("text/plain")) {
            found.emplace_back(entries::Text{});
        }
    }
    return found;
}

}  // namespace mirvok::window

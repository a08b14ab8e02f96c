/*
 * Fills an attachment preview from its downloaded bytes and decides what can be shown for them.
 * `set_content` prefers the full image, then an image already in the record, and only then tries
 * text. The free functions classify a file by its name or its first bytes and keep no state.
 */
#include "mirvok-window/media/file_preview.hpp"

#include "mirvok-window/view_helpers.hpp"

#include <algorithm>
#include <cctype>

#include "mirvok/utf8.hpp"

namespace mirvok::window {
namespace {

// Types not listed count as possible text; the content check in `plain_text_preview` still has to
// agree.
bool has_text_preview_type(std::uint16_t content_type) {
    switch (content_type) {
        case 2:
        case 3:
        case 4:
        case 5:
        case 12:
        case 13:
            return false;
        default:
            return true;
    }
}

// Refuses control characters other than tab, line feed and carriage return, including 127 to 159,
// so one NUL byte makes a file count as not text.
bool is_text_character(char32_t c) {
    return c == U'\t' || c == U'\n' || c == U'\r' || (c >= 32 && (c < 127 || c > 159));
}

}  // namespace

// "a.tar.GZ" gives "gz", and a name that ends in a dot gives an empty string.
std::string lower_extension(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    std::string extension(file_name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool is_pdf_content(const Bytes& content) {
    static constexpr std::string_view kPdf = "%PDF-";
    // The size test must come first: `std::equal` reads five bytes of `content` unchecked.
    return content.size() >= kPdf.size() && std::equal(kPdf.begin(), kPdf.end(), content.begin());
}

bool is_document_content(const Bytes& content, std::string_view file_name) {
    if (is_pdf_content(content)) {
        return true;
    }
    return is_previewable_document_extension(lower_extension(file_name));
}

std::optional<std::string_view> legacy_office_notice(std::string_view file_name) {
    const std::string extension = lower_extension(file_name);
    if (extension.size() != 3) {
        return std::nullopt;
    }
    if (extension == "doc") {
        return "旧版 Word 文档，请另存后打开";
    }
    if (extension == "xls") {
        return "旧版 Excel 工作簿，请另存后打开";
    }
    if (extension == "ppt") {
        return "旧版 PowerPoint 演示文稿，请另存后打开";
    }
    return std::nullopt;
}

std::optional<std::pair<std::string, bool>> plain_text_preview(const Bytes& content) {
    const std::string_view whole(reinterpret_cast<const char*>(content.data()), content.size());
    std::string_view cut = whole.substr(0, std::min(whole.size(), kTextPreviewBytes));
    const std::size_t valid = utf8::valid_prefix(cut);
    if (valid < cut.size() && cut.size() < whole.size()) {
        // Leave out a character that the cut splits, but nothing that is not text on its own.
        std::size_t at = valid;
        // Decoding from the uncut bytes tells a split character from a bad one. A three-byte
        // character starting at 16,383 ends at 16,386, past the cut, so the text stops at 16,383.
        // A bad byte does not decode, stays in the cut and makes the loop below answer none.
        if (utf8::decode(whole, at) && at > cut.size()) {
            cut = cut.substr(0, valid);
        }
    }
    std::size_t at = 0;
    while (at < cut.size()) {
        const std::optional<char32_t> c = utf8::decode(cut, at);
        if (!c || !is_text_character(*c)) {
            return std::nullopt;
        }
    }
    // Empty content gets here too and gives an empty text, not none.
    return std::pair{std::string(cut), cut.size() < whole.size()};
}

void FilePreview::set_content(SharedBytes bytes, EncodedImageRef full_image) {
    // The first content wins. A record marked failed still has none, so a later success is
    // accepted and clears the failure.
    if (content || !bytes) {
        return;
    }
    download_failed = false;
    status = std::to_string(bytes->size()) + " 字节";
    has_full_image = full_image != nullptr;
    if (full_image) {
        image = std::move(full_image);
    } else {
        if (content_type == 2 || content_type == 3) {
            status += " · 原图无法显示，可另存原件";
        }
        // An image already set, such as a thumbnail, stays and rules out the text. A 20,000-byte
        // ASCII text ends with the status "20000 字节 · 显示前 16 KB".
        if (!image && has_text_preview_type(content_type) && !legacy_office_notice(file_name)) {
            text.reset();
            if (auto preview = plain_text_preview(*bytes)) {
                text = std::move(preview->first);
                if (preview->second) {
                    status += " · 显示前 16 KB";
                }
            }
        }
    }
    // Moved last because the steps above still read `*bytes`. From here `waiting_for` is false, so
    // a late `mark_failed` changes nothing.
    content = std::move(bytes);
}

void FilePreview::mark_failed(const std::string& key, std::string failure) {
    // Also drops a failure that belongs to another key than the one this record shows.
    if (!waiting_for(key)) {
        return;
    }
    download_failed = true;
    status = std::move(failure);
}

}  // namespace mirvok::window

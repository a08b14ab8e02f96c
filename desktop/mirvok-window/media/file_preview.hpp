// `FilePreview`: the one attachment preview of the main window, the bytes it collects, the image
// it shows, its plain-text preview and its status line. Replacing or dropping the record releases
// its bytes and images and voids its tasks, which hold its tokens and compare them by address.
// `set_content` stores content once per record: the byte count, the full-image notice, and for
// a file that is no picture, voice, video, sticker or legacy Office document the first 16,384
// bytes as text when they are plain UTF-8 text (a trailing partial character is left out).
// `mark_failed` acts only while the record waits for its bytes. UI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mirvok-window/media/media_cache.hpp"
#include "mirvok-window/pdf_preview/pdf_preview.hpp"
#include "mirvok-window/presentation_preview/presentation_preview.hpp"
#include "mirvok-window/spreadsheet_preview/sheet_preview.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::window {

inline constexpr std::size_t kTextPreviewBytes = 16'384;

struct PreviewedMessage {
    ConversationKey conversation;
    std::uint64_t seq = 0;
    bool operator==(const PreviewedMessage&) const = default;
};

struct FilePreview {
    std::string media_key;
    std::string file_name;
    std::string status;
    std::optional<PreviewedMessage> message;
    std::optional<std::string> thumbnail_key;
    std::optional<std::string> text;
    SharedBytes content;
    EncodedImageRef image;
    MediaTokenRef render_token;    // a page, slide, sheet or document reader is running
    MediaTokenRef save_token;      // a save-as copy is running
    MediaTokenRef playback_token;  // the media player is being prepared
    std::optional<PdfPagePreview> pdf_page;
    std::optional<SlidePreview> slide;
    std::optional<SheetPreview> spreadsheet;
    std::uint16_t content_type = 0;
    bool has_full_image = false;
    bool image_ready = false;  // types 2 and 3: the image may be copied
    bool download_failed = false;

    void set_content(SharedBytes bytes, EncodedImageRef full_image);
    void mark_failed(const std::string& key, std::string text);
    bool waiting_for(const std::string& key) const {
        return media_key == key && !content && !render_token;
    }
};

// The notice shown instead of a preview for .doc, .xls and .ppt files.
std::optional<std::string_view> legacy_office_notice(std::string_view file_name);
// The text after the last "." of a file name, in ASCII lower case; empty without one.
std::string lower_extension(std::string_view file_name);
// At least 5 bytes starting with "%PDF-".
bool is_pdf_content(const Bytes& content);
// Content that a document reader renders: a PDF by its first bytes, or a csv, tsv, docx, pptx or
// xlsx file by its name.
bool is_document_content(const Bytes& content, std::string_view file_name);
// The text preview of a file's first bytes, and whether it was cut; none when they are no text.
std::optional<std::pair<std::string, bool>> plain_text_preview(const Bytes& content);

}  // namespace mirvok::window

// `PreviewPane`: the modal panel in which the main window shows the open `FilePreview` (an image,
// voice clip, video, animated sticker or document): title with the PDF page caption and the close
// button, the content area (its id names the key and the page, slide or sheet, so each page starts
// at the top), and the footer with the status line, retry, pager, copy and save. What it shows is
// `preview_pane_facts` of the record, a pure function; `sync` rebuilds the panel only when those
// facts change. Not shown while the image viewer is open, nor for a video still downloading or
// being prepared. Close, or Escape in the workspace once a clipboard-image dialog above it is
// closed, drops the record; retry asks the media feature to fetch it again. Texts
// from outside (file name, status, document text) are plain text. UI thread.
#pragma once

#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "mirvok-window/media/file_preview.hpp"

class QWidget;

namespace mirvok::components {
class PopupBackdrop;
class FloatingPanel;
}  // namespace mirvok::components

namespace mirvok::window {

class MediaFeature;
class WindowServices;

inline constexpr int kPreviewPaneWidth = 720;

struct PagerFacts {
    QString previous, next;  // "上一页"/"下一页" or "上一张表"/"下一张表"
    std::uint32_t index = 0;
    bool previous_enabled = false;
    bool next_enabled = false;
    bool operator==(const PagerFacts&) const = default;
};

struct PreviewPaneFacts {
    QString title;
    std::optional<QString> page_caption;  // "第 1 / 3 页"
    QString content_id;                   // "attachment-content:{key}:{index or initial}"
    std::optional<QString> hint;          // the loading hint's text
    bool image = false;
    bool pdf_page = false;
    std::optional<SheetPreview> spreadsheet;  // the grid drawn
    std::optional<QString> slide_caption;     // "幻灯片 1 / 3"
    std::optional<QString> slide_text;        // the text, or "此页没有可预览的文字"
    std::optional<QString> text;
    bool unavailable = false;
    std::string file_name;        // whose notice an unavailable preview shows
    std::optional<QString> play;  // "播放" or "播放 Lottie 动画"
    bool play_enabled = false;
    QString status;
    bool retry = false;
    std::optional<PagerFacts> pager;
    bool copy = false;
    bool copy_enabled = false;
    QString save;  // "另存为" or "正在另存…"
    bool save_enabled = false;
    bool operator==(const PreviewPaneFacts&) const = default;
};

// Whether the pane is drawn for `preview`.
bool preview_pane_shown(const std::optional<FilePreview>& preview, bool image_viewer_open);
PreviewPaneFacts preview_pane_facts(const FilePreview& preview);

class PreviewPane {
  public:
    // The panel covers `host` while shown.
    PreviewPane(WindowServices& services, MediaFeature& media, QWidget* host);
    ~PreviewPane();
    PreviewPane(const PreviewPane&) = delete;
    PreviewPane& operator=(const PreviewPane&) = delete;

    void sync(bool image_viewer_open);
    // The shown panel, if any.
    components::FloatingPanel* panel() const;

  private:
    void build(const PreviewPaneFacts& facts);
    void close();

    WindowServices& services_;
    MediaFeature& media_;
    QWidget* host_;
    QPointer<components::PopupBackdrop> backdrop_;
    std::optional<PreviewPaneFacts> shown_;
    EncodedImageRef shown_image_;
};

}  // namespace mirvok::window

// `ImageViewer`: the view of the image viewer window. It keeps no state of its own: every sync
// draws the main window's file preview again through `image_viewer_facts`, and closes its window
// when the preview feature is gone or the record is absent or no image. Only the full-size image
// is shown, never the card's thumbnail; its pixels are decoded once per content id off the UI
// thread, and one scaled copy is kept for the canvas size. A bot image card is fitted into the
// window height less 104 pixels (at least 1) with its two overlays drawn over it. Ctrl+C with no
// other modifier copies the picture; Escape closes just the viewer; a secondary click on the canvas
// pops up the menu, whose items each check the record again when they act. UI thread.
#pragma once

#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "mirvok-session/session_model.hpp"
#include "mirvok-window/media/animated_image.hpp"
#include "mirvok-window/media/file_preview.hpp"

class QLabel;

namespace mirvok::components {
class Button;
class Spinner;
}  // namespace mirvok::components

namespace mirvok::window {

class PreviewOpening;

inline constexpr int kViewerStripsHeight = 104;  // the header and the status strip

// What the viewer draws of a record.
struct ImageViewerFacts {
    QString file_name;
    QString status;
    bool saving = false;                 // "正在另存…"
    bool loading = false;                // spinner with "正在加载原图…"
    bool retry = false;                  // "retry-fullscreen-image"
    EncodedImageRef image;               // the full-size image only
    std::optional<ChatMessage> message;  // the loaded message it belongs to
    // Where the image's message stands, when the record knows it: "定位到消息".
    std::optional<PreviewedMessage> location;
    std::shared_ptr<const BotImageCard> bot_card;
    bool can_copy = false;
    bool can_save = false;  // bytes, and no save running
};

// None without a record or for a record that is no image or animated image.
std::optional<ImageViewerFacts> image_viewer_facts(const std::optional<FilePreview>& preview,
                                                   const session::SessionModel& session);

// The shown size of a bot image card in a window of `window` size.
QSizeF image_card_box(QSizeF window, const Dimensions& card);

enum class ViewerMenuItem : std::uint8_t { Locate, Copy, Forward, Delete, Save, Close };
std::vector<ViewerMenuItem> image_viewer_menu_items(const ImageViewerFacts& facts);

class ViewerCanvas;

class ImageViewer final : public QWidget {
  public:
    ImageViewer(PreviewOpening& opening, QWidget* parent);
    ~ImageViewer() override;

    // Draws the record again; closes the window when there is nothing to draw.
    void sync();
    // The menu for the facts drawn now, popped up at `global`.
    QMenu* build_image_viewer_menu(const QPoint& global);
    ViewerCanvas& canvas() const { return *canvas_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    PreviewOpening* live_opening() const;
    void close_window();

    // A weak handle: the opening feature's lifetime object and the feature.
    QPointer<QObject> alive_;
    PreviewOpening* opening_;
    std::optional<ImageViewerFacts> facts_;
    QLabel* title_ = nullptr;
    QLabel* status_ = nullptr;
    QWidget* loading_ = nullptr;
    components::Button* retry_ = nullptr;
    ViewerCanvas* canvas_ = nullptr;
};

// The picture area: the full-size image fitted with its aspect ratio kept, or a bot image card's
// box with its overlays. The pixels are decoded off the UI thread once per content id; one
// scaled pixmap is kept for the current size. A GIF or WebP plays through its own player while
// shown (the still picture until its frames are in), and stops when the canvas hides or goes.
class ViewerCanvas final : public QWidget {
  public:
    explicit ViewerCanvas(QWidget* parent);

    void show_image(EncodedImageRef image, std::shared_ptr<const BotImageCard> card,
                    QSize window_size);
    // The decodes started so far, and whether the decoded picture is in.
    int decode_count() const { return decode_count_; }
    bool has_pixels() const { return !pixels_.isNull(); }
    // Where the picture (or the card box) is drawn now.
    QRect picture_rect() const;
    const AnimatedImages& animations() const { return animations_; }

    std::function<void(const QPoint& global)> context_menu;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    EncodedImageRef image_;
    std::shared_ptr<const BotImageCard> card_;
    QSize window_size_;
    std::optional<std::uint64_t> decoding_id_;
    std::optional<std::uint64_t> decoded_id_;
    QImage pixels_;
    QPixmap scaled_;
    int decode_count_ = 0;
    AnimatedImages animations_;
    // The shown frame scaled for the canvas, and the frame it is.
    QPixmap frame_scaled_;
    std::optional<std::pair<std::uint64_t, std::size_t>> frame_scaled_of_;
};

}  // namespace mirvok::window

/*
 * Shows the main window's file preview record as a window with a header, a picture canvas and a
 * bottom strip. Each sync boils the record down to a set of facts, and the labels, the canvas and
 * the context menu are filled from those facts. The canvas hands the encoded image to a background
 * task for decoding, keeps the pixels, and scales them while painting. User actions go back to the
 * opening feature through a handle that is checked at each use, because that feature can go before
 * the viewer does.
 */
#include "mirvok-window/attachments/image_viewer.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "mirvok-components/button.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/spinner.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-window/attachments/clipboard_image.hpp"
#include "mirvok-window/attachments/preview_opening.hpp"
#include "mirvok-window/message_flow/attachment_card.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok-window/window_tasks.hpp"

namespace mirvok::window {
namespace {

using components::Button;
using components::ButtonLook;
using components::rem;

using components::kCloseIcon;
// Half of 104 is 52, so the header and the bottom strip together take exactly the height that
// `image_card_box` subtracts.
constexpr int kStripHeight = kViewerStripsHeight / 2;

// Plain text is forced because a label otherwise detects rich text, and a file name containing
// tags would be rendered as markup.
QLabel* plain_label(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// `device_size` counts physical pixels. With the ratio set, an 800x600 pixmap at ratio 2 draws as
// 400x300. The aspect ratio is ignored because the caller's box already has it, and the result
// must have exactly the asked size for the cache checks in `paintEvent` to match.
QPixmap viewer_scaled(const QImage& pixels, QSize device_size, qreal ratio) {
    QPixmap scaled = QPixmap::fromImage(
        pixels.scaled(device_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}

}  // namespace

// Having no facts is the signal on which `sync` closes the window, so a record that merely lacks
// its bytes must still return facts.
std::optional<ImageViewerFacts> image_viewer_facts(const std::optional<FilePreview>& preview,
                                                   const session::SessionModel& session) {
    if (!preview || (preview->content_type != 2 && preview->content_type != 3)) {
        return std::nullopt;
    }
    const FilePreview& p = *preview;
    ImageViewerFacts facts;
    facts.file_name = qtext(p.file_name);
    facts.status = qtext(p.status);
    facts.saving = p.save_token != nullptr;
    // Loading and retry exclude each other: missing bytes mean loading until the download fails,
    // and from then on the retry button stands in for the spinner.
    facts.loading = !p.content && !p.download_failed;
    facts.retry = p.download_failed;
    if (p.has_full_image) {
        facts.image = p.image;
    }
    // Copying needs both the bytes and the full-size image, while saving needs the bytes alone.
    facts.can_copy = p.content && facts.image;
    facts.can_save = p.content && !p.save_token;
    // A seq of 0 counts as no known message. Location and message then both stay empty, and the
    // menu loses Locate, Forward and Delete.
    if (p.message && p.message->seq != 0) {
        facts.location = *p.message;
        // The lookup can come back empty while the location is set; the menu then offers Locate
        // but neither Forward nor Delete.
        facts.message =
            find_message_attachment(session, p.message->conversation, p.message->seq, p.media_key);
    }
    if (facts.message && facts.message->detail) {
        if (const auto* card =
                std::get_if<MessageDetail::BotImageCard>(&facts.message->detail->value)) {
            facts.bot_card = card->card;
        }
    }
    return facts;
}

// A card of 400x300 in a window of 1000x704 has 600 pixels of height available, so the scale is
// min(2.5, 2) = 2 and the box 800x600. Small cards are enlarged too. A zero side returns an
// invalid size before any division, and the canvas then draws no picture.
QSizeF image_card_box(QSizeF window, const Dimensions& card) {
    if (card.width == 0 || card.height == 0) {
        return {};
    }
    // The floor of 1 keeps the scale from going negative in a window shorter than the two strips.
    const double available = std::max(1.0, window.height() - kViewerStripsHeight);
    const double scale = std::min(window.width() / card.width, available / card.height);
    return QSizeF(card.width * scale, card.height * scale);
}

// The order of the pushes is the order in the menu. Close is added without a condition, so the
// menu is never empty.
std::vector<ViewerMenuItem> image_viewer_menu_items(const ImageViewerFacts& facts) {
    std::vector<ViewerMenuItem> items;
    if (facts.location) {
        items.push_back(ViewerMenuItem::Locate);
    }
    if (facts.can_copy) {
        items.push_back(ViewerMenuItem::Copy);
    }
    if (facts.message) {
        items.push_back(ViewerMenuItem::Forward);
        items.push_back(ViewerMenuItem::Delete);
    }
    if (facts.can_save) {
        items.push_back(ViewerMenuItem::Save);
    }
    items.push_back(ViewerMenuItem::Close);
    return items;
}

ImageViewer::ImageViewer(PreviewOpening& opening, QWidget* parent)
    : QWidget(parent), alive_(&opening.lifetime()), opening_(&opening) {
    setObjectName(QStringLiteral("image-viewer"));
    // Escape and Ctrl+C arrive in `keyPressEvent` only while this widget has the focus, which it
    // can take by click or by Tab.
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(kStripHeight);
    auto* header_row = new QHBoxLayout(header);
    header_row->setContentsMargins(rem(1), 0, rem(0.5), 0);
    title_ = plain_label(header);
    title_->setObjectName(QStringLiteral("image-viewer-title"));
    header_row->addWidget(title_, 1);
    auto* close = new Button(ButtonLook::Ghost, header);
    close->setObjectName(QStringLiteral("close-fullscreen-image"));
    close->set_icon(components::app_icon_svg(kCloseIcon), rem(1));
    close->setToolTip(QStringLiteral("关闭预览"));
    close->setAccessibleName(QStringLiteral("关闭预览"));
    QObject::connect(close, &Button::clicked, this, [this] { close_current_window(*this); });
    header_row->addWidget(close);
    column->addWidget(header);

    canvas_ = new ViewerCanvas(this);
    canvas_->setObjectName(QStringLiteral("image-viewer-canvas"));
    // The canvas knows nothing of the facts, so it only reports where the click was and the menu
    // is built here.
    canvas_->context_menu = [this](const QPoint& global) { build_image_viewer_menu(global); };
    // Only the canvas stretches; the strips have fixed heights, so all extra height goes to the
    // picture.
    column->addWidget(canvas_, 1);

    auto* strip = new QWidget(this);
    strip->setFixedHeight(kStripHeight);
    auto* strip_row = new QHBoxLayout(strip);
    strip_row->setContentsMargins(rem(1), 0, rem(1), 0);
    loading_ = new QWidget(strip);
    loading_->setObjectName(QStringLiteral("image-viewer-loading"));
    auto* loading_row = new QHBoxLayout(loading_);
    loading_row->setContentsMargins(0, 0, 0, 0);
    loading_row->addWidget(
        new components::Spinner(16, components::Role::MutedForeground, loading_));
    QLabel* loading_text = plain_label(loading_);
    loading_text->setText(QStringLiteral("正在加载原图…"));
    loading_row->addWidget(loading_text);
    strip_row->addWidget(loading_);
    status_ = plain_label(strip);
    status_->setObjectName(QStringLiteral("image-viewer-status"));
    strip_row->addWidget(status_, 1);
    retry_ = new Button(ButtonLook::Default, strip);
    retry_->setObjectName(QStringLiteral("retry-fullscreen-image"));
    retry_->set_label(QStringLiteral("重试下载"));
    // The feature is looked up at the click, not captured, since it may have gone since the window
    // was built.
    QObject::connect(retry_, &Button::clicked, this, [this] {
        if (PreviewOpening* opening = live_opening()) {
            opening->retry_viewer_download();
        }
    });
    strip_row->addWidget(retry_);
    column->addWidget(strip);
}

ImageViewer::~ImageViewer() = default;

// `alive_` turns null by itself when the feature's lifetime object is destroyed, while `opening_`
// would keep pointing at the old address. Go through this method at each use and don't store the
// result.
PreviewOpening* ImageViewer::live_opening() const {
    return alive_ ? opening_ : nullptr;
}

void ImageViewer::close_window() {
    close_secondary_window(window());
}

void ImageViewer::sync() {
    PreviewOpening* opening = live_opening();
    facts_ = opening ? image_viewer_facts(opening->media().file_preview,
                                          opening->services().session_model())
                     : std::nullopt;
    // `facts_` is already empty here, so a menu asked for after this point is refused too.
    if (!facts_) {
        close_window();
        return;
    }
    const ImageViewerFacts& f = *facts_;
    title_->setText(f.file_name);
    // With the status "A" a running save shows "A · 正在另存…"; with an empty status the note stands
    // alone, without the separator.
    status_->setText(f.saving && !f.status.isEmpty()
                         ? f.status + QStringLiteral(" · 正在另存…")
                         : (f.saving ? QStringLiteral("正在另存…") : f.status));
    loading_->setVisible(f.loading);
    retry_->setVisible(f.retry);
    // The window's size is passed, not the canvas's, because `image_card_box` takes the strips off
    // itself; the canvas's size would lose 104 pixels twice.
    canvas_->show_image(f.image, f.bot_card, window()->size());
}

// Returns null when there are no facts. The menu deletes itself on closing, so the returned
// pointer is good only while the menu is open.
QMenu* ImageViewer::build_image_viewer_menu(const QPoint& global) {
    if (!facts_) {
        return nullptr;
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("image-viewer-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(160);
    // The items are fixed when the menu opens; a sync that comes while it is open does not change
    // them.
    for (const ViewerMenuItem item : image_viewer_menu_items(*facts_)) {
        switch (item) {
            case ViewerMenuItem::Locate: {
                QAction* locate = menu->addAction(QStringLiteral("定位到消息"));
                locate->setObjectName(QStringLiteral("viewer-locate-message"));
                // The dereference holds because Locate is listed only when the location is set.
                // The capture copies it, since a later sync replaces `facts_` while the menu is
                // still open.
                QObject::connect(locate, &QAction::triggered, this,
                                 [this, location = *facts_->location] {
                                     // The viewer closes whether or not the main window is
                                     // still there to locate the message in.
                                     if (PreviewOpening* opening = live_opening()) {
                                         opening->locate_viewed_message(location);
                                     }
                                     close_window();
                                 });
                break;
            }
            case ViewerMenuItem::Copy: {
                QAction* copy = menu->addAction(QIcon(), QStringLiteral("复制图片"));
                copy->setObjectName(QStringLiteral("viewer-copy-image"));
                // Nothing is captured from the facts: the copy works on the media state as it is
                // at the click.
                QObject::connect(copy, &QAction::triggered, this, [this] {
                    if (PreviewOpening* opening = live_opening()) {
                        copy_previewed_image(opening->media(), opening->services());
                    }
                });
                break;
            }
            case ViewerMenuItem::Forward: {
                QAction* forward = menu->addAction(QStringLiteral("转发图片"));
                forward->setObjectName(QStringLiteral("viewer-forward-image"));
                // The message is copied as it was when the menu opened, so the action concerns
                // that message even if the record has moved on.
                QObject::connect(forward, &QAction::triggered, this,
                                 [this, snapshot = *facts_->message] {
                                     if (PreviewOpening* opening = live_opening()) {
                                         opening->forward_viewed_message(snapshot);
                                     }
                                 });
                break;
            }
            case ViewerMenuItem::Delete: {
                QAction* remove = menu->addAction(QStringLiteral("删除消息"));
                remove->setObjectName(QStringLiteral("viewer-delete-message"));
                QObject::connect(remove, &QAction::triggered, this,
                                 [this, snapshot = *facts_->message] {
                                     if (PreviewOpening* opening = live_opening()) {
                                         opening->delete_viewed_message(snapshot);
                                     }
                                 });
                break;
            }
            case ViewerMenuItem::Save: {
                QAction* save = menu->addAction(QStringLiteral("另存为…"));
                save->setObjectName(QStringLiteral("viewer-save-as"));
                QObject::connect(save, &QAction::triggered, this, [this] {
                    PreviewOpening* opening = live_opening();
                    // The save callback may be unset, so it is tested before the call.
                    if (opening && opening->media().save_previewed_file) {
                        opening->media().save_previewed_file();
                    }
                });
                break;
            }
            case ViewerMenuItem::Close: {
                QAction* close = menu->addAction(QStringLiteral("关闭预览"));
                close->setObjectName(QStringLiteral("viewer-close"));
                QObject::connect(close, &QAction::triggered, this,
                                 [this] { close_current_window(*this); });
                break;
            }
        }
    }
    // `popup` returns at once, unlike `exec`; the actions above run later from the event loop.
    menu->popup(global);
    return menu;
}

void ImageViewer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close_window();
        return;
    }
    // The modifiers are compared for equality, so Ctrl+Shift+C goes on to the base class.
    if (event->key() == Qt::Key_C && event->modifiers() == Qt::ControlModifier) {
        event->accept();
        if (PreviewOpening* opening = live_opening()) {
            copy_previewed_image(opening->media(), opening->services());
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

ViewerCanvas::ViewerCanvas(QWidget* parent) : QWidget(parent) {
    // Every paint covers the whole canvas, so the parent's background is never drawn under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A new animation frame only schedules a repaint; `paintEvent` then asks the player which
    // frame to draw.
    animations_.set_frame_hook([this] { update(); });
}

// Runs on every sync, often with the same image, so the content id decides whether a decode is
// needed. With a null image the old pixels stay in memory, but `paintEvent` does not draw them.
void ViewerCanvas::show_image(EncodedImageRef image, std::shared_ptr<const BotImageCard> card,
                              QSize window_size) {
    image_ = std::move(image);
    card_ = std::move(card);
    window_size_ = window_size;
    if (!image_) {
        update();
        return;
    }
    const std::uint64_t id = image_->content_id();
    // An id that is decoded or being decoded is not started again. Failed decodes also set
    // `decoded_id_`, so a broken image is not retried at each sync.
    if (decoded_id_ != id && decoding_id_ != id) {
        decoding_id_ = id;
        ++decode_count_;
        // The task holds its own reference to the image, so a later `show_image` cannot free the
        // bytes under the decoder.
        run_window_task(
            *this, [image = image_] { return decode_image_pixels(*image); },
            [this, id](std::optional<QImage> pixels) {
                // If image 7 is replaced by image 9 while decoding, `decoding_id_` is 9 when the
                // result for 7 arrives, and that result is dropped.
                if (decoding_id_ != id) {
                    return;
                }
                decoding_id_.reset();
                decoded_id_ = id;
                pixels_ = pixels ? std::move(*pixels) : QImage();
                // The scaled copy must go with the old pixels: painting compares only its size,
                // and a new picture with the same box would otherwise show the old one.
                scaled_ = QPixmap();
                update();
            });
    }
    update();
}

// A card's box comes from its stated dimensions, so it is known before the pixels are. Otherwise a
// 1600x900 picture in an 800x600 canvas becomes 800x450 at (0, 75). With neither, the rectangle is
// empty and `paintEvent` skips the picture.
QRect ViewerCanvas::picture_rect() const {
    QSizeF shown;
    if (card_) {
        shown = image_card_box(QSizeF(window_size_), card_->dimensions);
    } else if (!pixels_.isNull()) {
        shown = QSizeF(pixels_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    }
    const QSize rounded = shown.toSize();
    return QRect(QPoint((width() - rounded.width()) / 2, (height() - rounded.height()) / 2),
                 rounded);
}

void ViewerCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect box = picture_rect();
    // While a new image is being decoded, `pixels_` may still hold the previous one; the id check
    // keeps it off the screen.
    const bool current = image_ && decoded_id_ == image_->content_id() && !pixels_.isNull();
    const bool animated = current && may_animate(image_->format());
    // An opaque still picture covers its box (exactly so at a whole-number pixel ratio): only the
    // margins need the background, which halves what a resize step writes.
    const qreal ratio = devicePixelRatioF();
    // Since the canvas promises opaque painting, any pixel left out would keep stale content.
    // Alpha therefore rules this path out, and so does animation, because `pixels_` says nothing
    // about the alpha of other frames.
    const bool covers = current && !animated && !box.isEmpty() && !pixels_.hasAlphaChannel() &&
                        ratio == std::floor(ratio);
    const QColor background(0x10, 0x10, 0x12);
    if (covers) {
        // For a box of 800x450 at (0, 75) in an 800x600 canvas this fills two bands of 800x75.
        for (const QRect& margin : QRegion(rect()).subtracted(QRegion(box))) {
            painter.fillRect(margin, background);
        }
    } else {
        painter.fillRect(rect(), background);
    }
    if (current && !box.isEmpty()) {
        const QSize device_size = (QSizeF(box.size()) * ratio).toSize();
        // Until the player has a frame this is empty, and the still picture below is drawn in its
        // place.
        const std::optional<AnimatedImages::Frame> frame =
            animated ? animations_.frame(*image_) : std::nullopt;
        if (frame) {
            // The index alone is not enough as a key: frame 0 of two different images would look
            // the same.
            const std::pair<std::uint64_t, std::size_t> of{image_->content_id(), frame->index};
            if (frame_scaled_of_ != of || frame_scaled_.size() != device_size) {
                frame_scaled_ = viewer_scaled(*frame->image, device_size, ratio);
                frame_scaled_of_ = of;
            }
            painter.drawPixmap(box.topLeft(), frame_scaled_);
        } else {
            // A pixmap's size is in physical pixels whatever its ratio, so it compares directly
            // with `device_size`. Repaints at an unchanged size reuse the copy.
            if (scaled_.isNull() || scaled_.size() != device_size) {
                scaled_ = viewer_scaled(pixels_, device_size, ratio);
            }
            painter.drawPixmap(box.topLeft(), scaled_);
        }
    }
    // The overlays come last so that they lie over the picture, and they are drawn even before the
    // pixels are in.
    if (card_ && !box.isEmpty()) {
        paint_image_card_overlays(painter, *card_, box);
    }
    // The list is passed on every paint, empty for a still picture, so switching away from an
    // animated image also drops its player.
    animations_.show_only(animated ? std::vector<std::uint64_t>{image_->content_id()}
                                   : std::vector<std::uint64_t>{});
}

// A hidden widget gets no paint events, so the call at the end of `paintEvent` cannot stop the
// player; it has to happen here.
void ViewerCanvas::hideEvent(QHideEvent* event) {
    animations_.show_only({});
    QWidget::hideEvent(event);
}

// Without a callback a right click is handled like any other button, by the base class.
void ViewerCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && context_menu) {
        context_menu(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

}  // namespace mirvok::window

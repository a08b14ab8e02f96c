/*
 * Paints the background behind the rows by one of three paths: a colour is filled straight into
 * the clip, a choice without a usable picture leaves the base colour alone, and a picture is
 * copied from a cached layer the size of the viewport. BackgroundLayer::paint compares the inputs
 * of that layer with the stored key and calls make_layer only when one differs.
 */
#include "mirvok-window/chat_background/background_layer.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace mirvok::window {

namespace {

constexpr std::uint32_t kMistBlue = 0xEAF0F6;
constexpr std::uint32_t kMistBlueDark = 0x202E3B;
constexpr std::uint32_t kMistBlueLight = 0xDBE7F1;

// The pointer is borrowed from the static preset or from inside `choice`, so it must not outlive
// that choice. Null means a choice without a picture.
const QImage* picture_of(const ChatBackgroundChoice& choice) {
    if (std::holds_alternative<PresetBackground>(choice)) {
        return &preset_chat_background();
    }
    if (const auto* image = std::get_if<ImageBackground>(&choice)) {
        return &image->picture;
    }
    return nullptr;
}

// Covering takes the larger of the two ratios, containing the smaller. For a 200 × 100 picture in
// a 400 × 400 area they are 2 and 4: covering gives 800 × 400 at x = -200, containing gives 400 ×
// 200 at y = 100. Neither picture side may be zero.
QRectF scaled_centred(const QSizeF& picture, const QSizeF& area, bool cover) {
    const double sx = area.width() / picture.width();
    const double sy = area.height() / picture.height();
    const double s = cover ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF size(picture.width() * s, picture.height() * s);
    return {QPointF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size};
}

QPixmap make_layer(const QImage& picture, const QSize& size, BackgroundFitMode fit,
                   std::uint8_t opacity, const QColor& base) {
    // Opaque: each frame copies it instead of blending it over the base again.
    QPixmap layer(size);
    // The opacity set below applies only to what is drawn afterwards, so the base goes down first,
    // at full strength.
    layer.fill(base);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity / 100.0);
    const QSizeF area(size);
    switch (fit) {
        case BackgroundFitMode::Fill:
            painter.drawImage(scaled_centred(picture.size(), area, true), picture);
            break;
        case BackgroundFitMode::Fit:
            painter.drawImage(scaled_centred(picture.size(), area, false), picture);
            break;
        case BackgroundFitMode::Stretch:
            painter.drawImage(QRectF(QPointF(0, 0), area), picture);
            break;
        case BackgroundFitMode::Tile: {
            // Each side is raised on its own, so a 16 × 100 picture becomes 32 × 100 and loses its
            // ratio. The minimum also limits how many tiles are drawn.
            const QSize tile(std::max(picture.width(), kMinBackgroundTile),
                             std::max(picture.height(), kMinBackgroundTile));
            const QImage one = tile == picture.size() ? picture
                                                      : picture.scaled(tile, Qt::IgnoreAspectRatio,
                                                                       Qt::SmoothTransformation);
            for (int y = 0; y < size.height(); y += tile.height()) {
                for (int x = 0; x < size.width(); x += tile.width()) {
                    painter.drawImage(QPoint(x, y), one);
                }
            }
            break;
        }
    }
    return layer;
}

}  // namespace

QColor chat_background_colour(std::uint32_t rgb, bool dark) {
    if (rgb == kMistBlue) {
        rgb = dark ? kMistBlueDark : kMistBlueLight;
    }
    return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | (rgb & 0xFFFFFFu)));
}

const QImage& preset_chat_background() {
    // A function-local static: initialised once, other first users wait for it.
    static const QImage preset(QStringLiteral(":/mirvok-chat-background/preset.png"));
    return preset;
}

void BackgroundLayer::paint(QPainter& painter, const QRect& viewport, const QRect& clip,
                            const ChatDisplaySettings& effective, const QColor& base, bool dark) {
    const auto& choice = effective.background_choice;
    if (const auto* colour = std::get_if<ColorBackground>(&choice)) {
        painter.fillRect(clip, chat_background_colour(colour->rgb, dark));
        return;
    }
    const QImage* picture = picture_of(choice);
    // A null picture has to stop here, because its zero sides would be divisors in scaled_centred.
    if (picture == nullptr || picture->isNull() || viewport.isEmpty() || effective.opacity == 0) {
        painter.fillRect(clip, base);
        return;
    }
    // Copies of a QImage that share its data have the same cacheKey(), so handing in copied
    // settings does not cause a new layer.
    const Key key{picture->cacheKey(), viewport.size(), effective.fit_mode, effective.opacity,
                  base.rgba()};
    // An empty key_ is unequal to any key, so the first picture painted makes the layer.
    if (key_ != key) {
        layer_ = make_layer(*picture, viewport.size(), effective.fit_mode, effective.opacity, base);
        key_ = key;
        ++layers_made_;
    }
    if (!viewport.contains(clip)) {
        painter.fillRect(clip, base);
    }
    const QRect shown = clip.intersected(viewport);
    // The layer's origin is the viewport's corner: with the viewport at y = 50, a clip starting at
    // y = 60 copies from row 10 of the layer.
    painter.drawPixmap(shown.topLeft(), layer_, shown.translated(-viewport.topLeft()));
}

}  // namespace mirvok::window

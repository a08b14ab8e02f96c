// The layer behind the timeline's rows: the background in effect, fixed to the viewport.
//
// A colour fills the viewport opaquely ("雾蓝背景" 0xEAF0F6 in the theme's own tone: 0x202E3B dark,
// 0xDBE7F1 light); a picture (the built-in preset or the conversation's own) is drawn at its
// opacity, filled (covering, centred, cropped), fitted (contained, centred), stretched, or tiled
// from the top-left corner at its pixel size with each tile side at least 32 px. "Default" and
// "None" paint nothing over the theme's background. A picture's layer is made once per (picture,
// viewport size, fit, opacity, theme background), opaque over that background, and then only
// copied, so scrolling never scales or blends a picture. The preset is decoded once
// per run, on first use, from the program's resources. UI thread.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>

#include <cstdint>
#include <optional>

#include "mirvok-window/chat_background/display_settings.hpp"

class QPainter;

namespace mirvok::window {

inline constexpr int kMinBackgroundTile = 32;

// The colour a stored colour is painted in under the theme.
QColor chat_background_colour(std::uint32_t rgb, bool dark);
// The built-in picture, decoded on first use; guarded, so concurrent first uses decode it once.
const QImage& preset_chat_background();

class BackgroundLayer {
  public:
    // Paints `clip` of the viewport: the background over `base` (the theme's background), which
    // alone shows where there is none.
    void paint(QPainter& painter, const QRect& viewport, const QRect& clip,
               const ChatDisplaySettings& effective, const QColor& base, bool dark);
    // How many picture layers were made (each costs a scale; copies cost none).
    std::uint64_t layers_made() const { return layers_made_; }

  private:
    struct Key {
        qint64 picture = 0;
        QSize size;
        BackgroundFitMode fit = BackgroundFitMode::Fill;
        std::uint8_t opacity = 0;
        QRgb base = 0;
        bool operator==(const Key&) const = default;
    };
    std::optional<Key> key_;
    QPixmap layer_;
    std::uint64_t layers_made_ = 0;
};

}  // namespace mirvok::window

// The notification-area icon's pictures and tooltip, as pure functions: the embedded 32 x 32
// RGBA mark, the same picture with the red unread dot, and the tooltip for an unread total.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

namespace mirvok::app {

inline constexpr QRgb kUnreadDotColour = qRgba(215, 45, 58, 255);  // #D72D3A

struct TrayImages {
    QImage base;
    QImage unread;
};

// The embedded PNG of the application's mark.
QByteArray embedded_tray_icon_png();

// `base` with every pixel (x, y) where (x - (W - 7))^2 + (y - (H - 7))^2 < 26 painted
// `kUnreadDotColour`; in 8-bit RGBA.
QImage paint_unread_dot(const QImage& base);

// Both pictures from PNG bytes; nothing when the bytes do not decode.
std::optional<TrayImages> decode_tray_images(const QByteArray& png);

// "MIRVOK" for 0, else "MIRVOK · {n} 条未读".
QString tray_tooltip_for(std::uint64_t unread_total);

}  // namespace mirvok::app

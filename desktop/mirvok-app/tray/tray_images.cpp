/*
 * Loads the embedded mark, derives the unread picture from it and words the tooltip; a failed step
 * yields an empty or null result for the caller to handle.
 */
#include "mirvok-app/tray/tray_images.hpp"

#include <QFile>

namespace mirvok::app {

QByteArray embedded_tray_icon_png() {
    QFile file(QStringLiteral(":/mirvok-tray/tray_icon.png"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

QImage paint_unread_dot(const QImage& base) {
    QImage painted = base.convertToFormat(QImage::Format_RGBA8888);
    // At 32 x 32 the centre is (25, 25). Offset (5, 0) gives 25 and is painted, (5, 1) gives 26
    // and is not, so the dot spans columns 20 to 30.
    const int cx = painted.width() - 7;
    const int cy = painted.height() - 7;
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x) {
            const int dx = x - cx;
            const int dy = y - cy;
            if (dx * dx + dy * dy < 26) {
                painted.setPixel(x, y, kUnreadDotColour);
            }
        }
    }
    return painted;
}

std::optional<TrayImages> decode_tray_images(const QByteArray& png) {
    QImage decoded;
    if (!decoded.loadFromData(png, "PNG")) {
        return std::nullopt;
    }
    QImage base = decoded.convertToFormat(QImage::Format_RGBA8888);
    // A conversion can fail even after a good decode, for instance when memory runs out.
    if (base.isNull()) {
        return std::nullopt;
    }
    QImage unread = paint_unread_dot(base);
    return TrayImages{std::move(base), std::move(unread)};
}

QString tray_tooltip_for(std::uint64_t unread_total) {
    if (unread_total == 0) {
        return QStringLiteral("MIRVOK");
    }
    return QStringLiteral("MIRVOK \u00B7 %1 条未读").arg(unread_total);
}

}  // namespace mirvok::app

/*
 * Draws round avatar copies and keeps them beside the picture they came from, so repeated paints
 * at one size reuse finished pixels. A lookup goes through `AvatarEntry::circle`, which returns a
 * matching copy or drops outdated ones, makes room and has `cover_circle` draw a new one. The byte
 * count adds those copies to the pictures, so it can grow from lookups alone.
 */
#include "mirvok-window/avatar/avatar_cache.hpp"

#include <QPainter>
#include <QPainterPath>

#include <vector>

namespace mirvok::window {

QImage cover_circle(const QImage& picture, int side) {
    if (picture.isNull() || side < 1) {
        return {};
    }
    // A 200×100 picture at side 50 becomes 100×50 and is drawn at x = -25, losing 25 pixels left
    // and right.
    const QImage scaled =
        picture.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath round;
    round.addEllipse(QRectF(0, 0, side, side));
    painter.setClipPath(round);
    // Centred: what overflows the square is cut evenly on both longer sides.
    painter.drawImage(QPointF((side - scaled.width()) / 2.0, (side - scaled.height()) / 2.0),
                      scaled);
    painter.end();
    return out;
}

QImage AvatarEntry::circle(int side) const {
    if (picture.isNull() || side < 1) {
        return {};
    }
    const qint64 key = picture.cacheKey();
    for (const AvatarCircle& c : circles) {
        if (c.side == side && c.picture_key == key && c.version == version) {
            return c.circle;
        }
    }
    // Copies of an older version or picture are of no further use.
    std::erase_if(circles, [&](const AvatarCircle& c) {
        return c.picture_key != key || c.version != version;
    });
    // At the limit the copy made first goes, however recently it was used, since new ones are
    // appended.
    if (circles.size() >= kAvatarCirclesPerEntry) {
        circles.erase(circles.begin());
    }
    circles.push_back(AvatarCircle{version, key, side, cover_circle(picture, side)});
    return circles.back().circle;
}

std::uint64_t avatar_cache_bytes(const AvatarCache& cache) {
    std::uint64_t sum = 0;
    for (const auto& [key, entry] : cache) {
        sum += static_cast<std::uint64_t>(entry.picture.sizeInBytes());
        for (const AvatarCircle& copy : entry.circles) {
            sum += static_cast<std::uint64_t>(copy.circle.sizeInBytes());
        }
    }
    return sum;
}

}  // namespace mirvok::window

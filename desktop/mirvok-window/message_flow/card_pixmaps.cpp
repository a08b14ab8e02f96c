#include "mirvok-window/message_flow/card_pixmaps.hpp"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>

namespace mirvok::window {
namespace {

// The picture scaled to fill `pixels`, with rounded corners (transparent outside them).
QPixmap shown_picture(const QImage& decoded, QSize pixels, qreal ratio, int radius) {
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), radius * ratio, radius * ratio);
    painter.setClipPath(clip);
    painter.drawImage(QRect(QPoint(0, 0), pixels), decoded);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(std::move(out));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

}  // namespace

std::size_t CardPixmaps::KeyHash::operator()(const Key& k) const {
    std::size_t h = std::hash<std::uint64_t>{}(k.id);
    for (const std::size_t part :
         {std::hash<std::size_t>{}(k.frame), std::hash<int>{}(k.width), std::hash<int>{}(k.height),
          std::hash<int>{}(k.radius), std::hash<qreal>{}(k.ratio)}) {
        h ^= part + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    }
    return h;
}

const QPixmap* CardPixmaps::Lru::find(const Key& key) {
    const auto found = entries.find(key);
    if (found == entries.end()) {
        return nullptr;
    }
    order.splice(order.begin(), order, found->second);
    return &found->second->pixmap;
}

void CardPixmaps::Lru::put(const Key& key, const QPixmap& pixmap, std::uint64_t cost) {
    if (cost > max_bytes) {
        return;
    }
    while (!order.empty() && (order.size() >= max_count || bytes + cost > max_bytes)) {
        bytes -= order.back().bytes;
        entries.erase(order.back().key);
        order.pop_back();
    }
    order.push_front({key, pixmap, cost});
    entries[key] = order.begin();
    bytes += cost;
}

QPixmap CardPixmaps::pixmap(const EncodedImage& image, QSize size, qreal ratio, int radius) {
    const QSize pixels(std::max(1, static_cast<int>(std::lround(size.width() * ratio))),
                       std::max(1, static_cast<int>(std::lround(size.height() * ratio))));
    const auto cost = [&](const QPixmap& shown) {
        return shown.isNull() ? 0
                              : static_cast<std::uint64_t>(pixels.width()) *
                                    static_cast<std::uint64_t>(pixels.height()) * 4;
    };
    if (animations_ && may_animate(image.format())) {
        if (const auto frame = animations_->frame(image)) {
            const Key key{image.content_id(), frame->index, size.width(),
                          size.height(),      radius,       ratio};
            if (const QPixmap* found = frames_.find(key)) {
                return *found;
            }
            QPixmap shown = shown_picture(*frame->image, pixels, ratio, radius);
            frames_.put(key, shown, cost(shown));
            return shown;
        }
    }
    const Key key{image.content_id(), 0, size.width(), size.height(), radius, ratio};
    if (const QPixmap* found = stills_.find(key)) {
        return *found;
    }
    ++decodes_;
    // The bytes were checked by the bounded decoder before they became an `EncodedImage`.
    const QImage decoded = QImage::fromData(image.bytes());
    QPixmap shown = decoded.isNull() ? QPixmap() : shown_picture(decoded, pixels, ratio, radius);
    // An undecodable picture is kept too (as a null pixmap), so it is not tried every frame.
    stills_.put(key, shown, cost(shown));
    return shown;
}

}  // namespace mirvok::window

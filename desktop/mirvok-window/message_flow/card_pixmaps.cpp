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
    for (const std::size_t part : {std::hash<int>{}(k.width), std::hash<int>{}(k.height),
                                   std::hash<int>{}(k.radius), std::hash<qreal>{}(k.ratio)}) {
        h ^= part + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    }
    return h;
}

QPixmap CardPixmaps::pixmap(const EncodedImage& image, QSize size, qreal ratio, int radius) {
    const Key key{image.content_id(), size.width(), size.height(), radius, ratio};
    if (const auto found = entries_.find(key); found != entries_.end()) {
        order_.splice(order_.begin(), order_, found->second);
        return found->second->pixmap;
    }
    ++decodes_;
    // The bytes were checked by the bounded decoder before they became an `EncodedImage`.
    const QImage decoded = QImage::fromData(image.bytes());
    const QSize pixels(std::max(1, static_cast<int>(std::lround(size.width() * ratio))),
                       std::max(1, static_cast<int>(std::lround(size.height() * ratio))));
    QPixmap shown = decoded.isNull() ? QPixmap() : shown_picture(decoded, pixels, ratio, radius);
    const std::uint64_t cost = shown.isNull() ? 0
                                              : static_cast<std::uint64_t>(pixels.width()) *
                                                    static_cast<std::uint64_t>(pixels.height()) * 4;
    // An undecodable picture is kept too (as a null pixmap), so it is not tried every frame.
    if (cost > kMaxCardPixmapBytes) {
        return shown;
    }
    while (!order_.empty() &&
           (order_.size() >= kMaxCardPixmaps || bytes_ + cost > kMaxCardPixmapBytes)) {
        bytes_ -= order_.back().bytes;
        entries_.erase(order_.back().key);
        order_.pop_back();
    }
    order_.push_front({key, shown, cost});
    entries_[key] = order_.begin();
    bytes_ += cost;
    return shown;
}

}  // namespace mirvok::window

#include "mirvok-window/message_flow/card_pixmaps.hpp"

#include <QImage>

namespace mirvok::window {

QPixmap CardPixmaps::pixmap(const EncodedImage& image) {
    if (const auto found = entries_.find(image.content_id()); found != entries_.end()) {
        order_.splice(order_.begin(), order_, found->second);
        return found->second->pixmap;
    }
    ++decodes_;
    // The bytes were checked by the bounded decoder before they became an `EncodedImage`.
    const QPixmap decoded = QPixmap::fromImage(QImage::fromData(image.bytes()));
    const std::uint64_t cost = static_cast<std::uint64_t>(decoded.width()) *
                               static_cast<std::uint64_t>(decoded.height()) * 4;
    // An undecodable picture is kept too (as a null pixmap), so it is not tried every frame.
    if (cost > kMaxCardPixmapBytes) {
        return decoded;
    }
    while (!order_.empty() &&
           (order_.size() >= kMaxCardPixmaps || bytes_ + cost > kMaxCardPixmapBytes)) {
        bytes_ -= order_.back().bytes;
        entries_.erase(order_.back().id);
        order_.pop_back();
    }
    order_.push_front({image.content_id(), decoded, cost});
    entries_[image.content_id()] = order_.begin();
    bytes_ += cost;
    return decoded;
}

}  // namespace mirvok::window

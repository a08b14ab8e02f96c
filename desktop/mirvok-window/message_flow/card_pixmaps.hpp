// The pictures of the timeline's cards, by the content id of their `EncodedImage` and the size
// they are shown at: each is decoded, scaled and given the card's rounded corners once, then
// drawn from here unscaled on every frame. Bounded to 96 pixmaps within 96 MiB, least recently
// used out first; a picture over the byte bound is made again each time it is asked for rather
// than kept; one that does not decode is kept as a null pixmap. An animation shows its first
// frame. UI thread.
#pragma once

#include <QPixmap>

#include <cstdint>
#include <list>
#include <unordered_map>

#include "mirvok-window/image_decoding.hpp"

namespace mirvok::window {

inline constexpr std::size_t kMaxCardPixmaps = 96;
inline constexpr std::uint64_t kMaxCardPixmapBytes = 96ull << 20;

class CardPixmaps {
  public:
    // `image` at `size` logical px for a device pixel ratio, its corners rounded by `radius`;
    // a null pixmap when its bytes do not decode.
    QPixmap pixmap(const EncodedImage& image, QSize size, qreal pixel_ratio, int radius);
    std::size_t size() const { return entries_.size(); }
    std::uint64_t bytes() const { return bytes_; }
    // How many decodes ran, for tests that check a picture is not decoded per frame.
    std::uint64_t decodes() const { return decodes_; }

  private:
    struct Key {
        std::uint64_t id;
        int width, height, radius;
        qreal ratio;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    struct Entry {
        Key key;
        QPixmap pixmap;
        std::uint64_t bytes;
    };
    std::list<Entry> order_;  // most recent first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> entries_;
    std::uint64_t bytes_ = 0;
    std::uint64_t decodes_ = 0;
};

}  // namespace mirvok::window

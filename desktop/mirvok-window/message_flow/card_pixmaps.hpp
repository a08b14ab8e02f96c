// Decoded pictures of the timeline's cards by the content id of their `EncodedImage`: each image
// is decoded once, then painted from here on every frame. Bounded to 96 pixmaps within 96 MiB,
// least recently used out first; a picture over the byte bound is decoded again each time it is
// asked for rather than kept; one that does not decode is kept as a null pixmap. An animation
// shows its first frame. UI thread.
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
    // The picture of `image`; a null pixmap when its bytes do not decode.
    QPixmap pixmap(const EncodedImage& image);
    std::size_t size() const { return entries_.size(); }
    std::uint64_t bytes() const { return bytes_; }
    // How many decodes ran, for tests that check a picture is not decoded per frame.
    std::uint64_t decodes() const { return decodes_; }

  private:
    struct Entry {
        std::uint64_t id;
        QPixmap pixmap;
        std::uint64_t bytes;
    };
    std::list<Entry> order_;  // most recent first
    std::unordered_map<std::uint64_t, std::list<Entry>::iterator> entries_;
    std::uint64_t bytes_ = 0;
    std::uint64_t decodes_ = 0;
};

}  // namespace mirvok::window

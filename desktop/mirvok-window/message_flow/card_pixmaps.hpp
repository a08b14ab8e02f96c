// The pictures of the timeline's cards, by the content id of their `EncodedImage` and the size
// they are shown at: each is decoded, scaled and given the card's rounded corners once, then
// drawn from here unscaled on every frame. Bounded to 96 pixmaps within 96 MiB, least recently
// used out first; a picture over the byte bound is made again each time it is asked for rather
// than kept; one that does not decode is kept as a null pixmap. With a player, a GIF or WebP
// shows the player's current frame, each frame made once into a bound of its own (48 pixmaps
// within 32 MiB), so that playing does not push the stills out; until the player has its frames
// (or for one it does not play) it shows its first frame. UI thread.
#pragma once

#include <QPixmap>

#include <cstdint>
#include <list>
#include <unordered_map>

#include "mirvok-window/image_decoding.hpp"
#include "mirvok-window/media/animated_image.hpp"

namespace mirvok::window {

inline constexpr std::size_t kMaxCardPixmaps = 96;
inline constexpr std::uint64_t kMaxCardPixmapBytes = 96ull << 20;
inline constexpr std::size_t kMaxCardFramePixmaps = 48;
inline constexpr std::uint64_t kMaxCardFramePixmapBytes = 32ull << 20;

class CardPixmaps {
  public:
    // `animations`, when given, outlives the cache.
    explicit CardPixmaps(AnimatedImages* animations = nullptr) : animations_(animations) {}

    // `image` at `size` logical px for a device pixel ratio, its corners rounded by `radius`;
    // a null pixmap when its bytes do not decode.
    QPixmap pixmap(const EncodedImage& image, QSize size, qreal pixel_ratio, int radius);
    std::size_t size() const { return stills_.entries.size(); }
    std::uint64_t bytes() const { return stills_.bytes; }
    std::size_t frame_pixmaps() const { return frames_.entries.size(); }
    std::uint64_t frame_bytes() const { return frames_.bytes; }
    // How many decodes ran, for tests that check a picture is not decoded per frame.
    std::uint64_t decodes() const { return decodes_; }

  private:
    struct Key {
        std::uint64_t id;
        std::size_t frame;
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
    // Least recently used out first.
    struct Lru {
        Lru(std::size_t count, std::uint64_t bytes) : max_count(count), max_bytes(bytes) {}
        std::size_t max_count;
        std::uint64_t max_bytes;
        std::list<Entry> order;  // most recent first
        std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> entries;
        std::uint64_t bytes = 0;
        const QPixmap* find(const Key& key);
        void put(const Key& key, const QPixmap& pixmap, std::uint64_t cost);
    };
    AnimatedImages* animations_;
    Lru stills_{kMaxCardPixmaps, kMaxCardPixmapBytes};
    Lru frames_{kMaxCardFramePixmaps, kMaxCardFramePixmapBytes};
    std::uint64_t decodes_ = 0;
};

}  // namespace mirvok::window

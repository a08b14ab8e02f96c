// The window's avatar cache: per user or group key, the version text the service gave and the
// decoded picture (implicitly shared, so a lookup never copies pixels). Filled, replaced and
// emptied only by the window's handling of avatar events; the avatar element only reads it.
//
// Beside the picture an entry keeps the round copies the avatar element drew from it, one per
// device-pixel side: painting an avatar never scales the picture again. A new version arrives as
// a new entry (or a new picture in the old one), which leaves the old copies unused: a copy is
// taken only while the entry's version and picture are the ones it was made from.
#pragma once

#include <QImage>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "mirvok/chat_message.hpp"

namespace mirvok::window {

// The picture scaled to cover a circle `side` device pixels across, transparent outside it.
struct AvatarCircle {
    std::string version;
    qint64 picture_key = 0;  // `QImage::cacheKey` of the picture it was made from
    int side = 0;
    QImage circle;  // side × side, premultiplied ARGB
};

// Round copies kept per entry: the avatar sizes in use at two pixel ratios.
inline constexpr std::size_t kAvatarCirclesPerEntry = 8;

struct AvatarEntry {
    std::string version;
    QImage picture;

    // The picture cover-scaled into a circle `side` device pixels across, made on first use and
    // kept (the copy returned shares its pixels); a null image for a null picture or a side
    // below 1.
    QImage circle(int side) const;

    // The copies made so far (a cache: reading the entry may add one, it never changes what the
    // entry shows).
    mutable std::vector<AvatarCircle> circles;
};

using AvatarCache = std::unordered_map<ConversationKey, AvatarEntry>;

// The bytes of the decoded pictures the cache holds, their round copies included.
std::uint64_t avatar_cache_bytes(const AvatarCache& cache);

// `picture` scaled with its aspect ratio kept to cover a `side` square, centred and cut at its
// longer sides, inside a circle; transparent outside the circle.
QImage cover_circle(const QImage& picture, int side);

}  // namespace mirvok::window

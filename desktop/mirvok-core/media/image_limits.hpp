// The decoder's process-wide allocation ceiling and the per-use checks made against the size
// read from an image's header before any pixel buffer exists.
#pragma once

#include <cstdint>

class QImageReader;

namespace mirvok::core::media {

// Recognition and thumbnails.
inline constexpr std::uint64_t kThumbnailAllocationLimit = 512ull << 20;

// Raises the decoders' own allocation limit to the largest use, once per process.
void set_decoder_allocation_limit();

// width × height × 4 bytes fit `limit`.
bool fits_allocation(std::uint64_t width, std::uint64_t height, std::uint64_t limit);

}  // namespace mirvok::core::media

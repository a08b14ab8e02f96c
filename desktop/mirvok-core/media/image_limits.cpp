#include "mirvok-core/media/image_limits.hpp"

#include <QImageReader>
#include <mutex>

namespace mirvok::core::media {

void set_decoder_allocation_limit() {
    static std::once_flag once;
    std::call_once(once, [] {
        QImageReader::setAllocationLimit(static_cast<int>(kThumbnailAllocationLimit >> 20));
    });
}

bool fits_allocation(std::uint64_t width, std::uint64_t height, std::uint64_t limit) {
    // Both sides come from 32-bit header fields, so the product cannot overflow.
    return width * height * 4 <= limit;
}

}  // namespace mirvok::core::media

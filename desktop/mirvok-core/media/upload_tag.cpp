/*
 * Formats 128-bit numbers as hexadecimal and applies that to the system clock's time since 1970.
 */
#include "mirvok-core/media/upload_tag.hpp"

#include <chrono>

namespace mirvok::core::media {

// Takes the lowest four bits each round and puts the digit in front: 419 yields 3, a, 1 and so
// "1a3". Zero needs its own case, as the loop would leave the text empty.
std::string lower_hex(unsigned __int128 value) {
    if (value == 0) {
        return "0";
    }
    std::string text;
    while (value != 0) {
        text.insert(text.begin(), "0123456789abcdef"[static_cast<unsigned>(value & 0xF)]);
        value >>= 4;
    }
    return text;
}

expected<std::string, std::string> epoch_nanoseconds_hex() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) {
        return unexpected(std::string(kClockBeforeEpochText));
    }
    return lower_hex(static_cast<unsigned __int128>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()));
}

}  // namespace mirvok::core::media

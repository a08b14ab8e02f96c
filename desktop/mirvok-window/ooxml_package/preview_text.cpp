/*
 * Appends pieces to one growing string until one overflows, then turns the rest away.
 */
#include "mirvok-window/ooxml_package/preview_text.hpp"

namespace mirvok::window {

bool PreviewText::append(std::string_view piece) {
    if (truncated) {
        return false;
    }
    const std::size_t room = kPreviewTextBytes - text.size();
    if (piece.size() <= room) {
        text.append(piece);
        return true;
    }
    const auto continuation = [&](std::size_t at) {
        return (static_cast<unsigned char>(piece[at]) & 0xC0) == 0x80;
    };
    // piece[room] is the first byte dropped; with room 5 and a four-byte character at 2 to 5, cut
    // backs up to 2.
    std::size_t cut = room;
    for (int step = 0; step < 3 && cut > 0 && continuation(cut); ++step) {
        --cut;
    }
    text.append(piece.substr(0, cut));
    truncated = true;
    return false;
}

}  // namespace mirvok::window

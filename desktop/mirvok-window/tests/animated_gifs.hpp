// GIFs of a 1 × 1 canvas whose frames each fill it with one colour of a two-colour palette (red,
// blue), for tests that watch an animation play: scaled up, a whole card changes colour.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace mirvok::window::test {

enum class GifColour : std::uint8_t { Red = 0, Blue = 1 };

// `delay_cs`: each frame's delay in hundredths of a second.
inline QByteArray colour_frames_gif(const std::vector<GifColour>& frames,
                                    std::uint8_t delay_cs = 10) {
    QByteArray b("GIF89a");
    b.append("\x01\x00\x01\x00", 4);                      // canvas 1 × 1
    b.append("\x80\x00\x00\xff\x00\x00\x00\x00\xff", 9);  // palette: red, blue
    for (const GifColour colour : frames) {
        const char control[] = {'\x21', '\xF9', '\x04', '\x00', static_cast<char>(delay_cs),
                                '\x00', '\x00', '\x00'};
        b.append(control, sizeof control);
        b.append("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);  // the frame covers the canvas
        // LZW with 2-bit codes: clear (4), the colour index, end (5), packed low bits first.
        const char data[] = {'\x02', '\x02',
                             static_cast<char>(0x44 | (static_cast<int>(colour) << 3)), '\x01',
                             '\x00'};
        b.append(data, sizeof data);
    }
    b.append('\x3B');
    return b;
}

}  // namespace mirvok::window::test

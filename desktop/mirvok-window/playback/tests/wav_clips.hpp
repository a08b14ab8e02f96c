// Byte buffers of the tests: texts as bytes, and WAV files built byte by byte, so that each case
// shows the one field it is about.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace mirvok::window::test {

using ByteVector = std::vector<std::uint8_t>;

inline ByteVector bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}
// A literal's bytes, NULs included (its final one excluded).
template <std::size_t N>
ByteVector bytes_of(const char (&literal)[N]) {
    return ByteVector(literal, literal + N - 1);
}

inline void put_le(ByteVector& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

inline void put_tag(ByteVector& out, std::string_view tag) {
    out.insert(out.end(), tag.begin(), tag.end());
}

inline ByteVector fmt_chunk(std::uint16_t format, std::uint16_t channels, std::uint16_t bits) {
    ByteVector out;
    put_tag(out, "fmt ");
    put_le(out, 16, 4);
    put_le(out, format, 2);
    put_le(out, channels, 2);
    put_le(out, 8000, 4);
    put_le(out, 8000u * channels * bits / 8, 4);
    put_le(out, channels * bits / 8, 2);
    put_le(out, bits, 2);
    return out;
}

// A "data" chunk of 16-bit samples; `declared` overrides the size field when it is not 0.
inline ByteVector data_chunk(const std::vector<std::int16_t>& samples, std::uint32_t declared = 0) {
    ByteVector out;
    put_tag(out, "data");
    put_le(out, declared != 0 ? declared : static_cast<std::uint32_t>(samples.size() * 2), 4);
    for (const auto sample : samples) {
        put_le(out, static_cast<std::uint16_t>(sample), 2);
    }
    return out;
}

inline ByteVector riff(std::initializer_list<ByteVector> chunks) {
    ByteVector out;
    put_tag(out, "RIFF");
    std::size_t size = 4;
    for (const auto& chunk : chunks) {
        size += chunk.size();
    }
    put_le(out, static_cast<std::uint32_t>(size), 4);
    put_tag(out, "WAVE");
    for (const auto& chunk : chunks) {
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

inline ByteVector mono_wav(const std::vector<std::int16_t>& samples) {
    return riff({fmt_chunk(1, 1, 16), data_chunk(samples)});
}

}  // namespace mirvok::window::test

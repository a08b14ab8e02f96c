// The made MP4 of testing/test_video.hpp, checked as the video tests use it.
#pragma once

#include <gtest/gtest.h>

#include "testing/test_video.hpp"

namespace mirvok::core::media_test {

// `frames` frames at `fps` frames a second, written through `scratch` and read back.
inline std::vector<std::uint8_t> make_test_mp4(const std::filesystem::path& scratch, int width,
                                               int height, int frames, int fps) {
    std::vector<std::uint8_t> bytes = testing::make_mp4(scratch, width, height, frames, fps);
    EXPECT_FALSE(bytes.empty());
    return bytes;
}

}  // namespace mirvok::core::media_test

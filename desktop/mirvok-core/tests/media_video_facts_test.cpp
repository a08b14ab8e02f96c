#include "mirvok-core/media/video_facts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "media_test_video.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::core::media {
namespace {

using mirvok::testing::TempDir;

std::size_t entries(const std::filesystem::path& directory) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(directory),
                                                  std::filesystem::directory_iterator()));
}

TEST(VideoFacts, MadeMp4GivesItsSizeAndDurationAndLeavesNoCopy) {
    TempDir scratch;
    TempDir copies;
    const auto mp4 = media_test::make_test_mp4(scratch.path(), 64, 48, 50, 25);
    ASSERT_GT(mp4.size(), 8u);
    const auto facts = read_video_facts_in(copies.path(), mp4);
    ASSERT_TRUE(facts) << facts.error();
    EXPECT_EQ(facts->width, 64u);
    EXPECT_EQ(facts->height, 48u);
    // 50 frames at 25 a second: two seconds, in 100 ns ticks.
    EXPECT_EQ(facts->duration, 20'000'000);
    EXPECT_EQ(entries(copies.path()), 0u);
}

TEST(VideoFacts, UnreadableContentFailsAndLeavesNoCopy) {
    TempDir scratch;
    auto truncated = media_test::make_test_mp4(scratch.path(), 32, 32, 5, 10);
    truncated.resize(24);  // the "ftyp" box and nothing after it
    const std::vector<std::vector<std::uint8_t>> cases = {
        {},
        {0, 0, 0, 12, 'f', 't', 'y', 'p', 'b', 'r', 'o', 'k', 'e', 'n'},
        std::vector<std::uint8_t>(4096, 0xAB),
        truncated,
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        TempDir copies;
        const auto facts = read_video_facts_in(copies.path(), cases[i]);
        EXPECT_FALSE(facts) << "case " << i;
        if (!facts) {
            EXPECT_FALSE(facts.error().empty()) << "case " << i;
        }
        EXPECT_EQ(entries(copies.path()), 0u) << "case " << i;
    }
}

TEST(VideoFacts, MissingTemporaryDirectoryIsTheSystemsError) {
    TempDir scratch;
    const auto facts = read_video_facts_in(scratch / "absent", std::vector<std::uint8_t>{1, 2, 3});
    ASSERT_FALSE(facts);
    EXPECT_EQ(facts.error(), std::error_code(ENOENT, std::generic_category()).message());
    EXPECT_FALSE(std::filesystem::exists(scratch / "absent"));
}

}  // namespace
}  // namespace mirvok::core::media

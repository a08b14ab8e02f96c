// The media player window's pure rules: the web view's bounds, the page's messages and the
// shared position cell.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "mirvok-window/playback/player_rules.hpp"

namespace mirvok::window {
namespace {

// Checks the player's rules as tables of input and expected result, with no window or page, and
// then has two threads use one `PositionCell` at the same time.
TEST(PlayerViewBounds, FollowsTheWindowSizeScaleAndRem) {
    struct Case {
        double width, height, scale, rem;
        PhysicalRect expected;
    };
    // The expected values are x, y, width and height in physical pixels. The margin is a fixed 8
    // and the header 3.5 rem, both multiplied by the scale. At scale 2 and rem 20 the top is 3.5 ×
    // 20 × 2 = 140 and the height (440 − 70 − 8) × 2 = 724.
    const std::vector<Case> cases = {
        {680, 440, 1.5, 16, {12, 84, 996, 564}},
        {800, 600, 1.5, 16, {12, 84, 1176, 804}},
        {680, 440, 1.0, 16, {8, 56, 664, 376}},
        {680, 440, 2.0, 20, {16, 140, 1328, 724}},
        // Halves go away from zero: 8 × 1.25 = 10, 3.5 × 16 × 1.25 = 70, 101 × 1.25 = 126.25,
        // (200 − 64) × 1.25 = 170, and 100.5 − 64 = 36.5 at scale 1.
        {117, 200, 1.25, 16, {10, 70, 126, 170}},
        {16.5, 100.5, 1.0, 16, {8, 56, 1, 37}},
        // Too small a window gives a view of no size, never a negative one.
        {10, 40, 1.0, 16, {8, 56, 0, 0}},
        {16, 64, 1.0, 16, {8, 56, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(player_view_bounds(c.width, c.height, c.scale, c.rem), c.expected)
            << c.width << " × " << c.height << " at " << c.scale << ", rem " << c.rem;
    }
}

TEST(PlayerPageMessages, ReadCloseAndPositionsOnly) {
    using M = PlayerPageMessage;
    struct Case {
        std::string text;
        M expected;
    };
    // Milliseconds split into seconds and nanoseconds: 42999 is 42 s and 999,000,000 ns. The
    // largest 64-bit number is accepted and one more is refused, not wrapped. A single plus sign
    // may come first; spaces, minus signs and exponents may not.
    const std::vector<Case> cases = {
        {"close-video", CloseVideoMessage{}},
        {"position-ms:+1500", MediaStart{1, 500'000'000}},
        {"position-ms:1500", MediaStart{1, 500'000'000}},
        {"position-ms:0", MediaStart{0, 0}},
        {"position-ms:42999", MediaStart{42, 999'000'000}},
        {"position-ms:18446744073709551615", MediaStart{18'446'744'073'709'551, 615'000'000}},
        {"position-ms:18446744073709551616", std::monostate{}},
        {"position-ms:", std::monostate{}},
        {"position-ms:+", std::monostate{}},
        {"position-ms:++1", std::monostate{}},
        {"position-ms:-1", std::monostate{}},
        {"position-ms:1e3", std::monostate{}},
        {"position-ms: 1", std::monostate{}},
        {"close-video ", std::monostate{}},
        {"Close-video", std::monostate{}},
        {"ended", std::monostate{}},
        {"", std::monostate{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_player_page_message(c.text), c.expected) << c.text;
    }
}

TEST(PositionCell, HoldsTheLastPositionAcrossThreads) {
    PositionCell cell;
    EXPECT_EQ(cell.read(), std::nullopt);
    cell.store(MediaStart{3, 0});
    // Going back to 0 must replace the 3, and a stored 0 must read as a position, not as none.
    cell.store(MediaStart{0, 0});
    EXPECT_EQ(cell.read(), (MediaStart{0, 0}));
    // Stores from another thread are seen whole, never torn.
    std::thread writer([&] {
        for (std::uint64_t i = 1; i <= 2000; ++i) {
            // Both halves carry the same number, so a read that mixed two stores would show as a
            // difference.
            cell.store(MediaStart{i, static_cast<std::uint32_t>(i)});
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const std::optional<MediaStart> seen = cell.read();
        // The cell was filled before the thread started, so no read may find it empty.
        ASSERT_TRUE(seen.has_value());
        EXPECT_TRUE(seen->seconds == seen->nanoseconds) << seen->seconds;
    }
    // The last value is certain once the writer has finished, so the join comes before the final
    // read.
    writer.join();
    EXPECT_EQ(cell.read(), (MediaStart{2000, 2000}));
}

}  // namespace
}  // namespace mirvok::window

/*
 * Checks the tray's pictures, tooltip texts and refresh logic without a window or a real icon. The
 * pictures are compared pixel by pixel, with and without the unread dot. The refresh tests drive a
 * tray state over a fake port that logs setter calls, holds what is displayed and can be told to
 * fail. State carries over from one step to the next, so the order of steps within a case matters.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "mirvok-app/tray/tray_images.hpp"
#include "mirvok-app/tray/tray_state.hpp"
#include "testing/fake_tray_port.hpp"

namespace mirvok::app {
namespace {

// Must differ from the dot's colour, since painted pixels are recognised by colour alone.
constexpr QRgb kTrayTestGrey = qRgba(10, 20, 30, 255);

TEST(TrayPictures, EmbeddedMarkDecodesToBothPictures) {
    const std::optional<TrayImages> images = decode_tray_images(embedded_tray_icon_png());
    ASSERT_TRUE(images);
    EXPECT_EQ(images->base.size(), QSize(32, 32));
    EXPECT_EQ(images->unread.size(), QSize(32, 32));
    EXPECT_EQ(images->unread.format(), QImage::Format_RGBA8888);
    EXPECT_FALSE(decode_tray_images(QByteArray("not a picture")));
    EXPECT_FALSE(decode_tray_images(QByteArray()));
}

TEST(TrayPictures, UnreadDotCoversTheDiscOnly) {
    const std::optional<TrayImages> images = decode_tray_images(embedded_tray_icon_png());
    ASSERT_TRUE(images);
    // On a 32-pixel side the centre is 32 - 7 = 25 and the radius is 5, edge included. So (29, 28)
    // is painted, at 16 + 9 = 25, and (30, 27) is not, at 25 + 4 = 29.
    const struct {
        int x, y;
        bool painted;
    } mark_cases[] = {
        {25, 25, true},   // the centre
        {20, 25, true},   // distance 5
        {25, 20, true},   // distance 5
        {27, 29, true},   // 4 + 16 = 20
        {25, 19, false},  // distance 6
        {19, 25, false},  // distance 6
        {29, 28, true},   // 16 + 9
        {30, 27, false},  // 25 + 4
        {30, 30, false},  // 25 + 25
        {0, 0, false},
    };
    for (const auto& c : mark_cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        const QRgb base = images->base.pixel(c.x, c.y);
        const QRgb unread = images->unread.pixel(c.x, c.y);
        if (c.painted) {
            EXPECT_EQ(unread, kUnreadDotColour);
        } else {
            // If the base already had the dot's colour here, the comparison below could not show
            // that the pixel was left alone.
            EXPECT_NE(base, kUnreadDotColour) << "the fixture's base must differ from the dot";
            EXPECT_EQ(unread, base);
        }
    }

    // 81 pixels: the points (dx, dy) with dx^2 + dy^2 <= 25.
    QImage square(32, 32, QImage::Format_RGBA8888);
    square.fill(QColor::fromRgba(kTrayTestGrey));
    const QImage square_dotted = paint_unread_dot(square);
    // By column: 11 pixels in the middle one, then 9, 9, 9, 7 and 1 on each side, which makes 11 +
    // 2 * 35 = 81.
    int painted = 0;
    for (int y = 0; y < square_dotted.height(); ++y) {
        for (int x = 0; x < square_dotted.width(); ++x) {
            painted += square_dotted.pixel(x, y) == kUnreadDotColour ? 1 : 0;
        }
    }
    EXPECT_EQ(painted, 81);

    // The disc sits 7 from the right and bottom edges of whatever size the picture has.
    QImage wide(20, 10, QImage::Format_RGBA8888);
    wide.fill(QColor::fromRgba(kTrayTestGrey));
    const QImage dotted = paint_unread_dot(wide);
    // The centre is (20 - 7, 10 - 7) = (13, 3). The disc would reach up to row -2, so its top is
    // cut off by the picture's edge. (13, 8) and (18, 3) lie at distance 5 and are painted; (13,
    // 9) and (19, 3) lie at 6 and are not.
    const struct {
        int x, y;
        bool painted;
    } wide_cases[] = {
        {13, 3, true},  {13, 8, true}, {8, 3, true},   {18, 3, true},
        {13, 9, false}, {7, 3, false}, {19, 3, false}, {3, 3, false},
    };
    for (const auto& c : wide_cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(dotted.pixel(c.x, c.y), c.painted ? kUnreadDotColour : kTrayTestGrey);
    }
}

TEST(TrayPictures, TooltipTexts) {
    // The largest total guards against narrowing or a signed conversion, which would print it as
    // another number.
    const struct {
        std::uint64_t total;
        const char* text;
    } cases[] = {
        {0, "MIRVOK"},
        {1, "MIRVOK \u00B7 1 条未读"},
        {3, "MIRVOK \u00B7 3 条未读"},
        {std::numeric_limits<std::uint64_t>::max(), "MIRVOK \u00B7 18446744073709551615 条未读"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tray_tooltip_for(c.total).toStdString(), c.text);
    }
}

using TrayCalls = std::vector<std::string>;

// Each step refreshes with a total (after scripting failures) and checks what is shown and
// which setters ran.
TEST(TrayRefresh, SetsOnlyWhatChangedAndRetriesFailedSets) {
    // The two fail counts say how many of the coming sets fail. A failed set still appears in
    // calls, but what is displayed stays as it was. Going from 3 to 5 sets the tooltip alone,
    // because the item and the icon depend only on whether the total is zero.
    struct Step {
        std::uint64_t total;
        std::size_t fail_icon = 0;
        std::size_t fail_tooltip = 0;
        TrayCalls calls;
        bool icon_unread;
        const char* tooltip;
        bool item_enabled;
    };
    const struct {
        const char* name;
        std::uint64_t launch_total;
        std::vector<Step> steps;
    } cases[] = {
        {"0 at launch, then 3, 5 and 0",
         0,
         {
             {0, 0, 0, {}, false, "MIRVOK", false},
             {3, 0, 0, {"item", "icon", "tooltip"}, true, "MIRVOK \u00B7 3 条未读", true},
             {5, 0, 0, {"tooltip"}, true, "MIRVOK \u00B7 5 条未读", true},
             {0, 0, 0, {"item", "icon", "tooltip"}, false, "MIRVOK", false},
         }},
        {"3 at launch",
         3,
         {
             {3, 0, 0, {}, true, "MIRVOK \u00B7 3 条未读", true},
         }},
        {"a failed icon set is tried again",
         0,
         {
             {2, 1, 0, {"item", "icon", "tooltip"}, false, "MIRVOK \u00B7 2 条未读", true},
             {2, 0, 0, {"icon"}, true, "MIRVOK \u00B7 2 条未读", true},
             {2, 0, 0, {}, true, "MIRVOK \u00B7 2 条未读", true},
         }},
        {"a failed tooltip set is tried again",
         0,
         {
             {4, 0, 1, {"item", "icon", "tooltip"}, true, "MIRVOK", true},
             {4, 0, 0, {"tooltip"}, true, "MIRVOK \u00B7 4 条未读", true},
         }},
        {"both fail and the total falls back meanwhile",
         0,
         {
             {6, 1, 1, {"item", "icon", "tooltip"}, false, "MIRVOK", true},
             {0, 0, 0, {"item"}, false, "MIRVOK", false},
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto port = std::make_shared<testing::FakeTrayPort>();
        TrayState state = initial_tray_state(port, c.launch_total);
        // The first state sets all three whatever the total is, so later refreshes have a known
        // display to compare with.
        EXPECT_EQ(port->calls, (TrayCalls{"item", "icon", "tooltip"}));
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE(i);
            port->calls.clear();
            port->fail_icon_sets = step.fail_icon;
            port->fail_tooltip_sets = step.fail_tooltip;
            // A failed set is not recorded as shown, so the next refresh tries it again. In the
            // last case both sets for 6 fail, the display still matches 0, and the return to 0 has
            // just the item to change.
            refresh_tray(state, step.total);
            EXPECT_EQ(port->calls, step.calls);
            EXPECT_EQ(port->unread_icon, step.icon_unread);
            EXPECT_EQ(port->tooltip, QString::fromUtf8(step.tooltip));
            EXPECT_EQ(port->unread_item_enabled, step.item_enabled);
        }
    }
}

TEST(TrayRefresh, HookSetsTheTooltipOnlyAndAnswersTheSet) {
    auto port = std::make_shared<testing::FakeTrayPort>();
    TrayState state = initial_tray_state(port, 0);
    port->calls.clear();
    // The hook is given the port and not the state, so even a successful set leaves the recorded
    // count and icon as they were at launch.
    EXPECT_TRUE(tray_tooltip_text(*port, 7));
    EXPECT_EQ(port->tooltip, QString::fromUtf8("MIRVOK \u00B7 7 条未读"));
    port->fail_tooltip_sets = 1;
    EXPECT_FALSE(tray_tooltip_text(*port, 8));
    // Both attempts are logged, the failed one included, and neither touches the item or the icon.
    EXPECT_EQ(port->calls, (TrayCalls{"tooltip", "tooltip"}));
    EXPECT_EQ(state.last_tooltip_count, 0u);
    EXPECT_FALSE(state.unread_icon_shown);
}

}  // namespace
}  // namespace mirvok::app

// The background layer under the timeline's rows, read back from painted frames.
#include <gtest/gtest.h>

#include "mirvok-components/appearance.hpp"
#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/chat_background/background_layer.hpp"
#include "mirvok-window/window_features.hpp"
#include "pane_fixture.hpp"

namespace mirvok::window::test {
namespace {

// `left` on the left half, `right` on the right half.
QImage halves(int width, int height, QRgb left, QRgb right) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, x < width / 2 ? left : right);
        }
    }
    return image;
}

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;

struct BackgroundPane : PaneFixture, ::testing::Test {
    ~BackgroundPane() override { components::apply_appearance(false); }
    void show(ChatBackgroundChoice choice, BackgroundFitMode fit = BackgroundFitMode::Fill,
              std::uint8_t opacity = 100) {
        chat().features().chat_background.chat_display =
            ConversationDisplay{kMe, kPeer, {std::move(choice), 1, fit, opacity}};
        settle();
    }
    // A row near the bottom, below what an empty conversation paints.
    int y() const { return frame.height() - 12; }
    QRgb at(int x) const { return frame.pixel(x, y()) | 0xFF000000u; }
    static bool near(QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                   std::abs(qBlue(a) - qBlue(b)) <
               8;
    }
    QRgb theme_background() const {
        return components::current_theme().color(components::Role::Background).rgb();
    }
};

TEST_F(BackgroundPane, Colours) {
    const struct {
        const char* name;
        bool dark;
        ChatBackgroundChoice choice;
        QRgb painted;
    } rows[] = {
        {"mist blue, dark", true, ColorBackground{0xEAF0F6}, 0xFF202E3B},
        {"mist blue, light", false, ColorBackground{0xEAF0F6}, 0xFFDBE7F1},
        {"light green, dark", true, ColorBackground{0xE3F0E6}, 0xFFE3F0E6},
        {"dark grey", false, ColorBackground{0x2B2F3A}, 0xFF2B2F3A},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        components::apply_appearance(row.dark);
        // Colours ignore the opacity.
        show(row.choice, BackgroundFitMode::Fill, 0);
        EXPECT_EQ(at(20), row.painted);
        EXPECT_EQ(at(frame.width() - 20), row.painted);
    }
}

TEST_F(BackgroundPane, NothingToPaint) {
    const QImage red = halves(8, 8, kRed, kRed);
    for (const auto& choice :
         {ChatBackgroundChoice(NoBackground{}), ChatBackgroundChoice(ImageBackground{{}, red})}) {
        show(choice, BackgroundFitMode::Fill, 0);
        EXPECT_EQ(at(20), theme_background());
    }
    // No conversation open: the initial settings paint nothing either.
    chat().session.open_conversation.reset();
    show(ColorBackground{0x2B2F3A});
    EXPECT_EQ(at(20), theme_background());
}

TEST_F(BackgroundPane, TilesAtLeastThirtyTwoPixels) {
    // 10 × 10 grows to 32 × 32 tiles: red then blue in every 32 px.
    show(ImageBackground{{}, halves(10, 10, kRed, kBlue)}, BackgroundFitMode::Tile);
    for (const int tile : {0, 32, 64, 96}) {
        EXPECT_EQ(at(tile + 6), kRed) << tile;
        EXPECT_EQ(at(tile + 26), kBlue) << tile;
    }
    // 200 × 100 at its own size.
    show(ImageBackground{{}, halves(200, 100, kRed, kBlue)}, BackgroundFitMode::Tile);
    EXPECT_EQ(at(50), kRed);
    EXPECT_EQ(at(150), kBlue);
    EXPECT_EQ(at(250), kRed);
    EXPECT_EQ(at(350), kBlue);
}

TEST_F(BackgroundPane, FitsAndOpacity) {
    const QImage wide = halves(200, 20, kRed, kBlue);
    // Stretched: each half covers half the width.
    show(ImageBackground{{}, wide}, BackgroundFitMode::Stretch);
    EXPECT_EQ(at(20), kRed);
    EXPECT_EQ(at(frame.width() - 20), kBlue);
    // Contained: a band in the middle, the theme's background below it.
    show(ImageBackground{{}, wide}, BackgroundFitMode::Fit);
    EXPECT_EQ(at(20), theme_background());
    // Covering: the middle of the picture fills the height, its outer columns are cut off.
    show(ImageBackground{{}, wide}, BackgroundFitMode::Fill);
    EXPECT_TRUE(near(at(frame.width() / 2 - 30), kRed));
    EXPECT_TRUE(near(at(frame.width() / 2 + 30), kBlue));
    // Half opacity over the theme's background.
    show(ImageBackground{{}, halves(8, 8, kRed, kRed)}, BackgroundFitMode::Fill, 50);
    const QColor mixed = QColor::fromRgb(at(20));
    EXPECT_NEAR(mixed.red(), (255 + qRed(theme_background())) / 2, 3);
    EXPECT_NEAR(mixed.blue(), qBlue(theme_background()) / 2, 3);
    // The preset: opaque, a picture in the window.
    show(PresetBackground{});
    EXPECT_NE(at(20), theme_background());
    EXPECT_EQ(preset_chat_background().size(), QSize(658, 439));
    EXPECT_EQ(preset_chat_background().format(), QImage::Format_ARGB32);
}

TEST_F(BackgroundPane, APictureIsScaledOncePerSize) {
    show(ImageBackground{{}, halves(300, 300, kRed, kBlue)}, BackgroundFitMode::Fill, 40);
    const std::uint64_t made = view().background_layer().layers_made();
    for (int i = 0; i < 5; ++i) {
        view().render_into(frame);
    }
    EXPECT_EQ(view().background_layer().layers_made(), made);
    const QSize before = view().viewport()->size();
    view().viewport()->resize(before + QSize(40, 0));
    view().render_into(frame);
    EXPECT_EQ(view().background_layer().layers_made(), made + 1);
    show(ImageBackground{{}, halves(300, 300, kRed, kBlue)}, BackgroundFitMode::Fill, 50);
    EXPECT_EQ(view().background_layer().layers_made(), made + 2);
}

}  // namespace
}  // namespace mirvok::window::test

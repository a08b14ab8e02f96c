// Icons: every picture differs, each is drawn only in the colour asked for, the menu's retry icon
// is the app set's refresh icon, unknown menu numbers draw the reply icon, and pixmaps are cached.
// Avatars: the first scalar value of the name, U+804A for none, U+FFFD for a broken byte.
#include <gtest/gtest.h>

#include <QPainter>

#include <string>
#include <vector>

#include "mirvok-components/display/avatar.hpp"
#include "mirvok-components/icons.hpp"
#include "widget_helpers.hpp"

namespace mirvok::components {
namespace {

using namespace test;

// A pixel ratio of 1.0 makes the image exactly px by px, so tests can index it by x and y. The
// fixed format matters because QImage equality also compares formats: two equal drawings stored
// differently would count as different.
QImage icon_image(const char* svg, QColor color, int px) {
    return icon_pixmap(svg, color, px, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(IconsTest, EveryIconDrawsAPictureOfItsOwnAtEverySize) {
    for (const int px : {16, 20, 24}) {
        std::vector<QImage> seen;
        std::vector<std::string> names;
        for (int n = 0; n < kAppIconCount; ++n) {
            seen.push_back(icon_image(app_icon_svg(n), Qt::black, px));
            names.push_back("app " + std::to_string(n));
        }
        // Menu number 8 draws the same picture as app icon 18, so with nine menu numbers the loop
        // stops before it; including it would break the pairwise check below.
        for (int n = 0; n < kMenuIconCount - 1; ++n) {
            seen.push_back(icon_image(menu_icon_svg(n), Qt::black, px));
            names.push_back("menu " + std::to_string(n));
        }
        for (std::size_t i = 0; i < seen.size(); ++i) {
            int ink = 0;
            for (int y = 0; y < px; ++y) {
                for (int x = 0; x < px; ++x) {
                    ink += qAlpha(seen[i].pixel(x, y)) > 0;
                }
            }
            // The bar grows with the size: at 16 px an icon needs at least 9 pixels that are not
            // fully transparent, at 24 px at least 13. This rules out a set of blank pictures.
            EXPECT_GT(ink, px / 2) << names[i] << " at " << px;
            for (std::size_t j = 0; j < i; ++j) {
                EXPECT_NE(seen[i], seen[j]) << names[i] << " = " << names[j] << " at " << px;
            }
        }
    }
}

TEST(IconsTest, IconsUseOnlyTheColourAskedFor) {
    const QColor asked = QColor::fromRgb(0x3478C8);
    // One counter runs through both sets, so the number in a failure message is the combined one:
    // subtract kAppIconCount to get a menu number.
    for (int n = 0; n < kAppIconCount + kMenuIconCount; ++n) {
        const char* svg = n < kAppIconCount ? app_icon_svg(n) : menu_icon_svg(n - kAppIconCount);
        const QImage image = icon_image(svg, asked, 24);
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Faint edge pixels are skipped because undoing premultiplied alpha magnifies
                // rounding by 255 / alpha. At 96 one step is about 2.7, at alpha 10 it is 25.5,
                // far beyond the 3 allowed here.
                if (c.alpha() >= 96) {
                    ASSERT_TRUE(near(c, 0x3478C8, 3))
                        << "icon " << n << " pixel " << x << "," << y << " " << std::hex << rgb(c);
                }
            }
        }
    }
}

TEST(IconsTest, MenuRetryIsTheRefreshIconAndUnknownMenuNumbersDrawReply) {
    EXPECT_EQ(icon_image(menu_icon_svg(8), Qt::black, 24),
              icon_image(app_icon_svg(18), Qt::black, 24));
    // Just past the end, far past it and below zero.
    for (const int n : {9, 100, -1}) {
        EXPECT_EQ(icon_image(menu_icon_svg(n), Qt::black, 24),
                  icon_image(menu_icon_svg(0), Qt::black, 24))
            << n;
    }
    // The app lookup has no fallback picture: an unknown number gives null, and icon_pixmap must
    // turn that null into a null pixmap.
    EXPECT_EQ(app_icon_svg(40), nullptr);
    EXPECT_TRUE(icon_pixmap(app_icon_svg(40), Qt::black, 24, 1.0).isNull());
}

TEST(IconsTest, PixmapsAreCachedPerColourSizeAndPixelRatio) {
    const char* svg = app_icon_svg(21);
    const QPixmap a = icon_pixmap(svg, Qt::red, 20, 1.0);
    // Copies of a QPixmap share a cacheKey until one is changed, so an equal key shows the stored
    // pixmap came back, not an identical redraw.
    EXPECT_EQ(icon_pixmap(svg, Qt::red, 20, 1.0).cacheKey(), a.cacheKey());
    EXPECT_NE(icon_pixmap(svg, Qt::blue, 20, 1.0).cacheKey(), a.cacheKey());
    EXPECT_NE(icon_pixmap(svg, Qt::red, 24, 1.0).cacheKey(), a.cacheKey());
    // 20 logical px at ratio 2.0 gives 40 device pixels, while the layout size stays 20.
    const QPixmap sharp = icon_pixmap(svg, Qt::red, 20, 2.0);
    EXPECT_EQ(sharp.width(), 40);
    EXPECT_EQ(sharp.deviceIndependentSize().width(), 20);
}

TEST(IconsTest, TheWidgetDrawsInItsPaletteTextColour) {
    IconView* view = app_icon_sized(30, 1.5);
    EXPECT_EQ(view->size(), QSize(24, 24));
    // The palette changes after the view is built, so a colour fixed at construction would fail.
    QPalette p = view->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgb(0xC0392B));
    view->setPalette(p);
    const QImage image = picture(view);
    int matching = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            // Only fully opaque pixels count, which leaves out blended edges.
            matching +=
                image.pixelColor(x, y).alpha() == 255 && near(image.pixelColor(x, y), 0xC0392B);
        }
    }
    EXPECT_GT(matching, 10);
    delete view;
}

struct AvatarCase {
    const char* name;
    std::string display_name;
    char32_t letter;
};

TEST(AvatarTest, TheLetterIsTheFirstScalarValueOfTheName) {
    // The letter is char32_t because U+1F44D needs two UTF-16 units. "\xFF" stands apart from
    // "abc" since a hex escape would swallow those letters as digits. The cut sequence is the
    // first two of the three bytes of 张.
    const AvatarCase cases[] = {
        {"empty", "", U'\u804A'},
        {"latin keeps its case", "alice", U'a'},
        {"chinese", "张三", U'张'},
        {"emoji with a skin tone", "👍🏽x", U'\U0001F44D'},
        {"broken first byte",
         "\xFF"
         "abc",
         U'\uFFFD'},
        {"cut sequence", "\xE5\xBC", U'\uFFFD'},
    };
    for (const AvatarCase& c : cases) {
        EXPECT_EQ(avatar_letter(c.display_name), QString::fromUcs4(&c.letter, 1)) << c.name;
    }
}

TEST(AvatarTest, TheAvatarIs42PxRoundInThePrimaryColours) {
    RoundAvatar* avatar = round_avatar("alice");
    EXPECT_EQ(avatar->size(), QSize(42, 42));
    const QImage image = picture(avatar);
    // Both points lie about 17.5 px from the centre, within the radius of 21 and clear of the
    // letter. Pixel (1, 1) is about 27.6 px away, so it falls outside.
    EXPECT_TRUE(near(image.pixelColor(21, 3), 0x3478C8)) << "inside the circle";
    EXPECT_TRUE(near(image.pixelColor(3, 21), 0x3478C8));
    EXPECT_FALSE(near(image.pixelColor(1, 1), 0x3478C8, 40)) << "outside the circle, at the corner";
    int letter = 0;
    for (int y = 10; y < 32; ++y) {
        for (int x = 10; x < 32; ++x) {
            letter += near(image.pixelColor(x, y), 0xFFFFFF, 40);
        }
    }
    EXPECT_GT(letter, 8) << "the letter in primary.foreground";
    delete avatar;
}

}  // namespace
}  // namespace mirvok::components

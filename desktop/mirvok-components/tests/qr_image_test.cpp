// QR codes drawn from text: the module grid with its quiet zone, and the texts that cannot be
// drawn.
#include <gtest/gtest.h>

#include <string>

#include "mirvok-components/qr_image.hpp"

namespace mirvok::components {
namespace {

bool dark(const QImage& image, int module, int x, int y) {
    return qGray(image.pixel(x * module + module / 2, y * module + module / 2)) < 128;
}

TEST(QrImage, DrawsModulesInsideAQuietZone) {
    const int module = 3;
    const std::optional<QImage> image = qr_image("https://mirvok.example/u/123456", module);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width(), image->height());
    const int cells = image->width() / module;
    ASSERT_EQ(image->width() % module, 0);
    // Version 1 is 21 modules, each later one 4 more; plus 4 quiet modules on each side.
    EXPECT_EQ((cells - 8 - 21) % 4, 0);
    for (int i = 0; i < cells; ++i) {
        EXPECT_FALSE(dark(*image, module, i, 0));
        EXPECT_FALSE(dark(*image, module, 0, i));
        EXPECT_FALSE(dark(*image, module, i, 3));
    }
    // The top-left finder: a dark 7-module ring, its light inner ring, its dark 3-module core,
    // and the light separator after it.
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(dark(*image, module, 4 + i, 4));
        EXPECT_TRUE(dark(*image, module, 4, 4 + i));
    }
    EXPECT_FALSE(dark(*image, module, 5, 5));
    EXPECT_TRUE(dark(*image, module, 7, 7));
    EXPECT_FALSE(dark(*image, module, 11, 4));
}

TEST(QrImage, TextsThatCannotBeDrawn) {
    EXPECT_FALSE(qr_image(""));
    EXPECT_FALSE(qr_image(std::string(3000, 'a')));  // beyond the largest version
    EXPECT_FALSE(qr_image(std::string("a\0b", 3)));
    EXPECT_TRUE(qr_image(std::string(2000, 'a')));
}

}  // namespace
}  // namespace mirvok::components

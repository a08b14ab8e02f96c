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

TEST(QrImage, FittedModulesGiveTheSmallestPictureOfAtLeastTheSide) {
    struct Case {
        int modules;
        int side;
        int module;
    };
    // Version 1 (21), version 2 (25: 33 with the quiet zone, 264 px), version 40 (177).
    for (const Case c : {Case{21, 240, 9}, Case{25, 240, 8}, Case{177, 240, 2}, Case{25, 33, 1},
                         Case{25, 34, 2}, Case{25, 1, 1}}) {
        EXPECT_EQ(qr_module_side(c.modules, c.side), c.module) << c.modules << " " << c.side;
    }
    // 20 bytes need version 2 at level M.
    const std::optional<QImage> image = qr_image_fitted("mirvok://login/abcde", 240);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(264, 264));
    EXPECT_EQ(image->format(), QImage::Format_Grayscale8);
    EXPECT_FALSE(qr_image_fitted(std::string(3000, 'a'), 240));
}

}  // namespace
}  // namespace mirvok::components

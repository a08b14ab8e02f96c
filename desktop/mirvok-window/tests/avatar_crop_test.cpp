// The avatar's picture before the crop window and the crop's arithmetic and cut, on real files
// and real encoded pictures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QBuffer>

#include <fstream>

#include "mirvok-window/avatar/avatar_crop.hpp"
#include "mirvok-window/avatar/avatar_upload.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_images.hpp"

namespace mirvok::window {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Encodes a one-colour picture in memory, so the tests need no image files on disk. RGB32 carries
// no alpha, which lets the same picture go into PNG, JPEG and BMP alike. A failed save marks the
// test as failed but still returns whatever bytes were written.
Bytes encoded_as(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 80, 40));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return Bytes(out.begin(), out.end());
}

TEST(AvatarLoad, FilesAndTheirOutcomes) {
    mirvok::testing::TempDir dir;
    const Bytes png = encoded_as(300, 200, "png");
    const struct {
        const char* name;
        const char* file;
        // With nullopt no file is written at all, which is how the missing-file row is made.
        std::optional<Bytes> content;
        // A size means the load must succeed with it; a string is the exact error text expected.
        // Accepted pictures are scaled until the longer side is 1200: 300 × 200 grows by 4 to 1200
        // × 800, 30 × 60 by 20 to 600 × 1200.
        std::variant<QSize, std::string> outcome;
    } rows[] = {
        {"300 × 200 grows", "a.png", png, QSize(1200, 800)},
        {"4000 × 1000 shrinks", "b.png", encoded_as(4000, 1000, "png"), QSize(1200, 300)},
        {"20 MiB exactly", "c.png", mirvok::testing::padded_png(png, 20'971'520), QSize(1200, 800)},
        {"a byte more", "d.png", mirvok::testing::padded_png(png, 20'971'521),
         "请选择小于 20 MB 的图片"},
        {"a PNG named .jpg", "e.jpg", png, QSize(1200, 800)},
        {"a JPEG", "f.jpeg", encoded_as(30, 60, "jpeg"), QSize(600, 1200)},
        {"a BMP named .png", "g.png", encoded_as(10, 10, "bmp"), "请选择 PNG 或 JPEG 图片"},
        {"a GIF", "h.gif", mirvok::testing::gif_animation(4, 4, 1), "请选择 PNG 或 JPEG 图片"},
        {"text", "i.png", Bytes{'h', 'i'}, "请选择 PNG 或 JPEG 图片"},
        {"8193 × 10", "j.png", mirvok::testing::png_header_only(8193, 10),
         "无法解码图片或图片尺寸过大"},
        {"6000 × 6000", "k.png", mirvok::testing::png_header_only(6000, 6000), "图片分辨率过高"},
        {"no pixels behind the header", "l.png", mirvok::testing::png_header_only(10, 10),
         "无法读取图片"},
        {"missing", "m.png", std::nullopt, "无法打开图片"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto path = dir.path() / row.file;
        if (row.content) {
            // The stream is a temporary, so it is flushed and closed at the end of this statement,
            // before the file is loaded.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(row.content->data()),
                       static_cast<std::streamsize>(row.content->size()));
        }
        const auto loaded = load_avatar_image(path);
        if (const auto* size = std::get_if<QSize>(&row.outcome)) {
            ASSERT_TRUE(loaded) << loaded.error();
            EXPECT_EQ(loaded->picture.size(), *size);
            EXPECT_EQ(loaded->display.size(), *size);
        } else {
            ASSERT_FALSE(loaded);
            EXPECT_EQ(loaded.error(), std::get<std::string>(row.outcome));
        }
    }
    // A FIFO is refused at once, never waited on.
    const auto fifo = dir.path() / "fifo.png";
    // Opening a FIFO for reading normally blocks until a writer appears, and there is none here,
    // so a load that waited would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(load_avatar_image(fifo).error(), "无法打开图片");
}

TEST(AvatarCrop, FrameSides) {
    const struct {
        int width, height, side;
    } rows[] = {{400, 620, 360}, {340, 400, 232}, {100, 100, 120}, {4000, 4000, 440}};
    // The last two rows pin the limits: 120 even when the window is only 100 wide, and 440 for a
    // very large one.
    for (const auto& row : rows) {
        EXPECT_EQ(avatar_crop_frame_side(row.width, row.height), row.side) << row.width;
    }
}

TEST(AvatarCrop, ZoomAndDragStayInside) {
    auto g = AvatarCropGeometry::centred(1200, 800);
    // At zoom 1 the square spans the shorter side of the picture.
    EXPECT_EQ(g.crop_side(), 800.0F);
    // Far beyond the left edge: the square touches it.
    g.drag(QPointF(100000, 0), g.scale(360));
    // Dragging the picture right moves the square left. Its half side is 800 / 2 = 400, so the
    // centre stops at 400 and not at 0.
    EXPECT_DOUBLE_EQ(g.center.x(), 400.0);
    for (int i = 0; i < 40; ++i) {
        g.zoom_in();
        g.wheel(120);
    }
    EXPECT_EQ(g.zoom, 5.0F);
    // 800 / 5 = 160. Forty rounds go far past the limit, so this checks the clamp at 5 and not the
    // size of one step.
    EXPECT_EQ(g.crop_side(), 160.0F);
    EXPECT_DOUBLE_EQ(g.center.x(), 400.0);  // zooming in keeps the centre
    for (int i = 0; i < 40; ++i) {
        g.zoom_out();
        g.wheel(-120);
    }
    EXPECT_EQ(g.zoom, 1.0F);
    // One line of wheel (32 px) multiplies the zoom by about 1.1426.
    g.wheel(kWheelLinePixels);
    EXPECT_NEAR(g.zoom, 1.1426F, 1e-4F);

    // A square picture at zoom 1 cannot move at all.
    auto square = AvatarCropGeometry::centred(500, 500);
    square.drag(QPointF(-70, 90), square.scale(360));
    // The half side is 250 on a side of 500, which leaves 250 as the one possible centre on both
    // axes.
    EXPECT_EQ(square.center, QPointF(250, 250));
}

TEST(AvatarCrop, CutSizes) {
    const struct {
        QSize picture;
        float zoom;
        QSize avatar;
    } rows[] = {
        {{1200, 800}, 1.0F, {512, 512}},
        {{1200, 800}, 5.0F, {160, 160}},
        {{1200, 1200}, 1.0F, {512, 512}},
        {{1, 1200}, 1.0F, {1, 1}},
    };
    for (const auto& row : rows) {
        QImage picture(row.picture, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        auto g = AvatarCropGeometry::centred(row.picture.width(), row.picture.height());
        g.zoom = row.zoom;
        // Writing the zoom field directly bypasses the zoom methods, so the centre is clamped by
        // hand here.
        g.clamp_center();
        const auto png = crop_avatar_image(picture, g.center, g.crop_side());
        ASSERT_TRUE(png);
        // The cut is scaled down to 512 at most but never enlarged: 800 becomes 512, while 800 / 5
        // = 160 stays 160.
        EXPECT_EQ(QImage::fromData(*png).size(), row.avatar) << row.picture.width();
    }
    // The corner is rounded and kept inside the picture.
    QImage marked(10, 10, QImage::Format_RGB32);
    marked.fill(Qt::black);
    marked.setPixel(9, 9, 0xFFFFFFFF);
    // A side of 2.4 rounds to 2, and the far centre is pulled back so the cut covers pixels 8 and
    // 9 on both axes. The white pixel (9, 9) therefore lands at (1, 1).
    const auto corner = crop_avatar_image(marked, QPointF(100, 100), 2.4F);
    ASSERT_TRUE(corner);
    const QImage cut = QImage::fromData(*corner);
    EXPECT_EQ(cut.size(), QSize(2, 2));
    // The alpha bits are set before comparing, so only the colour counts.
    EXPECT_EQ(cut.pixel(1, 1) | 0xFF000000u, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace mirvok::window

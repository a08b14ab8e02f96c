#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>

#include "media_test_images.hpp"
#include "mirvok-core/media/avatar.hpp"
#include "rest_session_fixture.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::core {
namespace {

using namespace rest_test;
using mirvok::testing::TempDir;
using Done = expected<void, std::string>;

const QColor kOutside(200, 0, 0);
const QColor kInside(0, 200, 0);

// The centred square of a `width` × `height` picture in kInside, the rest in kOutside.
QImage framed(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kOutside);
    const int side = std::min(width, height);
    for (int y = (height - side) / 2; y < (height - side) / 2 + side; ++y) {
        for (int x = (width - side) / 2; x < (width - side) / 2 + side; ++x) {
            image.setPixelColor(x, y, kInside);
        }
    }
    return image;
}

QImage decoded(const std::string& bytes) {
    return QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                            static_cast<int>(bytes.size()));
}

// The picture has the given side and near its corners it shows only the centred square (JPEG
// colours bleed a little across the square's edge, hence the inset and the tolerance).
void expect_inside_square(const QImage& image, int side) {
    ASSERT_EQ(image.size(), QSize(side, side));
    const int in = 3;
    for (const QPoint corner : {QPoint(in, in), QPoint(side - 1 - in, in),
                                QPoint(in, side - 1 - in), QPoint(side - 1 - in, side - 1 - in)}) {
        const QColor c = image.pixelColor(corner);
        EXPECT_LT(std::abs(c.red() - kInside.red()) + std::abs(c.green() - kInside.green()), 24)
            << corner.x() << "," << corner.y();
    }
}

TEST(EncodeAvatarPng, CutsTheCentredSquareAndBoundsIt) {
    const struct {
        int width, height;
        const char* format;
        int side;
    } cases[] = {{100, 80, "png", 80}, {80, 112, "jpeg", 80}, {600, 400, "png", 192}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const auto png =
            encode_avatar_png(media_test::encoded_image(framed(c.width, c.height), c.format));
        ASSERT_TRUE(png) << png.error();
        EXPECT_EQ(std::string(png->begin(), png->begin() + 4), "\x89PNG");
        expect_inside_square(decoded(std::string(png->begin(), png->end())), c.side);
    }
    // Header sizes above the limit are refused before any pixel buffer exists.
    EXPECT_EQ(encode_avatar_png(media_test::png_claiming(20000, 20000)),
              unexpected(std::string("Image size exceeds limit")));
    EXPECT_FALSE(encode_avatar_png(std::vector<std::uint8_t>{'n', 'o', 'p', 'e'}));
}

class AvatarImageUploadTest : public RestSessionTest {
  protected:
    std::filesystem::path write(const std::string& name, std::vector<std::uint8_t> bytes) {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // The picture the last upload carried.
    QImage uploaded() const {
        const std::string body = last_request().body;
        const std::size_t start = body.find("\r\n\r\n") + 4;
        const std::size_t end = body.rfind("\r\n--");
        return decoded(body.substr(start, end - start));
    }
    TempDir dir_;
};

TEST_F(AvatarImageUploadTest, PicturesAreCheckedCutAndScaled) {
    answer("POST", "users/me/avatar", 200, "{}");
    answer("POST", "groups/g1/avatar", 200, "{}");
    struct Case {
        int width, height;
        const char* format;
        int side;
    };
    for (const Case c : {Case{300, 500, "png", 300}, Case{5000, 3000, "jpeg", 512}}) {
        SCOPED_TRACE(c.width);
        // The name says nothing: a JPEG named .png is a JPEG.
        const auto path =
            write("pic.png", media_test::encoded_image(framed(c.width, c.height), c.format));
        ASSERT_EQ(upload_own_avatar(client_, path), Done{});
        EXPECT_EQ(last_request().target, "/api/chat/users/me/avatar");
        expect_inside_square(uploaded(), c.side);
    }
    ASSERT_EQ(upload_group_avatar(client_, {"g1", 2},
                                  write("g.jpg", media_test::solid_image(60, 40, "jpeg"))),
              Done{});
    EXPECT_EQ(last_request().target, "/api/chat/groups/g1/avatar");
    EXPECT_EQ(uploaded().size(), QSize(40, 40));
}

TEST_F(AvatarImageUploadTest, RefusalsSendNothing) {
    auto at_limit = media_test::solid_image(20, 20, "jpeg");
    at_limit.resize(kPictureSizeLimit, 0);  // trailing bytes after the image's end
    auto over = at_limit;
    over.push_back(0);
    const auto plain = write("a.png", media_test::solid_image(8, 8, "png"));
    std::filesystem::create_symlink(plain, dir_ / "link.png");
    std::filesystem::create_directory(dir_ / "dir.png");
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"over.jpg", over, "头像原图最大 5 MB"},
        {"gif.png", media_test::tiny_gif(), "请选择 PNG 或 JPEG 图片"},
        {"webp.png", media_test::solid_image(8, 8, "webp"), "请选择 PNG 或 JPEG 图片"},
        {"text.png", {'h', 'i'}, "请选择 PNG 或 JPEG 图片"},
        {"huge.jpg", media_test::solid_image(6000, 4000, "jpeg"),
         "读取头像失败：Image size exceeds limit"},
        {"link.png", {}, "请选择普通图片文件"},
        {"dir.png", {}, "请选择普通图片文件"},
        {"missing.png", {}, "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = c.bytes.empty() ? dir_ / c.name : write(c.name, c.bytes);
        EXPECT_EQ(upload_own_avatar(client_, path), unexpected(c.error));
    }
    EXPECT_TRUE(requests().empty());
    answer("POST", "users/me/avatar", 200, "{}");
    EXPECT_EQ(upload_own_avatar(client_, write("limit.jpg", at_limit)), Done{});
    EXPECT_EQ(uploaded().size(), QSize(20, 20));
}

}  // namespace
}  // namespace mirvok::core

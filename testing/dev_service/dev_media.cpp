#include "testing/dev_service/dev_media.hpp"

#include <filesystem>
#include <random>

#include "testing/test_images.hpp"
#include "testing/test_video.hpp"

namespace mirvok::dev {
namespace {

// A lake-blue gradient of the given size.
DevWorld::File lake_png(std::uint32_t width, std::uint32_t height) {
    testing::ImageBytes rgb;
    rgb.reserve(std::size_t{width} * height * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            rgb.push_back(static_cast<std::uint8_t>(40 + x * 80 / width));
            rgb.push_back(static_cast<std::uint8_t>(90 + y * 80 / height));
            rgb.push_back(200);
        }
    }
    const testing::ImageBytes png = testing::png_rgb(width, height, rgb);
    return DevWorld::File{"image/png", std::string(png.begin(), png.end())};
}

DevWorld::File bytes_file(const char* content_type, const std::vector<std::uint8_t>& bytes) {
    return DevWorld::File{content_type, std::string(bytes.begin(), bytes.end())};
}

std::vector<std::uint8_t> three_second_mp4(int width, int height) {
    std::random_device random;
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("mirvok-dev-media-" + std::to_string(random()));
    std::filesystem::create_directories(scratch);
    std::vector<std::uint8_t> mp4 = testing::make_mp4(scratch, width, height, 75, 25);
    std::filesystem::remove_all(scratch);
    return mp4;
}

constexpr const char* kPdf =
    "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
    "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]>>endobj\n"
    "trailer<</Root 1 0 R>>\n%%EOF\n";

}  // namespace

std::vector<DevMediaFile> make_dev_media() {
    return {
        {kLakePicture, lake_png(640, 480)},
        {kLakePreview, lake_png(320, 240)},
        {kGalleryGif, bytes_file("image/gif", testing::gif_animation(120, 80, 6))},
        {kGalleryVideo, bytes_file("video/mp4", three_second_mp4(160, 96))},
        {kGalleryCover, lake_png(160, 96)},
        {kGalleryBareVideo, bytes_file("video/mp4", three_second_mp4(96, 160))},
        {kGalleryPdf, DevWorld::File{"application/pdf", kPdf}},
        {kGalleryTextImage, DevWorld::File{"image/png", "these bytes are text, not a picture\n"}},
        {kGalleryTextPreview, DevWorld::File{"image/jpeg", "nor are these\n"}},
        {kGalleryPlan, DevWorld::File{"text/plain", "周六 08:00 湖边集合\n带相机和午饭\n"}},
        {kGallerySticker,
         DevWorld::File{"application/json",
                        R"({"v":"5.7.4","fr":25,"ip":0,"op":25,"w":64,"h":64,"layers":[]})"}},
    };
}

}  // namespace mirvok::dev

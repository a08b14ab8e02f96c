/*
 * Pins how preview URLs, their query strings and inline data URLs become media keys or image
 * bytes, and which inputs are refused with no result. The key and query rules are tables of input
 * and expected outcome, looped over with the input streamed into the failure text so that a broken
 * row names itself. The payload test then applies the key rule to whole payloads, and the last
 * test feeds the image decoder generated PNG and JPEG data.
 */
#include "mirvok-core/payload/media.hpp"

#include <gtest/gtest.h>

#include "payload_test_images.hpp"

namespace mirvok::core::payload {
namespace {

namespace img = test_images;

// Prefixes come off in one order: "//api/v1/file/preview/abc" loses its slashes, then "api/", then
// "v1/", while "v1/api/..." gives no key. Dot segments are refused, but an empty segment or an
// empty name after the prefix passes.
TEST(PayloadMedia, PreviewObjectKeys) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"file/preview/abc", "file/preview/abc"},
        {"/file/preview/abc", "file/preview/abc"},
        {"//api/v1/file/preview/abc", "file/preview/abc"},
        {"api/file/preview/abc?filename=a.png", "file/preview/abc"},
        {" /api/v1/file/preview/ab/c.png?filename=c.png ", "file/preview/ab/c.png"},
        {"file/preview/abc?", "file/preview/abc"},
        {"file/preview/", "file/preview/"},
        {"file/preview//x", "file/preview//x"},
        {"\u3000file/preview/abc", "file/preview/abc"},
        {"v1/api/file/preview/abc", std::nullopt},
        {"file/preview/../x", std::nullopt},
        {"file/preview/./x", std::nullopt},
        {"file/preview/a/..", std::nullopt},
        {"file/preview/a?b", std::nullopt},
        {"file/preview/abc?x=1", std::nullopt},
        {"file/preview/abc?filename=a&b=1", std::nullopt},
        {"file/preview/abc?filename=", std::nullopt},
        {"file/preview/abc?filename=a#b", std::nullopt},
        {"file/preview/a#b", std::nullopt},
        {"file/preview/a\\b", std::nullopt},
        {"file/previe", std::nullopt},
        {"https://host/file/preview/abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [url, key] : cases) {
        EXPECT_EQ(preview_object_key(url), key) << url;
    }
}

// Text after "filename=" may hold further "=" and "?", but "&" or "#" refuses the query, as does
// an empty value.
TEST(PayloadMedia, OneQueryRuleForPathsAndServiceUrls) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"filename=a", true},
        {"filename=a=b?c", true},
        {"filename=", false},
        {"filename", false},
        {"Filename=a", false},
        {"x=1", false},
        {"x=1&filename=a", false},
        {"filename=a&b=1", false},
        {"filename=a#b", false},
    };
    for (const auto& [query, allowed] : cases) {
        EXPECT_EQ(media_query_allowed(query), allowed) << query;
    }
}

TEST(PayloadMedia, MediaKeyOnlyForMediaTypes) {
    for (const int type : {2, 3, 4, 5, 8, 12, 13}) {
        JsonValue p = {{"type", type}, {"url", "/file/preview/k"}};
        EXPECT_EQ(payload_media_key(p), "file/preview/k") << type;
    }
    for (const int type : {1, 6, 7, 9, 11}) {
        JsonValue p = {{"type", type}, {"url", "/file/preview/k"}};
        EXPECT_FALSE(payload_media_key(p)) << type;
    }
    // A url that is no string gives no key, while the type may be the number 2 or the text "2".
    EXPECT_FALSE(payload_media_key(JsonValue::parse(R"({"type":2,"url":7})")));
    EXPECT_EQ(payload_media_key(JsonValue::parse(R"({"type":"2","url":"file/preview/x"})")),
              "file/preview/x");
}

TEST(PayloadMedia, InlineImagesFromDataUrls) {
    EXPECT_EQ(decode_data_url_image(img::png_url(64, 64)), img::png(64, 64));
    EXPECT_EQ(decode_data_url_image(img::png_url(1, 1)), img::png(1, 1));
    EXPECT_EQ(decode_data_url_image(img::jpeg_url()), img::jpeg());
    const std::string refused[] = {
        img::png_url(65, 1),
        img::png_url(1, 65),
        img::png_url(0, 5),
        "data:image/png;base64," + img::base64(img::jpeg()),
        "data:image/jpeg;base64," + img::base64(img::png(2, 2)),
        "data:image/jpeg;base64," + img::base64({0xFF, 0xD8, 0xFF, 0xD9}),  // too short
        "data:image/gif;base64," + img::base64(img::jpeg()),
        "data:image/png;base64," + img::base64(img::png(2, 2)).substr(1),
        "data:image/png;base64,",
        "data:image/jpeg;base64," + std::string(8192 - 23, 'A'),
    };
    for (const auto& url : refused) {
        EXPECT_FALSE(decode_data_url_image(url)) << url.substr(0, 60);
    }
    // The length limit counts the whole text: 8191 bytes may be an image, 8195 may not.
    const auto jpeg_of_text_size = [](std::size_t size) {
        // The prefix takes 23 characters and base64 turns 3 bytes into 4 characters. For 8191 that
        // leaves 8168 characters, or 6126 bytes; zeros go in after the third byte so the sample's
        // start and end stay in place.
        std::vector<std::uint8_t> bytes = img::jpeg();
        bytes.insert(bytes.begin() + 3, (size - 23) / 4 * 3 - bytes.size(), 0);
        return "data:image/jpeg;base64," + img::base64(bytes);
    };
    // Checks the helper's arithmetic first, as a wrong size would make the limit check
    // meaningless. Sizes move in steps of 4, so 8195 is the next one after 8191.
    ASSERT_EQ(jpeg_of_text_size(8191).size(), 8191u);
    EXPECT_TRUE(decode_data_url_image(jpeg_of_text_size(8191)));
    ASSERT_EQ(jpeg_of_text_size(8195).size(), 8195u);
    EXPECT_FALSE(decode_data_url_image(jpeg_of_text_size(8195)));
}

}  // namespace
}  // namespace mirvok::core::payload

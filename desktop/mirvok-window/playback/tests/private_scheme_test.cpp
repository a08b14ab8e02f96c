// The private scheme's answers against their table: methods, paths, HEAD, and every form of the
// Range header; and the two start-page URLs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirvok-window/playback/private_scheme.hpp"
#include "mirvok-window/playback/tests/wav_clips.hpp"

namespace mirvok::window {
namespace {

// HttpHeaders is an ordered list, and the tests compare whole lists, so these two must come first
// in every expected answer. The 405 and 404 rows expect nothing beyond this pair.
const HttpHeaders kStandard = {{"Cache-Control", "no-store"},
                               {"X-Content-Type-Options", "nosniff"}};

using test::bytes_of;

// Each digit equals its own offset, so an expected body can be read straight off its range: 2-9
// gives "23456789". The literal goes through the array overload of bytes_of, which drops the final
// NUL and leaves exactly ten bytes.
MediaContent ten_bytes() {
    return {"video/mp4", std::make_shared<const std::vector<std::uint8_t>>(bytes_of("0123456789"))};
}

// Appends `extra` behind the standard pair. The order matters, because the result is compared with
// == against the served headers.
HttpHeaders with_standard(HttpHeaders extra) {
    HttpHeaders all = kStandard;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
}

HttpHeaders content_headers(std::optional<std::string> range) {
    HttpHeaders extra = {{"Content-Type", "video/mp4"}, {"Accept-Ranges", "bytes"}};
    if (range) {
        extra.emplace_back("Content-Range", *range);
    }
    return with_standard(extra);
}

struct RangeCase {
    // Null sends no Range header at all, which is a different case from a header whose value is
    // ignored.
    const char* range;
    std::uint16_t status;
    std::optional<std::string> content_range;
    std::string body;
};

// Three outcomes are told apart. A usable range gives 206 and its bytes; a value that begins with
// "bytes=" and has a dash, but names no usable range, gives 416; a value that is not taken as a
// byte range (other case, no "=", no dash, a DEL or non-ASCII byte) is ignored and gives 200 with
// everything.
TEST(PrivateScheme, RangesOfTenBytes) {
    // Ends are inclusive and cut to the content: 2-100 becomes 2-9. A suffix counts from the end,
    // so -4 starts at 10 - 4 = 6, and -40 is cut to the whole. A number may have one leading plus.
    // 18446744073709551615 is the largest unsigned 64-bit value and is still cut to 9; one more
    // does not fit and gives 416.
    const RangeCase cases[] = {
        {nullptr, 200, std::nullopt, "0123456789"},
        {"bytes=0-0", 206, "bytes 0-0/10", "0"},
        {"bytes=2-100", 206, "bytes 2-9/10", "23456789"},
        {"bytes=-4", 206, "bytes 6-9/10", "6789"},
        {"bytes=-40", 206, "bytes 0-9/10", "0123456789"},
        {"bytes=+2-3", 206, "bytes 2-3/10", "23"},
        {"bytes=3-", 206, "bytes 3-9/10", "3456789"},
        {"bytes=9-9", 206, "bytes 9-9/10", "9"},
        {"bytes=-+4", 206, "bytes 6-9/10", "6789"},
        {"bytes=0-18446744073709551615", 206, "bytes 0-9/10", "0123456789"},
        {"bytes=-0", 416, "bytes */10", ""},
        {"bytes=-", 416, "bytes */10", ""},
        {"bytes=7-3", 416, "bytes */10", ""},
        {"bytes=10-", 416, "bytes */10", ""},
        {"bytes= 1-2", 416, "bytes */10", ""},
        {"bytes=0-1,4-5", 416, "bytes */10", ""},
        {"bytes=+-3", 416, "bytes */10", ""},
        {"bytes=1--2", 416, "bytes */10", ""},
        {"bytes=0-18446744073709551616", 416, "bytes */10", ""},
        {"bytes=1-2\t", 416, "bytes */10", ""},
        {"Bytes=0-1", 200, std::nullopt, "0123456789"},
        {"bytes 0-1", 200, std::nullopt, "0123456789"},
        {"bytes=12", 200, std::nullopt, "0123456789"},
        {"bytes", 200, std::nullopt, "0123456789"},
        {"bytes=0-1\x7f", 200, std::nullopt, "0123456789"},
        {"bytes=0-1\xc3\xa9", 200, std::nullopt, "0123456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range ? c.range : "(no range)");
        // Built anew for each case, so that a Range header from one row cannot reach the next.
        PrivateMediaRequest request{"GET", "qvmedia://localhost/content", {}};
        if (c.range) {
            request.headers.emplace_back("Range", c.range);
        }
        const auto response = serve_private_media_request(request, "page", ten_bytes());
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.headers, content_headers(c.content_range));
        EXPECT_EQ(response.body, bytes_of(c.body));
    }
}

TEST(PrivateScheme, OnlyTheFirstRangeHeaderCountsWhateverItsCase) {
    // The lower-case "range" is the first match and has no "=", so it is ignored and the whole
    // content comes back. The well-formed header behind it must not be used instead.
    PrivateMediaRequest request{
        "GET", "/content", {{"Accept", "*/*"}, {"range", "bytes 1-2"}, {"Range", "bytes=1-2"}}};
    auto response = serve_private_media_request(request, "page", ten_bytes());
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body.size(), 10u);

    // The reverse order: the first header gives bytes 1 and 2, while the second alone would give
    // 416.
    request.headers = {{"RANGE", "bytes=1-2"}, {"Range", "bytes=-0"}};
    response = serve_private_media_request(request, "page", ten_bytes());
    EXPECT_EQ(response.status, 206);
    EXPECT_EQ(response.body, bytes_of("12"));
}

// On ten bytes "bytes=-0" is refused with 416. Empty content has no position a range could name,
// so the header is ignored: 200, without Content-Range.
TEST(PrivateScheme, RangeOnEmptyContentGivesItWhole) {
    const MediaContent empty{"audio/wav", std::make_shared<const std::vector<std::uint8_t>>()};
    const auto response =
        serve_private_media_request({"GET", "/content", {{"Range", "bytes=-0"}}}, "page", empty);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headers,
              with_standard({{"Content-Type", "audio/wav"}, {"Accept-Ranges", "bytes"}}));
    EXPECT_TRUE(response.body.empty());
}

struct PathCase {
    const char* method;
    const char* uri;
    // False passes no content at all, in which case the page is still served but /content is 404.
    bool with_content;
    std::uint16_t status;
    HttpHeaders headers;
    std::string body;
};

// Methods and paths are matched exactly: "get" is 405, "/Content" and "/content/" are 404. The
// query is cut off before matching, and an empty path counts as "/". HEAD gives the status and
// headers of GET with an empty body.
TEST(PrivateScheme, MethodsAndPaths) {
    const HttpHeaders page_headers = with_standard({{"Content-Type", "text/html; charset=utf-8"}});
    const PathCase cases[] = {
        {"GET", "qvmedia://localhost/", true, 200, page_headers, "<p>页</p>"},
        {"GET", "qvmedia://localhost", true, 200, page_headers, "<p>页</p>"},
        {"GET", "http://qvmedia.localhost/?x=1", true, 200, page_headers, "<p>页</p>"},
        {"GET", "/", false, 200, page_headers, "<p>页</p>"},
        {"GET", "", false, 200, page_headers, "<p>页</p>"},
        {"HEAD", "qvmedia://localhost/", true, 200, page_headers, ""},
        {"GET", "qvmedia://localhost/content?t=1", true, 200, content_headers(std::nullopt),
         "0123456789"},
        {"HEAD", "qvmedia://localhost/content", true, 200, content_headers(std::nullopt), ""},
        {"POST", "qvmedia://localhost/", true, 405, kStandard, ""},
        {"get", "qvmedia://localhost/", true, 405, kStandard, ""},
        {"OPTIONS", "qvmedia://localhost/content", true, 405, kStandard, ""},
        {"GET", "qvmedia://localhost/Content", true, 404, kStandard, ""},
        {"GET", "qvmedia://localhost/content/", true, 404, kStandard, ""},
        {"GET", "qvmedia://localhost/favicon.ico", true, 404, kStandard, ""},
        {"GET", "qvmedia://localhost/content", false, 404, kStandard, ""},
        {"HEAD", "qvmedia://localhost/content", false, 404, kStandard, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string{c.method} + " " + c.uri);
        const auto content = c.with_content ? std::optional{ten_bytes()} : std::nullopt;
        const auto response =
            serve_private_media_request({c.method, c.uri, {}}, "<p>页</p>", content);
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.headers, c.headers);
        EXPECT_EQ(response.body, bytes_of(c.body));
    }
}

// The range is worked out for HEAD as for GET, so 206 and Content-Range stay and only the two
// bytes are left out.
TEST(PrivateScheme, HeadOfARangeHasItsHeadersAndNoBody) {
    const auto response = serve_private_media_request(
        {"HEAD", "qvmedia://localhost/content", {{"Range", "bytes=0-1"}}}, "page", ten_bytes());
    EXPECT_EQ(response.status, 206);
    EXPECT_EQ(response.headers, content_headers("bytes 0-1/10"));
    EXPECT_TRUE(response.body.empty());
}

// The handler of the web view serves the plan's bytes in place; they must be exactly the copy's.
TEST(PrivateScheme, PlanNamesTheBytesTheResponseCopies) {
    const auto content = ten_bytes();
    // The range 3-5 includes both ends, so the plan starts at offset 3 and has length 5 - 3 + 1 =
    // 3.
    const auto plan =
        plan_private_media_response({"GET", "/content", {{"Range", "bytes=3-5"}}}, "page", content);
    EXPECT_EQ(plan.body, PrivateMediaBody::Content);
    EXPECT_EQ(plan.offset, 3u);
    EXPECT_EQ(plan.length, 3u);
    const auto page = plan_private_media_response({"GET", "/", {}}, "page", content);
    EXPECT_EQ(page.body, PrivateMediaBody::Page);
    EXPECT_EQ(page.length, 4u);
    // A refused range names no source and no length, so a caller that serves from the plan has
    // nothing to send.
    const auto refused =
        plan_private_media_response({"GET", "/content", {{"Range", "bytes=7-3"}}}, "page", content);
    EXPECT_EQ(refused.body, PrivateMediaBody::None);
    EXPECT_EQ(refused.length, 0u);
}

TEST(PrivateScheme, OnlyTheStartPageIsAPageUrl) {
    const std::pair<const char*, bool> cases[] = {
        {"qvmedia://localhost/", true},
        {"http://qvmedia.localhost/", true},
        {"qvmedia://localhost", false},
        {"http://qvmedia.localhost", false},
        {"http://qvmedia.localhost/content", false},
        {"qvmedia://localhost/content", false},
        {"qvmedia://localhost/?x=1", false},
        {"qvmedia://localhost/#top", false},
        {"QVMEDIA://localhost/", false},
        {"https://qvmedia.localhost/", false},
        {"", false},
    };
    for (const auto& [url, page] : cases) {
        EXPECT_EQ(is_private_media_page_url(url), page) << url;
    }
}

}  // namespace
}  // namespace mirvok::window

#include "mirvok-core/http/request_utils.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_dir.hpp"

namespace mirvok::core {
namespace {

TEST(HasNonDigit, TellsDigitOnlyTextsApart) {
    const std::pair<std::string_view, bool> cases[] = {
        {"", false},  {"404", false}, {"0123456789", false}, {"404 ", true},
        {"-1", true}, {"4o4", true},  {"１２", true},  // full-width digits are not ASCII digits
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(has_non_digit(text), expected) << text;
    }
}

TEST(LoopbackHost, ReadsTheParsedHost) {
    const std::tuple<std::string_view, bool, bool> cases[] = {
        // url, loopback host, plain-http loopback
        {"http://127.8.0.1/", true, true},
        {"http://127.0.0.1:8080/x", true, true},
        {"https://127.0.0.1/", true, false},
        {"http://[::1]:9/", true, true},
        {"http://[0:0::1]/", true, true},  // the parser compresses it to ::1
        {"http://[::2]/", false, false},
        {"http://LOCALHOST:1/", true, true},  // domains are lower-cased by the parser
        {"http://localhost.example/", false, false},
        {"http://localhostx/", false, false},
        {"http://128.0.0.1/", false, false},
        {"http://0x7f.1/", true, true},  // hexadecimal IPv4 shorthand is 127.0.0.1
        {"HTTP://127.0.0.1/", true, true},
        {"ws://127.0.0.1/", true, false},
        {"mailto:someone@localhost", false, false},
    };
    for (const auto& [text, loopback, plain] : cases) {
        const auto url = parse_url(text);
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(is_loopback_host(*url), loopback) << text;
        EXPECT_EQ(is_plain_http_loopback_url(*url), plain) << text;
    }
}

TEST(CaptchaDimension, AcceptsIntegersFromZeroToOneThousand) {
    const auto reply = parse_json_str(
        R"({"zero":0,"max":1000,"over":1001,"negative":-1,"fraction":3.5,"whole_float":12.0,
            "text":"12","null":null,"big":18446744073709551615})");
    ASSERT_TRUE(reply);
    const std::pair<std::string_view, std::optional<std::uint16_t>> cases[] = {
        {"zero", 0},
        {"max", 1000},
        {"over", std::nullopt},
        {"negative", std::nullopt},
        {"fraction", std::nullopt},
        {"whole_float", std::nullopt},
        {"text", std::nullopt},
        {"null", std::nullopt},
        {"big", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const auto& [member, expected] : cases) {
        const auto value = read_captcha_dimension(*reply, member);
        if (expected) {
            ASSERT_TRUE(value) << member;
            EXPECT_EQ(*value, *expected) << member;
        } else {
            ASSERT_FALSE(value) << member;
            EXPECT_EQ(value.error(), "滑块验证图片尺寸有误") << member;
        }
    }
}

TEST(CaptchaImage, DecodesStrictStandardBase64) {
    const auto reply = parse_json_str(
        R"({"ok":"aGk=","two":"aGVsbG8h","empty":"","unpadded":"aGk","url_safe":"-_8=",
            "loose_bits":"aGl=","number":12,"spaces":" aGk="})");
    ASSERT_TRUE(reply);
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"ok", "hi"},
        {"two", "hello!"},
        {"empty", std::nullopt},
        {"unpadded", std::nullopt},  // the final group lacks its "="
        {"url_safe", std::nullopt},
        {"loose_bits", std::nullopt},
        {"number", std::nullopt},
        {"spaces", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const auto& [member, expected] : cases) {
        const auto bytes = read_captcha_image(*reply, member);
        if (expected) {
            ASSERT_TRUE(bytes) << member;
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), *expected) << member;
        } else {
            ASSERT_FALSE(bytes) << member;
            EXPECT_EQ(bytes.error(), "滑块验证图片格式有误") << member;
        }
    }
}

TEST(DeviceIdFile, TakesExactlyThirtyTwoHexDigits) {
    mirvok::testing::TempDir dir;
    const std::string digits = "0123456789abcdefABCDEF0123456789";
    const std::pair<std::string, bool> cases[] = {
        {digits, true},
        {"ABCDEF0123456789ABCDEF0123456789", true},  // capitals stay as they are
        {digits + "\n", false},
        {digits + "0", false},
        {" " + digits.substr(1), false},
        {digits.substr(1), false},
        {"", false},
        {digits.substr(0, 31) + "g", false},
        {digits + std::string(100, 'a'), false},
        {digits.substr(0, 30) + "\xC3\xA9", false},  // 32 bytes, but 31 characters
    };
    for (const auto& [content, accepted] : cases) {
        const auto path = dir / "device-id";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        const auto id = read_device_id_file(path);
        if (accepted) {
            ASSERT_TRUE(id) << content;
            EXPECT_EQ(*id, content);
        } else {
            ASSERT_FALSE(id) << content;
            EXPECT_EQ(id.error().message, "invalid device id") << content;
            EXPECT_EQ(id.error().code, std::make_error_code(std::errc::illegal_byte_sequence));
        }
    }
}

TEST(DeviceIdFile, ReportsTheSystemErrorAndRefusesInvalidUtf8) {
    mirvok::testing::TempDir dir;
    const auto missing = read_device_id_file(dir / "device-id");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(io_error_text(missing.error()), missing.error().message);

    const auto directory = read_device_id_file(dir.path());
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.error().code, std::make_error_code(std::errc::is_a_directory));

    std::ofstream(dir / "device-id", std::ios::binary) << std::string(31, 'a') + "\xFF";
    const auto invalid = read_device_id_file(dir / "device-id");
    ASSERT_FALSE(invalid);
    EXPECT_NE(invalid.error().message, "invalid device id");
}

TEST(RequestUtilTexts, CarryTheirFixedWording) {
    EXPECT_EQ(qr_login_missing_code_error(), "扫码登录缺少授权码");
    EXPECT_EQ(avatar_decode_error_text("Unsupported image format"),
              "读取头像失败：Unsupported image format");
    EXPECT_EQ(json_string_value("a\"b").dump(), R"("a\"b")");
    EXPECT_EQ(parse_owned_amount("12.05"), 1205u);
    EXPECT_EQ(parse_owned_amount("1.234"), std::nullopt);
    const std::string json = R"({"a":[1,2]})";
    EXPECT_EQ(parse_json_buffer(std::vector<std::uint8_t>(json.begin(), json.end())),
              parse_json_str(json).value());
    EXPECT_EQ(parse_json_buffer({'{', '}', '}'}), std::nullopt);
}

}  // namespace
}  // namespace mirvok::core

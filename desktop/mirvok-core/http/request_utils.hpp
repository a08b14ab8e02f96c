// Small stateless helpers that the REST core and the media requests share: digit and loopback
// tests, error texts, readers for members of the login captcha reply, and the reader of the
// device identifier file. Any thread may call them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok/data_directory.hpp"
#include "mirvok/json_text.hpp"
#include "mirvok/url.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kCaptchaDimensionText = "滑块验证图片尺寸有误";
inline constexpr std::string_view kCaptchaImageText = "滑块验证图片格式有误";
inline constexpr std::string_view kQrLoginMissingCodeText = "扫码登录缺少授权码";
inline constexpr std::string_view kAvatarDecodePrefix = "读取头像失败：";
inline constexpr std::string_view kInvalidDeviceIdText = "invalid device id";
inline constexpr std::uint16_t kMaxCaptchaDimension = 1000;

// True when the text holds a byte other than the ASCII digits; false for the empty text.
bool has_non_digit(std::string_view text);

// The host is the domain "localhost", an IPv4 address in 127.0.0.0/8 or the IPv6 address ::1.
bool is_loopback_host(const Url& url);
// The scheme is exactly "http" and the host is a loopback host.
bool is_plain_http_loopback_url(const Url& url);

std::string io_error_text(const IoError& error);
// "读取头像失败：" and the image library's own description of the failure.
std::string avatar_decode_error_text(std::string_view image_error);

std::optional<std::uint64_t> parse_owned_amount(std::string text);

// The member must be a JSON integer from 0 to 1000.
expected<std::uint16_t, std::string> read_captcha_dimension(const JsonValue& object,
                                                            std::string_view member);
// The member read as a string (missing or another type: empty), decoded with strict standard
// Base64; nothing decoded is a refusal as well.
expected<std::vector<std::uint8_t>, std::string> read_captcha_image(const JsonValue& object,
                                                                    std::string_view member);

// One JSON value, or none for malformed bytes.
std::optional<JsonValue> parse_json_buffer(std::vector<std::uint8_t> bytes);
std::string qr_login_missing_code_error();
JsonValue json_string_value(std::string_view text);

// Exactly 32 ASCII hexadecimal digits (case kept) read from at most the first 33 bytes of the
// file; an open or read failure is the system's error, anything else "invalid device id".
expected<std::string, IoError> read_device_id_file(const std::filesystem::path& path);

}  // namespace mirvok::core

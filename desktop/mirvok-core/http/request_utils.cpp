/*
 * Checks hosts and digit strings, reads captcha fields out of JSON and loads the device id from
 * its file. The helpers share no state and need no order of calls. The captcha readers reduce
 * every defect to one fixed text each, while the file reader reports system failures and bad
 * content with different `IoError` codes.
 */
#include "mirvok-core/http/request_utils.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "mirvok/base64.hpp"
#include "mirvok/input_checks.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::core {
namespace {

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_ascii_hex_digit(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

IoError system_error_of(int code) {
    // The generic category lets a caller compare the code with `std::errc`; ENOENT, for example,
    // equals `no_such_file_or_directory`.
    return IoError{std::error_code(code, std::generic_category()), std::strerror(code)};
}

IoError invalid_data(std::string message) {
    return IoError{std::make_error_code(std::errc::illegal_byte_sequence), std::move(message)};
}

}  // namespace

bool has_non_digit(std::string_view text) {
    // Empty text gives false, so a caller that needs at least one digit must test for emptiness
    // itself.
    return !std::ranges::all_of(text, is_ascii_digit);
}

bool is_loopback_host(const Url& url) {
    if (!url.host) {
        return false;
    }
    switch (url.host->kind) {
        case UrlHostKind::Domain:
            return url.host->text == "localhost";
        case UrlHostKind::Ipv4:
            return url.host->text.starts_with("127.");
        case UrlHostKind::Ipv6:
            return url.host->text == "[::1]";
        case UrlHostKind::Opaque:
        case UrlHostKind::Empty:
            return false;
    }
    return false;
}

bool is_plain_http_loopback_url(const Url& url) {
    return url.scheme == "http" && is_loopback_host(url);
}

std::string io_error_text(const IoError& error) {
    return error.message;
}

std::string avatar_decode_error_text(std::string_view image_error) {
    std::string text(kAvatarDecodePrefix);
    text += image_error;
    return text;
}

std::optional<std::uint64_t> parse_owned_amount(std::string text) {
    return parse_amount_hundredths(text);
}

expected<std::uint16_t, std::string> read_captcha_dimension(const JsonValue& object,
                                                            std::string_view member) {
    const auto refused = unexpected(std::string(kCaptchaDimensionText));
    if (!object.is_object()) {
        return refused;
    }
    const auto it = object.find(member);
    if (it == object.end()) {
        return refused;
    }
    // `is_number_integer` is true for unsigned values too, so this test comes first and large
    // values are compared without a signed conversion. 0 passes; 120.0 and "120" match neither
    // branch and are refused.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value <= kMaxCaptchaDimension) {
            return static_cast<std::uint16_t>(value);
        }
    } else if (it->is_number_integer()) {
        const auto value = it->get<std::int64_t>();
        if (value >= 0 && value <= kMaxCaptchaDimension) {
            return static_cast<std::uint16_t>(value);
        }
    }
    return refused;
}

expected<std::vector<std::uint8_t>, std::string> read_captcha_image(const JsonValue& object,
                                                                    std::string_view member) {
    // Stays empty when the member is absent or not a string, which then ends in the same refusal
    // as bad base64. It views the string inside `object`, so the text is not copied.
    std::string_view text;
    if (object.is_object()) {
        const auto it = object.find(member);
        if (it != object.end() && it->is_string()) {
            text = it->get_ref<const std::string&>();
        }
    }
    auto bytes = base64_decode(text);
    if (!bytes || bytes->empty()) {
        return unexpected(std::string(kCaptchaImageText));
    }
    return std::move(*bytes);
}

std::optional<JsonValue> parse_json_buffer(std::vector<std::uint8_t> bytes) {
    auto value = parse_json_bytes(bytes);
    if (!value) {
        return std::nullopt;
    }
    return std::move(*value);
}

std::string qr_login_missing_code_error() {
    return std::string(kQrLoginMissingCodeText);
}

JsonValue json_string_value(std::string_view text) {
    return JsonValue(std::string(text));
}

expected<std::string, IoError> read_device_id_file(const std::filesystem::path& path) {
    constexpr std::size_t kDeviceIdLength = 32;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return unexpected(system_error_of(errno));
    }
    // One byte past the identifier tells a longer file from an exact one.
    std::string text(kDeviceIdLength + 1, '\0');
    std::size_t filled = 0;
    int read_error = 0;
    // `read` may deliver fewer bytes than asked, so the loop goes on until the buffer is full or
    // the file ends. An interrupted call is repeated with `filled` unchanged.
    while (filled < text.size()) {
        const ssize_t n = ::read(fd, text.data() + filled, text.size() - filled);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Kept aside because `close` may overwrite `errno` before the error is built.
            read_error = errno;
            break;
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (read_error != 0) {
        return unexpected(system_error_of(read_error));
    }
    text.resize(filled);
    if (utf8::valid_prefix(text) != text.size()) {
        return unexpected(invalid_data("stream did not contain valid UTF-8"));
    }
    // The match is exact: 32 hex digits plus a trailing newline make 33 bytes and are refused, as
    // is an empty file. Upper and lower case both pass and are returned as stored.
    if (text.size() != kDeviceIdLength || !std::ranges::all_of(text, is_ascii_hex_digit)) {
        return unexpected(invalid_data(std::string(kInvalidDeviceIdText)));
    }
    return text;
}

}  // namespace mirvok::core

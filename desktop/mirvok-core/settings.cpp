/*
 * Turns the JSON text of a settings file into a Settings value, one member at a time. Each reader
 * takes a pointer to a JSON member, null when the member is missing, and gives either a checked
 * value or nothing, so one bad member leaves the others unaffected. load_settings_file bounds how
 * much it reads and hands the text to parse_settings, and program_settings does this once per
 * process and shares the result by reference.
 */
#include "mirvok-core/settings.hpp"

#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "mirvok/base64.hpp"
#include "mirvok/data_directory.hpp"
#include "mirvok/input_checks.hpp"
#include "mirvok/json_text.hpp"
#include "mirvok/url.hpp"

namespace mirvok::core {
namespace {

// A settings file is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxSettingsFileBytes = 1 << 20;

// The pointer refers into root, so root must stay alive and unchanged while a reader uses it.
// parse_settings holds the document until its last reader has returned.
const JsonValue* member(const JsonValue& root, std::string_view name) {
    const auto it = root.find(name);
    return it == root.end() ? nullptr : &*it;
}

// A Base64 string member that decodes to exactly N bytes.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> read_bytes(const JsonValue* value) {
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    const auto bytes = base64_decode(value->get_ref<const std::string&>());
    // The length is compared before the copy because out has a fixed size: a longer decoded value
    // would be written past its end.
    if (!bytes || bytes->size() != N) {
        return std::nullopt;
    }
    std::array<std::uint8_t, N> out;
    std::ranges::copy(*bytes, out.begin());
    return out;
}

bool is_p256_point(const P256PublicKey& key) {
    // The hybrid encodings of a point, which begin with 0x06 or 0x07, also take 65 bytes and are
    // known to OpenSSL's decoder, so the length alone does not prove the uncompressed form.
    if (key[0] != POINT_CONVERSION_UNCOMPRESSED) {
        return false;
    }
    EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
    EC_POINT* point = group != nullptr ? EC_POINT_new(group) : nullptr;
    // Decoding checks that the point lies on the curve.
    const bool ok =
        point != nullptr && EC_POINT_oct2point(group, point, key.data(), key.size(), nullptr) == 1;
    // Both free functions accept null, so a group or point that could not be created needs no
    // separate path.
    EC_POINT_free(point);
    EC_GROUP_free(group);
    ERR_clear_error();  // a refused point leaves no error behind for later OpenSSL calls
    return ok;
}

std::optional<P256PublicKey> read_p256_key(const JsonValue* value) {
    auto key = read_bytes<P256PublicKey{}.size()>(value);
    if (!key || !is_p256_point(*key)) {
        return std::nullopt;
    }
    return key;
}

std::optional<std::string> read_catalog_url(const JsonValue* value) {
    if (value == nullptr || !value->is_string() ||
        !validate_catalog_url(value->get_ref<const std::string&>())) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::optional<std::string> read_token_prefix(const JsonValue* value) {
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    const auto& text = value->get_ref<const std::string&>();
    // Passes 0x21 to 0x7E. Bytes from 0x80 up fail whether char is signed (they are negative) or
    // unsigned (they exceed 0x7F).
    const bool visible = std::ranges::all_of(text, [](char c) { return c > 0x20 && c < 0x7F; });
    // The length is tested first, so back() is not reached for an empty string. "abc_" passes;
    // "abcd" and "ab_" do not.
    if (text.size() != 4 || !visible || text.back() != '_') {
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> read_marker_url(const JsonValue* value) {
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    const auto& text = value->get_ref<const std::string&>();
    const auto url = parse_url(text);
    // The link appends its own query, so the address may carry none.
    if (!url || url->scheme != "https" || !url->host || url->host->text.empty() ||
        !url->username.empty() || !url->password.empty() || url->query || url->fragment) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> read_coordinate_name(const JsonValue* value) {
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    const auto& text = value->get_ref<const std::string&>();
    const bool plain = std::ranges::all_of(text, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
    if (text.empty() || text.size() > 32 || !plain) {
        return std::nullopt;
    }
    return text;
}

// Wraps the text in an https address and accepts it only if the parser gives the very same text
// back as the host. For "a.test:8443" the parsed host is "a.test", which differs from the text, so
// a port, path or user name written into the value is refused.
std::optional<std::string> read_storage_host(const JsonValue* value) {
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    const auto& text = value->get_ref<const std::string&>();
    // The host as a parsed address writes it, so that it compares with a redirect's host.
    const auto url = parse_url("https://" + text + "/");
    if (text.empty() || !url || !url->host || url->host->text != text || url->port ||
        url->path_text() != "/") {
        return std::nullopt;
    }
    return text;
}

std::optional<std::uint16_t> read_port(const JsonValue* value) {
    if (value == nullptr || !value->is_number_integer()) {
        return std::nullopt;
    }
    // Read as 64 bits so that the range is tested before narrowing: 65537 cast straight to 16 bits
    // would become 1.
    const auto port = value->get<std::int64_t>();
    if (port < 1 || port > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(port);
}

std::optional<std::string> read_channel(const JsonValue* value) {
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    const auto& text = value->get_ref<const std::string&>();
    const bool plain = std::ranges::all_of(text, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.';
    });
    // The allowed characters include ".", so the two names that mean the current and the parent
    // directory in a path are refused by name.
    if (text.empty() || text.size() > 64 || !plain || text == "." || text == "..") {
        return std::nullopt;
    }
    return text;
}

}  // namespace

Settings parse_settings(std::string_view text) {
    Settings settings;
    const auto root = parse_json_str(text);
    if (!root || !root->is_object()) {
        return settings;
    }
    settings.backup_key_pin = read_bytes<Sha256Pin{}.size()>(member(*root, "backup_key_pin"));
    settings.desktop_session_token_prefix =
        read_token_prefix(member(*root, "desktop_session_token_prefix"));
    settings.catalog_url = read_catalog_url(member(*root, "catalog_url"));
    settings.catalog_production_key = read_p256_key(member(*root, "catalog_production_key"));
    settings.catalog_test_key = read_p256_key(member(*root, "catalog_test_key"));
    settings.location_map_marker_url = read_marker_url(member(*root, "location_map_marker_url"));
    settings.location_map_coordinate =
        read_coordinate_name(member(*root, "location_map_coordinate"));
    settings.update_storage_host = read_storage_host(member(*root, "update_storage_host"));
    settings.update_storage_port = read_port(member(*root, "update_storage_port"));
    settings.update_channel = read_channel(member(*root, "update_channel"));
    return settings;
}

Settings load_settings_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {};
    }
    std::string text;
    // One byte more than the limit is requested, so that a file of exactly 1048576 bytes is
    // accepted while one of 1048577 or more fills the buffer and is refused.
    text.resize(kMaxSettingsFileBytes + 1);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer ends the read with eofbit and failbit set, which is the usual
    // case here, so only badbit counts as a failed read.
    if (file.bad() || static_cast<std::size_t>(file.gcount()) > kMaxSettingsFileBytes) {
        return {};
    }
    // Cuts off the zero bytes left behind the data by the first resize, which the parser would
    // otherwise receive as part of the text.
    text.resize(static_cast<std::size_t>(file.gcount()));
    return parse_settings(text);
}

const Settings& program_settings() {
    // Never destroyed: a detached worker thread may still read it while the process exits.
    static const Settings* const settings = [] {
        // The initialiser of a local static runs once even if several threads make the first call
        // together; the others wait for it. Without a program directory the result is a Settings
        // with no values.
        const auto folder = program_directory();
        return new Settings(folder ? load_settings_file(*folder / kSettingsFileName) : Settings{});
    }();
    return *settings;
}

}  // namespace mirvok::core

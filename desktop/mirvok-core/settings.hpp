// The program settings file: values that would otherwise be built into the program (keys, pins,
// addresses), read from "mirvok-settings.json" beside the program so that tests and development
// set-ups can replace them.
//
// Each value is checked as it is read; a missing, ill-typed or malformed value counts as absent,
// and an unreadable or malformed file leaves every value absent. The feature that needs an absent
// value fails with its own text. Nothing here throws.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mirvok::core {

inline constexpr std::string_view kSettingsFileName = "mirvok-settings.json";

// A SHA-256 digest, written in the file as standard Base64 (44 characters).
using Sha256Pin = std::array<std::uint8_t, 32>;

// An uncompressed P-256 public point (0x04, X, Y), written in the file as standard Base64 (88
// characters); a value that is not a point on the curve counts as absent.
using P256PublicKey = std::array<std::uint8_t, 65>;

struct Settings {
    // The digest of the DER SubjectPublicKeyInfo that the backup line's certificate must carry.
    std::optional<Sha256Pin> backup_key_pin;
    // The prefix of the tokens of desktop sessions, the only ones a sign-out notice ends: four
    // visible ASCII characters, the last "_".
    std::optional<std::string> desktop_session_token_prefix;
    // The address of the signed line catalogue; it must pass `validate_catalog_url`.
    std::optional<std::string> catalog_url;
    // The keys that sign the catalogue's production and test sections.
    std::optional<P256PublicKey> catalog_production_key;
    std::optional<P256PublicKey> catalog_test_key;
    // The outside map service's marker page that a location's map link opens: an https address
    // with a host and no user, password, query or fragment. Absent: locations get no map link.
    std::optional<std::string> location_map_marker_url;
    // The coordinate-system name the marker page is told: 1 to 32 ASCII letters, digits, "_"
    // or "-".
    std::optional<std::string> location_map_coordinate;
    // The desktop updater's service: the storage host a download may be redirected to (a host
    // name or address as an URL writes it, no port), that storage's port (1 to 65535; absent: 443)
    // and the channel segment of the download path (one path segment of ASCII letters, digits,
    // "-", "." and "_"). Without host or channel no offer can be installed.
    std::optional<std::string> update_storage_host;
    std::optional<std::uint16_t> update_storage_port;
    std::optional<std::string> update_channel;
    bool operator==(const Settings&) const = default;
};

Settings parse_settings(std::string_view text);
Settings load_settings_file(const std::filesystem::path& path);

// The settings file beside the running program, read on the first call and kept for the run.
const Settings& program_settings();

}  // namespace mirvok::core

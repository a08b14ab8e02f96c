/*
 * Feeds settings texts and files to the reader and checks that a value is kept when it passes its
 * own check and otherwise comes back as an empty optional. The table-driven tests hand one JSON
 * text per case to `parse_settings` and compare the resulting fields. The later tests go through
 * `load_settings_file` and `program_settings`, which put the file system in front of the same
 * checks. No case expects an exception: broken text, a missing file and an oversized file all give
 * settings without the value.
 */
#include "mirvok-core/settings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "mirvok/base64.hpp"
#include "mirvok/data_directory.hpp"
#include "testing/build_paths.hpp"
#include "testing/dev_settings.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::core {
namespace {

// Byte i holds the value i, so an offset, a swap or a lost byte in the decoded pin shows up as a
// difference. It matches the `good` string of the pin test and the file contents of the loading
// test.
Sha256Pin counting_pin() {
    Sha256Pin pin;
    for (std::size_t i = 0; i < pin.size(); ++i) {
        pin[i] = static_cast<std::uint8_t>(i);
    }
    return pin;
}

TEST(Settings, ChecksTheBackupKeyPin) {
    // Base64 of the bytes 0..31.
    const std::string good = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
    // The refused strings decode to 31 and 34 bytes, or to the right 32 bytes with the padding
    // left off. In the raw string `\n` is a JSON escape, so that case is a valid text whose value
    // ends in a line break. The rest are wrong types, a missing key, an array at the top and text
    // that does not parse.
    const std::pair<std::string, std::optional<Sha256Pin>> cases[] = {
        {R"({"backup_key_pin":")" + good + R"("})", counting_pin()},
        {R"({"other":1,"backup_key_pin":")" + good + R"("})", counting_pin()},
        {R"({"backup_key_pin":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg=="})", std::nullopt},
        {R"({"backup_key_pin":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gIQ=="})", std::nullopt},
        {R"({"backup_key_pin":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8"})", std::nullopt},
        {R"({"backup_key_pin":")" + good + R"(\n"})", std::nullopt},
        {R"({"backup_key_pin":null})", std::nullopt},
        {R"({"backup_key_pin":32})", std::nullopt},
        {R"({})", std::nullopt},
        {R"([")" + good + R"("])", std::nullopt},
        {R"({"backup_key_pin":")" + good + R"(")", std::nullopt},  // cut short
        {"", std::nullopt},
    };
    for (const auto& [text, pin] : cases) {
        EXPECT_EQ(parse_settings(text).backup_key_pin, pin) << text;
    }
}

TEST(Settings, ChecksTheDesktopSessionTokenPrefix) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {R"({"desktop_session_token_prefix":"pcs_"})", "pcs_"},
        {R"({"desktop_session_token_prefix":"A1-_"})", "A1-_"},
        {R"({"desktop_session_token_prefix":"pcs"})", std::nullopt},
        {R"({"desktop_session_token_prefix":"pcs__"})", std::nullopt},
        {R"({"desktop_session_token_prefix":"pcsx"})", std::nullopt},
        {R"({"desktop_session_token_prefix":"p s_"})", std::nullopt},
        {R"({"desktop_session_token_prefix":"p\u00e9_"})", std::nullopt},
        {R"({"desktop_session_token_prefix":null})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto& [text, prefix] : cases) {
        EXPECT_EQ(parse_settings(text).desktop_session_token_prefix, prefix) << text;
    }
}

TEST(Settings, ChecksTheCatalogueAddressAndKeys) {
    // The curve's generator, uncompressed.
    const std::string g =
        "BGsX0fLhLEJH+Lzm5WOkQPJ3A32BLeszoPShOUXYmMKWT+NC4v4af5uO5+tKfA+eFivOM1drMV7Oy7ZAaDe/UfU=";
    P256PublicKey point{};
    const auto decoded = base64_decode(g);
    // The copy below writes into an array of fixed size, so the decoded length has to match first.
    // `ASSERT` leaves the test here, where `EXPECT` would go on to the copy.
    ASSERT_TRUE(decoded && decoded->size() == point.size());
    std::ranges::copy(*decoded, point.begin());
    // The generator takes 88 characters for 65 bytes. Cutting it to 87 drops the one padding sign,
    // and 86 characters with two signs is well-formed Base64 for only 64 bytes. The last case adds
    // a raw line break, which is not allowed inside a JSON string.
    const std::pair<std::string, std::optional<P256PublicKey>> keys[] = {
        {g, point},
        // The last bit of Y changed: off the curve.
        {"BGsX0fLhLEJH+Lzm5WOkQPJ3A32BLeszoPShOUXYmMKWT+NC4v4af5uO5+tKfA+eFivOM1drMV7Oy7ZAaDe/UfQ=",
         std::nullopt},
        // A compressed prefix on the uncompressed coordinates.
        {"AmsX0fLhLEJH+Lzm5WOkQPJ3A32BLeszoPShOUXYmMKWT+NC4v4af5uO5+tKfA+eFivOM1drMV7Oy7ZAaDe/UfU=",
         std::nullopt},
        {g.substr(0, 87), std::nullopt},
        {g.substr(0, 86) + "==", std::nullopt},
        {"A2sX0fLhLEJH+Lzm5WOkQPJ3A32BLeszoPShOUXYmMKW", std::nullopt},  // compressed form
        {g + "\n", std::nullopt},
    };
    for (const auto& [text, key] : keys) {
        // The same text goes into both fields, so every case holds for the production key and for
        // the test key alike.
        const auto both = parse_settings(R"({"catalog_production_key":")" + text +
                                         R"(","catalog_test_key":")" + text + R"("})");
        EXPECT_EQ(both.catalog_production_key, key) << text;
        EXPECT_EQ(both.catalog_test_key, key) << text;
    }
    // One bad key leaves the other.
    const auto one = parse_settings(R"({"catalog_production_key":")" + g.substr(0, 87) +
                                    R"(","catalog_test_key":")" + g + R"("})");
    EXPECT_FALSE(one.catalog_production_key);
    EXPECT_EQ(one.catalog_test_key, point);

    // An accepted address uses https and ends in `.json`; a numeric host and a port are fine. A
    // user part or a fragment is enough to refuse an address that is otherwise good.
    const std::pair<std::string, bool> urls[] = {
        {"https://dl.example.com/chat-config/chat-lines.json", true},
        {"https://127.0.0.1:8443/chat-config/chat-lines.json", true},
        {"http://dl.example.com/chat-config/chat-lines.json", false},
        {"https://dl.example.com/chat-config/chat-lines.txt", false},
        {"https://user@dl.example.com/chat-lines.json", false},
        {"https://dl.example.com/chat-lines.json#x", false},
        {"", false},
    };
    for (const auto& [url, valid] : urls) {
        const auto settings = parse_settings(R"({"catalog_url":")" + url + R"("})");
        // An accepted address must come back exactly as it was written, not in a normalised form.
        EXPECT_EQ(settings.catalog_url, valid ? std::optional(url) : std::nullopt) << url;
    }
    EXPECT_FALSE(parse_settings(R"({"catalog_url":1})").catalog_url);
}

TEST(Settings, ChecksTheMapMarkerAddressAndCoordinateName) {
    // One address passes, and most of the refused ones differ from it in one point: the scheme, a
    // query, a fragment or a user part.
    const std::pair<std::string, std::optional<std::string>> urls[] = {
        {R"({"location_map_marker_url":"https://maps.example.com/marker"})",
         "https://maps.example.com/marker"},
        {R"({"location_map_marker_url":"http://maps.example.com/marker"})", std::nullopt},
        {R"({"location_map_marker_url":"https://maps.example.com/marker?a=1"})", std::nullopt},
        {R"({"location_map_marker_url":"https://maps.example.com/marker#top"})", std::nullopt},
        {R"({"location_map_marker_url":"https://u:p@maps.example.com/marker"})", std::nullopt},
        {R"({"location_map_marker_url":"maps.example.com/marker"})", std::nullopt},
        {R"({"location_map_marker_url":null})", std::nullopt},
        {R"({"location_map_marker_url":7})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto& [text, url] : urls) {
        EXPECT_EQ(parse_settings(text).location_map_marker_url, url) << text;
    }
    // Letters, digits, hyphen and underscore pass. The name of 33 letters is refused for its
    // length alone, since each of its characters would be allowed.
    const std::pair<std::string, std::optional<std::string>> names[] = {
        {R"({"location_map_coordinate":"gaode"})", "gaode"},
        {R"({"location_map_coordinate":"wgs-84_1"})", "wgs-84_1"},
        {R"({"location_map_coordinate":""})", std::nullopt},
        {R"({"location_map_coordinate":"a&b"})", std::nullopt},
        {R"({"location_map_coordinate":")" + std::string(33, 'a') + R"("})", std::nullopt},
        {R"({"location_map_coordinate":null})", std::nullopt},
    };
    for (const auto& [text, name] : names) {
        EXPECT_EQ(parse_settings(text).location_map_coordinate, name) << text;
    }
}

TEST(Settings, TheUpdateServiceValuesAreCheckedAsRead) {
    // Holds the expected result of all three values for one text, so a case also shows that a
    // refused or absent value leaves its neighbours alone. In the second case the port is absent
    // while host and channel are kept.
    struct Case {
        std::string text;
        std::optional<std::string> host;
        std::optional<std::uint16_t> port;
        std::optional<std::string> channel;
    };
    // The ports 0 and 65536 are both refused. 65536 is one more than a `std::uint16_t` holds and
    // would turn into 0 if it were narrowed before the range check. A port written as a string is
    // refused as well, even when its digits are a valid number.
    const Case cases[] = {
        {R"({"update_storage_host":"files.example.com","update_storage_port":8443,)"
         R"("update_channel":"stable"})",
         "files.example.com", 8443, "stable"},
        {R"({"update_storage_host":"127.0.0.1","update_channel":"win-x64_2.0"})", "127.0.0.1",
         std::nullopt, "win-x64_2.0"},
        // A host the parser would rewrite, or one carrying a port or path, is not a host.
        {R"({"update_storage_host":"Files.Example.com"})", std::nullopt, std::nullopt,
         std::nullopt},
        {R"({"update_storage_host":"files.example.com:443"})", std::nullopt, std::nullopt,
         std::nullopt},
        {R"({"update_storage_host":"files.example.com/x","update_storage_port":0})", std::nullopt,
         std::nullopt, std::nullopt},
        {R"({"update_storage_host":"","update_storage_port":65536,"update_channel":".."})",
         std::nullopt, std::nullopt, std::nullopt},
        {R"({"update_storage_port":"443","update_channel":"a/b"})", std::nullopt, std::nullopt,
         std::nullopt},
        {R"({"update_channel":"a%2Fb"})", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const Settings settings = parse_settings(c.text);
        EXPECT_EQ(settings.update_storage_host, c.host) << c.text;
        EXPECT_EQ(settings.update_storage_port, c.port) << c.text;
        EXPECT_EQ(settings.update_channel, c.channel) << c.text;
    }
}

TEST(Settings, TheShippedFileGivesNoMapAddress) {
    // Reads the file from the source tree, so a value added there fails the test without any copy
    // step in between.
    const auto shipped = load_settings_file(mirvok::testing::source_dir() / "desktop/mirvok-core" /
                                            kSettingsFileName);
    EXPECT_FALSE(shipped.location_map_marker_url);
    EXPECT_FALSE(shipped.location_map_coordinate);
    // The shipped program names no update service: offers open their download address only.
    EXPECT_FALSE(shipped.update_storage_host);
    EXPECT_FALSE(shipped.update_channel);
}

TEST(Settings, TheDevelopmentCopyHoldsEveryValue) {
    const auto settings = load_settings_file(mirvok::testing::dev_settings_file());
    EXPECT_TRUE(settings.backup_key_pin);
    EXPECT_TRUE(settings.catalog_url);
    EXPECT_TRUE(settings.catalog_production_key);
    EXPECT_TRUE(settings.catalog_test_key);
    EXPECT_TRUE(settings.desktop_session_token_prefix);
    // Two empty optionals would compare equal, and one empty one would differ from any key.
    // Together with the presence checks above, this shows two real and different keys.
    EXPECT_NE(settings.catalog_production_key, settings.catalog_test_key);
    EXPECT_EQ(settings.update_storage_host, "localhost");
    EXPECT_TRUE(settings.update_storage_port);
    EXPECT_EQ(settings.update_channel, "dev");
}

TEST(Settings, LoadsAFileAndTreatsAMissingOrHugeOneAsEmpty) {
    mirvok::testing::TempDir dir;
    const auto path = dir / "mirvok-settings.json";
    // The directory is new and nothing has been written to it yet, so this is the case of the
    // missing file.
    EXPECT_EQ(load_settings_file(path), Settings{});

    // The stream is a temporary, destroyed at the end of the statement. That flushes and closes
    // the file before the next line reads it.
    std::ofstream(path) << R"({"backup_key_pin":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="})";
    EXPECT_EQ(load_settings_file(path).backup_key_pin, counting_pin());

    // Valid JSON, but padded far beyond any settings file.
    std::ofstream(path, std::ios::trunc)
        << std::string(2 << 20, ' ')
        << R"({"backup_key_pin":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="})";
    // JSON allows white space before the value, so the 2 << 20 = 2097152 leading spaces leave the
    // text valid and the size is what makes the result empty.
    EXPECT_EQ(load_settings_file(path), Settings{});
    // A directory exists but holds no text to read; it too counts as empty settings.
    EXPECT_EQ(load_settings_file(dir.path()), Settings{});
}

TEST(Settings, TheProgramSettingsComeFromTheFileBesideTheProgram) {
    const auto folder = program_directory();
    ASSERT_TRUE(folder);
    // A missing file loads as empty settings, so without this check the comparison below could
    // agree on two empty results.
    ASSERT_TRUE(std::filesystem::exists(*folder / kSettingsFileName));
    EXPECT_EQ(program_settings(), load_settings_file(*folder / kSettingsFileName));
    // Equal addresses mean that both calls refer to one object, not to a fresh copy per call.
    EXPECT_EQ(&program_settings(), &program_settings());
}

}  // namespace
}  // namespace mirvok::core

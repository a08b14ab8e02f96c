#include "mirvok-core/settings.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "mirvok/data_directory.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::core {
namespace {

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

TEST(Settings, LoadsAFileAndTreatsAMissingOrHugeOneAsEmpty) {
    mirvok::testing::TempDir dir;
    const auto path = dir / "mirvok-settings.json";
    EXPECT_EQ(load_settings_file(path), Settings{});

    std::ofstream(path) << R"({"backup_key_pin":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="})";
    EXPECT_EQ(load_settings_file(path).backup_key_pin, counting_pin());

    // Valid JSON, but padded far beyond any settings file.
    std::ofstream(path, std::ios::trunc)
        << std::string(2 << 20, ' ')
        << R"({"backup_key_pin":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="})";
    EXPECT_EQ(load_settings_file(path), Settings{});
    EXPECT_EQ(load_settings_file(dir.path()), Settings{});
}

TEST(Settings, TheProgramSettingsComeFromTheFileBesideTheProgram) {
    const auto folder = program_directory();
    ASSERT_TRUE(folder);
    ASSERT_TRUE(std::filesystem::exists(*folder / kSettingsFileName));
    EXPECT_EQ(program_settings(), load_settings_file(*folder / kSettingsFileName));
    EXPECT_EQ(&program_settings(), &program_settings());
}

}  // namespace
}  // namespace mirvok::core

// The appearance preference: reading, the launch step and the switch.
#include <gtest/gtest.h>

#include "mirvok-components/appearance.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-window/settings/appearance.hpp"
#include "mirvok-window/window_features.hpp"
#include "mirvok/atomic_file.hpp"
#include "sign_in_fixture.hpp"

namespace mirvok::window::test {
namespace {

using components::current_theme;
using components::Role;

// The program palette of a mode differs from the kit's base table in the primary colour.
QRgb primary_in(bool dark) {
    components::apply_appearance(dark);
    return current_theme().rgb(Role::PrimaryBackground);
}

TEST(AppearanceText, ExactWordsAroundWhiteSpace) {
    const struct {
        std::string text;
        std::optional<bool> dark;
    } rows[] = {
        {"dark", true},
        {"light", false},
        {"  dark \n", true},
        {"\tlight\r\n", false},
        {"Dark", std::nullopt},
        {"night", std::nullopt},
        {"", std::nullopt},
        {"dark light", std::nullopt},
        {"\xE3\x80\x80"
         "dark",
         true},  // U+3000 is white space
    };
    for (const auto& row : rows) {
        EXPECT_EQ(parse_appearance(row.text), row.dark) << row.text;
    }
}

struct Appearance : SignInFixture, ::testing::Test {
    void TearDown() override { components::apply_appearance(false); }
    void write(const std::string& bytes) {
        std::filesystem::create_directories(data_dir());
        std::ofstream(data_dir() / "appearance.txt", std::ios::binary | std::ios::trunc) << bytes;
    }
};

TEST_F(Appearance, LoadAtLaunch) {
    const QRgb light_primary = primary_in(false);
    const QRgb dark_primary = primary_in(true);
    ASSERT_NE(light_primary, dark_primary);
    const struct {
        const char* name;
        std::optional<std::string> file;
        bool initial;
        bool dark;
    } rows[] = {
        {"dark between spaces", " dark\n", false, true},
        {"light", "light", true, false},
        {"capital", "Dark", false, false},
        {"other word", "night", true, true},
        {"invalid UTF-8", "dark\xff", false, false},
        {"missing", std::nullopt, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(data_dir() / "appearance.txt");
        if (row.file) {
            write(*row.file);
        }
        // The kit's mode without the program palette: the launch step must install it.
        components::set_kit_theme_mode(row.initial);
        load_theme_mode(data_dir());
        EXPECT_EQ(current_theme().dark(), row.dark);
        EXPECT_EQ(current_theme().rgb(Role::PrimaryBackground),
                  row.dark ? dark_primary : light_primary);
    }
    // No data directory: the kit's mode, still with the palette.
    components::set_kit_theme_mode(true);
    load_theme_mode(std::nullopt);
    EXPECT_TRUE(current_theme().dark());
    EXPECT_EQ(current_theme().rgb(Role::PrimaryBackground), dark_primary);
}

TEST_F(Appearance, SwitchAppliesFirstThenStores) {
    ChatWindow& chat = open();
    chat.features().appearance.set_appearance(true);
    EXPECT_TRUE(current_theme().dark());
    EXPECT_EQ(file_bytes(data_dir() / "appearance.txt"), "dark");
    EXPECT_FALSE(chat.features().appearance.appearance_status);
    chat.features().appearance.set_appearance(false);
    EXPECT_EQ(file_bytes(data_dir() / "appearance.txt"), "light");

    // A store that fails keeps the chosen mode and says so; the next good one clears it.
    for (const mirvok::AtomicFileStep step :
         {mirvok::AtomicFileStep::Write, mirvok::AtomicFileStep::Sync,
          mirvok::AtomicFileStep::Rename}) {
        {
            mirvok::AtomicFileFault fault(step);
            chat.features().appearance.set_appearance(true);
        }
        EXPECT_TRUE(current_theme().dark());
        EXPECT_EQ(chat.features().appearance.appearance_status, "无法保存主题偏好");
        EXPECT_EQ(file_bytes(data_dir() / "appearance.txt"), "light");
        EXPECT_FALSE(leftover_temporary(data_dir()));
        chat.features().appearance.set_appearance(false);
        EXPECT_FALSE(chat.features().appearance.appearance_status);
    }

    // The data directory cannot be written: a file stands where it should be.
    std::filesystem::remove_all(data_dir());
    std::ofstream(data_dir()) << "x";
    chat.features().appearance.set_appearance(true);
    EXPECT_TRUE(current_theme().dark());
    EXPECT_EQ(chat.features().appearance.appearance_status, "无法保存主题偏好");
    std::filesystem::remove(data_dir());
    chat.features().appearance.set_appearance(false);
    EXPECT_FALSE(chat.features().appearance.appearance_status);
    EXPECT_EQ(file_bytes(data_dir() / "appearance.txt"), "light");

    // No data directory at all.
    mirvok::testing::ScopedEnv no_data("XDG_DATA_HOME", std::nullopt);
    mirvok::testing::ScopedEnv no_home("HOME", std::nullopt);
    chat.features().appearance.set_appearance(true);
    EXPECT_TRUE(current_theme().dark());
    EXPECT_EQ(chat.features().appearance.appearance_status, "无法保存主题偏好");
}

}  // namespace
}  // namespace mirvok::window::test

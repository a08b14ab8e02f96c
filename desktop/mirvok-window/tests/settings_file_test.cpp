// Whole-file replacement of preference files, and the preferred line written through it.
#include <gtest/gtest.h>

#include <fstream>

#include "mirvok-window/login/login_state.hpp"
#include "mirvok-window/settings/settings_file.hpp"
#include "mirvok/catalog_lists.hpp"
#include "testing/file_bytes.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::window {
namespace {

using mirvok::testing::file_bytes;

// Checks, in real temporary directories, that a settings write either puts the complete new
// content in place or returns an error, and that no file starting with ".tmp" stays beside the
// target. The last test saves the chosen sign-in line and reads the file back. It depends on the
// process-wide catalogue lists, so it fills them first and empties them at the end.
bool leftover_temporary(const std::filesystem::path& directory) {
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path().filename().string().starts_with(".tmp")) {
            return true;
        }
    }
    return false;
}

TEST(SettingsFile, ReplacesTheWholeFile) {
    mirvok::testing::TempDir dir;
    // Neither "not" nor "yet" exists, so the first write has to create both directories.
    const auto target = dir.path() / "not" / "yet" / "appearance.txt";
    ASSERT_TRUE(write_settings_file(target, "light, and longer"));
    EXPECT_EQ(file_bytes(target), "light, and longer");
    // Four bytes over seventeen: a write that did not replace the whole file would leave "darkt,
    // and longer".
    ASSERT_TRUE(write_settings_file(target, "dark"));
    EXPECT_EQ(file_bytes(target), "dark");
    ASSERT_TRUE(write_settings_file(target, ""));
    EXPECT_EQ(file_bytes(target), "");
    EXPECT_FALSE(leftover_temporary(target.parent_path()));
}

TEST(SettingsFile, Failures) {
    mirvok::testing::TempDir dir;
    // A bare file name has no parent directory, which is reported as an error instead of writing
    // to the working directory.
    EXPECT_EQ(write_settings_file("appearance.txt", "dark").error(), "无法定位设置目录");

    // The target is a directory: the move fails and the temporary file goes again.
    const auto occupied = dir.path() / "appearance.txt";
    std::filesystem::create_directories(occupied / "inside");
    const auto moved = write_settings_file(occupied, "dark");
    ASSERT_FALSE(moved);
    EXPECT_FALSE(moved.error().empty());
    EXPECT_FALSE(leftover_temporary(dir.path()));

    // The directory cannot be made: a file stands where it should be.
    std::ofstream(dir.path() / "plain") << "x";
    EXPECT_FALSE(write_settings_file(dir.path() / "plain" / "appearance.txt", "dark"));
}

TEST(PreferredLine, MarkedByTheListItIsIn) {
    // The line "b" stands in both lists to show which one wins: it is saved with the test mark. A
    // line found in neither list is saved as manual, and a production line gets no mark.
    replace_catalog_lines({{"p", "https://prod.example/v1"}, {"b", "https://both.example/v1"}},
                          {{"t", "https://test.example/v1"}, {"b", "https://both.example/v1"}});
    mirvok::testing::TempDir dir;
    LoginState state;
    state.lines = {"https://prod.example/v1", "https://test.example/v1", "https://both.example/v1",
                   "https://own.example/v1"};
    state.preferred_line_path = dir.path() / "login-line.txt";
    struct Row {
        std::size_t selected;
        std::string content;
    };
    for (const Row& row :
         {Row{0, "https://prod.example/v1"}, Row{1, "https://test.example/v1\ntest"},
          Row{2, "https://both.example/v1\ntest"}, Row{3, "https://own.example/v1\nmanual"}}) {
        state.selected = row.selected;
        state.save_selected_line();
        EXPECT_EQ(file_bytes(*state.preferred_line_path), row.content);
        EXPECT_FALSE(state.line_error);
    }

    // No valid selection or no path: nothing written.
    state.selected = 9;
    // Index 9 is past the four lines, so the file keeps what the last row of the table, index 3,
    // wrote.
    state.save_selected_line();
    EXPECT_EQ(file_bytes(*state.preferred_line_path), "https://own.example/v1\nmanual");

    // A failed write keeps the selection and says so.
    state.selected = 0;
    // login-line.txt is a regular file by now, so nothing can be created below it and the write
    // must fail.
    state.preferred_line_path = dir.path() / "login-line.txt" / "below-a-file";
    state.save_selected_line();
    EXPECT_EQ(state.line_error, "线路已切换，无法保存为下次启动的首选线路");
    EXPECT_EQ(state.selected, 0u);
    // The lists outlive this test's state and would otherwise reach later tests in the same
    // process.
    replace_catalog_lines({}, {});
}

}  // namespace
}  // namespace mirvok::window

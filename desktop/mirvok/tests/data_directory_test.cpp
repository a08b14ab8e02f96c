/*
 * Checks where the program keeps its data and temporary files in its two modes. A
 * PortableDirectoryCell that is still empty means installed mode, where the paths come from the
 * environment; once filled, it moves both directories under its own path. Most tests use a local
 * cell together with temporary folders. The cell of the process can be filled just once, so its
 * test runs in a child process.
 */
#include "mirvok/data_directory.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "testing/file_modes.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok {
namespace {

namespace fs = std::filesystem;

using mirvok::testing::mode_of;
using mirvok::testing::ScopedEnv;
using mirvok::testing::ScopedUmask;
using mirvok::testing::TempDir;

TEST(DataDirectory, InstalledModeFollowsTheXdgDataHome) {
    TempDir home;
    // Never filled in this test, so each lookup below goes by the environment as it is at that
    // moment.
    PortableDirectoryCell cell;
    {
        ScopedEnv h("HOME", home.path().string());
        ScopedEnv x("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(data_directory(cell), home.path() / ".local/share/MIRVOK-DESKTOP");
    }
    {
        ScopedEnv h("HOME", home.path().string());
        ScopedEnv x("XDG_DATA_HOME", (home.path() / "xdg").string());
        EXPECT_EQ(data_directory(cell), home.path() / "xdg/MIRVOK-DESKTOP");
    }
    {
        // A relative or empty XDG_DATA_HOME is no location; HOME is used instead.
        ScopedEnv h("HOME", home.path().string());
        ScopedEnv x("XDG_DATA_HOME", "relative/dir");
        EXPECT_EQ(data_directory(cell), home.path() / ".local/share/MIRVOK-DESKTOP");
    }
    {
        ScopedEnv h("HOME", std::nullopt);
        ScopedEnv x("XDG_DATA_HOME", std::nullopt);
        // With neither variable there is no data directory to name, and the answer is an empty
        // value. A temporary directory is still found, as it does not depend on them.
        EXPECT_EQ(data_directory(cell), std::nullopt);
        const auto tmp = temp_directory(cell);
        ASSERT_TRUE(tmp);
        EXPECT_TRUE(fs::is_directory(*tmp));
    }
    // Nothing was created for the installed data directory.
    EXPECT_FALSE(fs::exists(home.path() / ".local"));
    // Asking for the path must not create the folder, not even its parents.
    EXPECT_FALSE(fs::exists(home.path() / "xdg"));
}

TEST(DataDirectory, InstalledTempDirectoryNeverFails) {
    PortableDirectoryCell cell;
    TempDir dir;
    {
        ScopedEnv t("TMPDIR", dir.path().string());
        EXPECT_EQ(temp_directory(cell), dir.path());
    }
    {
        // TMPDIR names a folder that does not exist, so the lookup falls back to /tmp and does not
        // report an error.
        ScopedEnv t("TMPDIR", (dir.path() / "missing").string());
        EXPECT_EQ(temp_directory(cell), fs::path("/tmp"));
    }
}

TEST(DataDirectory, PortableCellIsFilledOnceWithAnAbsolutePath) {
    TempDir root;
    ScopedEnv x("XDG_DATA_HOME", (root.path() / "xdg").string());
    PortableDirectoryCell cell;
    // All of these are relative, the empty path included, and are refused whether or not they look
    // usable.
    for (const char* relative : {"data", "portable/data", "./data", ""}) {
        const auto result = cell.set(relative);
        ASSERT_FALSE(result) << relative;
        EXPECT_EQ(result.error().code, std::errc::invalid_argument);
        EXPECT_EQ(result.error().message, "portable directory must be absolute");
    }
    // The path is checked before any folder is made; otherwise "data" would now stand in the
    // working directory.
    EXPECT_FALSE(fs::exists("data"));
    EXPECT_EQ(cell.get(), nullptr);
    EXPECT_EQ(data_directory(cell), root.path() / "xdg/MIRVOK-DESKTOP");

    // A file where a parent should be: the system's error, and the cell stays empty.
    std::ofstream(root.path() / "file").put('x');
    // The parent "file" is a regular file, so no directory can be made below it.
    const auto blocked = cell.set(root.path() / "file/data");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().code, std::errc::not_a_directory);
    EXPECT_EQ(cell.get(), nullptr);

    // None of a, b and c exists yet; set creates the whole chain.
    const fs::path first = root.path() / "a/b/c/data";
    ASSERT_TRUE(cell.set(first));
    EXPECT_TRUE(fs::is_directory(first));
    EXPECT_EQ(data_directory(cell), first);

    const fs::path second = root.path() / "other/data";
    const auto again = cell.set(second);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, std::errc::file_exists);
    EXPECT_EQ(again.error().message, "portable data directory is already configured");
    // The second directory exists although the call was refused: set creates the folder before it
    // finds the cell full. The cell still holds the first path.
    EXPECT_TRUE(fs::is_directory(second));
    EXPECT_EQ(data_directory(cell), first);
}

TEST(DataDirectory, PortableTempDirectoryIsRecreated) {
    TempDir root;
    PortableDirectoryCell cell;
    ASSERT_TRUE(cell.set(root.path() / "data"));
    const fs::path tmp = root.path() / "data/tmp";
    EXPECT_EQ(temp_directory(cell), tmp);
    EXPECT_TRUE(fs::is_directory(tmp));
    fs::remove_all(tmp);
    // The folder was just removed, so each call has to make sure of it again and cannot rely on
    // the first one.
    EXPECT_EQ(temp_directory(cell), tmp);
    EXPECT_TRUE(fs::is_directory(tmp));

    // A file in its place: the system's error.
    fs::remove_all(tmp);
    // A regular file now holds the name, so the folder cannot be made, and in portable mode that
    // is an error with no fallback to /tmp.
    std::ofstream(tmp).put('x');
    const auto blocked = temp_directory(cell);
    ASSERT_FALSE(blocked);
    EXPECT_FALSE(blocked.error().message.empty());
}

TEST(DataDirectory, PortableFoldersAreOnlyTheUsersWhateverTheUmask) {
    TempDir root;
    // With this umask a plainly created folder would get 0777 without 022, that is 0755. Finding
    // 0700 shows that the mode is set on purpose.
    const ScopedUmask umask(022);
    const fs::path data = root.path() / "portable/data";
    const fs::path tmp = data / "tmp";
    {
        PortableDirectoryCell cell;
        ASSERT_TRUE(cell.set(data));
        EXPECT_EQ(temp_directory(cell), tmp);
    }
    EXPECT_EQ(mode_of(data), 0700);
    EXPECT_EQ(mode_of(tmp), 0700);
    // Folders an older version left with the umask's mode are tightened.
    fs::permissions(data, static_cast<fs::perms>(0755));
    fs::permissions(tmp, static_cast<fs::perms>(0755));
    // A new cell, because a filled one refuses a second set. Setting it tightens the data folder;
    // the temporary folder is tightened when it is asked for.
    PortableDirectoryCell cell;
    ASSERT_TRUE(cell.set(data));
    EXPECT_EQ(mode_of(data), 0700);
    EXPECT_EQ(temp_directory(cell), tmp);
    EXPECT_EQ(mode_of(tmp), 0700);
}

TEST(DataDirectory, PortableDefaultIsBesideTheProgram) {
    const auto dir = default_portable_data_directory();
    ASSERT_TRUE(dir);
    EXPECT_EQ(dir->filename(), "data");
    // The folder that holds the test program is the expected parent, so this check depends on the
    // program's name, mirvok_tests.
    EXPECT_TRUE(fs::exists(dir->parent_path() / "mirvok_tests"));
}

// The process's own cell is checked in a child process, so that the test program stays in
// installed mode for every other test.
int check_process_cell(const fs::path& root) {
    // Prints the reason and gives 1, which becomes the exit code of the child.
    const auto fail = [](const char* what) {
        std::cerr << what << '\n';
        return 1;
    };
    ::setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
    // Has to come first: once the cell is filled, this process cannot return to installed mode.
    if (is_portable_mode() || data_directory() != root / "xdg/MIRVOK-DESKTOP") {
        return fail("not in installed mode at start");
    }
    if (!set_portable_data_directory(root / "p/data")) {
        return fail("first set failed");
    }
    // Two conditions in one: the second set has to fail, and its folder has to exist all the same,
    // as with a local cell.
    if (set_portable_data_directory(root / "q/data") || !fs::is_directory(root / "q/data")) {
        return fail("second set was not refused after creating its directory");
    }
    if (!is_portable_mode() || data_directory() != root / "p/data") {
        return fail("not in portable mode with the first path");
    }
    if (temp_directory() != root / "p/data/tmp") {
        return fail("temporary directory not inside the portable directory");
    }
    return 0;
}

// The "threadsafe" style runs the whole test again in the child, which makes a temporary folder
// of its own and leaves through `std::exit`, past the folder's destructor: the child removes it
// itself. The child's folder is made in one of the parent's, which must be empty afterwards.
TEST(DataDirectoryDeathTest, ProcessCellSwitchesToPortableOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir root;
    const fs::path children = root.path() / "children";
    fs::create_directories(children);
    // The child inherits TMPDIR, so the TempDir it makes lands in `children`, where the parent can
    // look for leftovers.
    ScopedEnv tmp("TMPDIR", children.string());
    EXPECT_EXIT(
        {
            const int code = check_process_cell(root.path() / "cell");
            fs::remove_all(root.path());
            std::exit(code);
        },
        ::testing::ExitedWithCode(0), "");
    // The switch happened in the child's memory; the parent's own cell is still empty.
    EXPECT_FALSE(is_portable_mode());
    EXPECT_TRUE(fs::is_empty(children)) << "the child left its folder";
}

}  // namespace
}  // namespace mirvok

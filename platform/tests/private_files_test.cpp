// Private folders and database files on disk, under a umask that lets others read (022) and one
// that takes too much (0277): created with exactly 0700 and 0600, looser ones left by an older
// version tightened, links and other kinds of file refused.
#include "platform/private_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "testing/file_modes.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::platform {
namespace {

namespace fs = std::filesystem;
using mirvok::testing::mode_of;
using mirvok::testing::ScopedUmask;
using mirvok::testing::TempDir;

void touch(const fs::path& file, mode_t mode) {
    std::ofstream(file) << "x";
    fs::permissions(file, static_cast<fs::perms>(mode));
}

TEST(PrivateFiles, NewFoldersAndDatabasesGetTheirModeWhateverTheUmask) {
    for (const mode_t mask : {mode_t{022}, mode_t{0277}}) {
        SCOPED_TRACE(mask);
        TempDir root;
        const ScopedUmask umask(mask);
        // A missing parent is made too, but under 0277 it could not hold the folder.
        const fs::path folder = root.path() / (mask == 022 ? "share/MIRVOK-DESKTOP" : "data");
        ASSERT_FALSE(make_private_folder(folder));
        EXPECT_EQ(mode_of(folder), 0700);
        if (mask == 022) {
            // The parents are not the data folder: as the umask gives them.
            EXPECT_EQ(mode_of(root.path() / "share"), 0755);
        }
        ASSERT_FALSE(make_private_folder(folder));  // again: nothing changes
        EXPECT_EQ(mode_of(folder), 0700);

        const fs::path database = folder / "store.sqlite3";
        ASSERT_FALSE(make_private_database(database));
        EXPECT_EQ(mode_of(database), 0600);
        EXPECT_EQ(fs::file_size(database), 0u);
        for (const char* companion : {"-wal", "-shm", "-journal"}) {
            EXPECT_EQ(mode_of(database.string() + companion), -1) << companion;
        }
    }
}

TEST(PrivateFiles, LooserOnesLeftByAnOlderVersionAreTightened) {
    TempDir root;
    const ScopedUmask umask(022);
    const fs::path folder = root.path() / "data";
    fs::create_directory(folder);
    fs::permissions(folder, static_cast<fs::perms>(0755));
    ASSERT_FALSE(make_private_folder(folder));
    EXPECT_EQ(mode_of(folder), 0700);

    const fs::path database = folder / "cache.sqlite3";
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        touch(database.string() + suffix, 0644);
    }
    ASSERT_FALSE(make_private_database(database));
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        EXPECT_EQ(mode_of(database.string() + suffix), 0600) << suffix;
    }
    std::ifstream in(database);
    EXPECT_EQ(in.get(), 'x');  // opened, never emptied
}

TEST(PrivateFiles, LinksAndOtherKindsOfFileAreRefused) {
    TempDir root;
    const ScopedUmask umask(022);
    const fs::path target = root.path() / "elsewhere";
    touch(target, 0644);
    const fs::path link = root.path() / "link.sqlite3";
    fs::create_symlink(target, link);
    EXPECT_EQ(make_private_database(link), std::errc::too_many_symbolic_link_levels);
    const fs::path dangling = root.path() / "dangling.sqlite3";
    fs::create_symlink(root.path() / "missing", dangling);
    EXPECT_EQ(make_private_database(dangling), std::errc::too_many_symbolic_link_levels);
    EXPECT_FALSE(fs::exists(root.path() / "missing"));
    // A link as a companion is refused as well, and its target keeps its mode.
    const fs::path database = root.path() / "db.sqlite3";
    fs::create_symlink(target, database.string() + "-wal");
    EXPECT_EQ(make_private_database(database), std::errc::too_many_symbolic_link_levels);
    EXPECT_EQ(mode_of(target), 0644);

    const fs::path folder_there = root.path() / "folder.sqlite3";
    fs::create_directory(folder_there);
    EXPECT_TRUE(make_private_database(folder_there));
    const fs::path fifo = root.path() / "fifo.sqlite3";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(make_private_database(fifo), std::errc::invalid_argument);
    EXPECT_EQ(mode_of(fifo), 0644);
    EXPECT_EQ(make_private_folder(target), std::errc::not_a_directory);
    EXPECT_EQ(mode_of(target), 0644);
}

}  // namespace
}  // namespace mirvok::platform

/*
 * Exercises temporary files and atomic replacement on a real folder, a new TempDir for each test
 * case. Besides the content of the target, the tests compare the names left in the folder, so a
 * forgotten temporary file shows up as an extra name. Failures are brought about by an existing
 * target, an injected fault at a chosen step and a missing directory.
 */
#include "mirvok/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/file_bytes.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok {
namespace {

namespace fs = std::filesystem;
using mirvok::testing::TempDir;

using mirvok::testing::file_bytes;

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read straight after.
void write_file(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// The span points into `text`. A string made from a literal lives until the end of the calling
// statement, so use the result there and do not store it.
std::span<const std::uint8_t> bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order; sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicFile, TemporaryFilesAreNewPrivateAndGoneUnlessPersisted) {
    TempDir dir;
    // Declared outside the block so that the path can still be checked after the file objects are
    // destroyed.
    fs::path first_path;
    {
        auto first = create_temp_file_beside(dir / "target");
        auto second = create_temp_file_in(dir.path());
        ASSERT_TRUE(first && second);
        first_path = first->path();
        EXPECT_EQ(first_path.parent_path(), dir.path());
        EXPECT_NE(first_path, second->path());
        const std::string name = first_path.filename().string();
        // ".tmp" and six letters or digits.
        ASSERT_EQ(name.size(), 10u);
        EXPECT_EQ(name.substr(0, 4), ".tmp");
        for (const char c : name.substr(4)) {
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
        }
        struct stat st {};
        ASSERT_EQ(::stat(first_path.c_str(), &st), 0);
        // The mask drops the file type bits; what remains is read and write for the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_FALSE(fs::exists(first_path));
    EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(AtomicFile, PersistReplacesAndNoClobberKeepsAnExistingTarget) {
    TempDir dir;
    const auto target = dir / "settings.json";
    write_file(target, "old");

    auto kept = create_temp_file_beside(target);
    ASSERT_TRUE(kept && kept->write_all(bytes("refused")));
    auto refused = persist_temp_file_noclobber(std::move(*kept), target);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().error.code, std::errc::file_exists);
    // A refused persist gives the temporary file back inside the error, still on disk, so the
    // caller can try again with the same content.
    EXPECT_TRUE(fs::exists(refused.error().file.path()));
    EXPECT_EQ(file_bytes(target), "old");

    ASSERT_TRUE(refused.error().file.sync());
    ASSERT_TRUE(persist_temp_file(std::move(refused.error().file), target));
    EXPECT_EQ(file_bytes(target), "refused");

    auto fresh = create_temp_file_in(dir.path());
    ASSERT_TRUE(fresh && fresh->write_all(bytes("new")));
    ASSERT_TRUE(persist_temp_file_noclobber(std::move(*fresh), dir / "other"));
    EXPECT_EQ(file_bytes(dir / "other"), "new");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"other", "settings.json"}));
}

TEST(AtomicFile, AFailedStepLeavesTheOldFileAndNoTemporaryFile) {
    for (const auto step : {AtomicFileStep::Create, AtomicFileStep::Write, AtomicFileStep::Sync,
                            AtomicFileStep::Rename}) {
        TempDir dir;
        const auto target = dir / "session.dpapi";
        // The length is passed because the text holds a zero byte: 3 + 1 + 6 = 10. Without it the
        // string would end after "old".
        write_file(target, std::string("old\0record", 10));
        {
            // The block ends the fault before the second replacement below, which has to succeed
            // on the same target.
            AtomicFileFault fault(step);
            const auto result = replace_file_atomically(target, bytes("new record"));
            ASSERT_FALSE(result) << static_cast<int>(step);
            EXPECT_EQ(result.error().code, std::error_code(EIO, std::system_category()));
        }
        EXPECT_EQ(file_bytes(target), std::string("old\0record", 10));
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"session.dpapi"});
        // The fault ends with its object.
        ASSERT_TRUE(replace_file_atomically(target, bytes("new record")));
        EXPECT_EQ(file_bytes(target), "new record");
    }
}

TEST(AtomicFile, AMissingDirectoryIsTheSystemsError) {
    TempDir dir;
    const auto result = replace_file_atomically(dir / "absent" / "file", bytes("x"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace mirvok

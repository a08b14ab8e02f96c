/*
 * Checks how a relaunch name is derived from a data root and how the runtime directory is chosen.
 * The root is normalised and hashed, so different spellings of one location must share a name,
 * while another location or the other install kind must not.
 */
#include <gtest/gtest.h>

#include "mirvok-app/relaunch.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;

TEST(RelaunchNames, HashAndNameShape) {
    EXPECT_EQ(fnv1a_64(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(fnv1a_64("a"), 0xaf63dc4c8601ec8cULL);
    auto root = relaunch_data_root(true, std::nullopt, std::nullopt);
    ASSERT_TRUE(root);
    // The suffix is the first hash checked above, written as sixteen hex digits.
    EXPECT_EQ(relaunch_name(true, *root), "MIRVOK.Windows.Relaunch.installed.cbf29ce484222325");
    EXPECT_EQ(relaunch_data_root(false, fs::path("/x"), std::nullopt).error(),
              "portable profile is missing");
    EXPECT_EQ(*relaunch_data_root(false, std::nullopt, fs::path("/p/data")), "/p/data");
}

TEST(RelaunchNames, OneNamePerLocation) {
    testing::TempDir dir;
    fs::create_directories(dir / "Home");
    fs::create_symlink(dir / "Home", dir / "link");
    const auto real = (dir / "Home").string();
    // The link has to be resolved to its target; the next line needs case folding instead.
    EXPECT_EQ(relaunch_name(true, real), relaunch_name(true, (dir / "link").string()));
    EXPECT_EQ(relaunch_name(true, real), relaunch_name(true, (dir / "HOME").string()));
    // Unicode lower-casing, also for a root that does not exist.
    EXPECT_EQ(normalise_data_root("/nowhere/ÄÖ"), "/nowhere/äö");
    EXPECT_NE(relaunch_name(true, real), relaunch_name(false, real));
    EXPECT_NE(relaunch_name(false, real), relaunch_name(false, (dir / "other").string()));
}

TEST(RelaunchNames, RuntimeDirectoryMustBePrivate) {
    testing::TempDir dir;
    fs::create_directories(dir / "open");
    fs::permissions(dir / "open", fs::perms::all);
    // Set explicitly, so that the result does not depend on the umask or on how the temporary
    // directory was made.
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(*relaunch_runtime_directory(dir.path().string()), dir.path());
    EXPECT_FALSE(relaunch_runtime_directory((dir / "open").string()));
    EXPECT_FALSE(relaunch_runtime_directory((dir / "missing").string()));
    // A relative path is passed over in favour of a per-user directory under /tmp, whereas the
    // absolute paths above are refused with an error.
    auto fallback = relaunch_runtime_directory(std::string("relative"));
    ASSERT_TRUE(fallback) << fallback.error();
    EXPECT_EQ(*fallback, fs::path("/tmp/mirvok-" + std::to_string(::getuid())));
}

}  // namespace
}  // namespace mirvok::app

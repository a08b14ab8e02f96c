#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "mirvok-core/desktop_update/installer_launch.hpp"
#include "mirvok/data_directory.hpp"
#include "testing/build_paths.hpp"
#include "testing/file_bytes.hpp"
#include "testing/temp_dir.hpp"
#include "testing/wait_until.hpp"

namespace mirvok::core {
namespace {

using mirvok::testing::file_bytes;

using namespace std::chrono_literals;

// An installer file holding `bytes`, as a finished download leaves it.
InstallerFile installer_holding(const std::filesystem::path& folder, const std::string& bytes) {
    auto file = InstallerFile::create(folder);
    EXPECT_TRUE(file) << (file ? "" : file.error());
    EXPECT_TRUE(file->write(bytes.data(), bytes.size()));
    EXPECT_TRUE(file->flush());
    return std::move(*file);
}

class DesktopUpdateLaunch : public ::testing::Test {
  protected:
    DesktopUpdateLaunch() { ::setenv("MIRVOK_INSTALLER_RECORD", record_.c_str(), 1); }
    ~DesktopUpdateLaunch() override { ::unsetenv("MIRVOK_INSTALLER_RECORD"); }

    std::vector<std::string> recorded_lines() {
        EXPECT_TRUE(
            mirvok::testing::wait_until([&] { return std::filesystem::exists(record_); }, 20s));
        std::vector<std::string> lines;
        std::istringstream in(file_bytes(record_));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    mirvok::testing::TempDir temp_;
    std::filesystem::path record_ = temp_.path() / "installer-record.txt";
    std::string stand_in_ = file_bytes(mirvok::testing::bin_dir() / "mirvok-installer-stand-in");
};

TEST(DesktopUpdateInstallerArguments, SilentInPlaceAndThePortableExtras) {
    const std::string pid = "/QVUPDATEPID=" + std::to_string(::getpid());
    const std::vector<std::string> installed = {"/SP-",
                                                "/SILENT",
                                                "/SUPPRESSMSGBOXES",
                                                "/NORESTART",
                                                "/NOCANCEL",
                                                "/NOCLOSEAPPLICATIONS",
                                                "/NORESTARTAPPLICATIONS",
                                                pid,
                                                "/DIR=/opt/mirvok"};
    EXPECT_EQ(installer_arguments("/opt/mirvok", false), installed);
    auto portable = installed;
    portable.insert(portable.end(), {"/QVPORTABLE=1", "/NOICONS"});
    EXPECT_EQ(installer_arguments("/opt/mirvok", true), portable);
}

TEST_F(DesktopUpdateLaunch, TheCheckedFileRunsInTheProgramsFolderAndStays) {
    ASSERT_FALSE(stand_in_.empty());
    auto file = installer_holding(temp_.path(), stand_in_);
    const auto path = file.path();
    ASSERT_TRUE(launch_update_installer(std::move(file)));
    const auto folder = program_directory();
    ASSERT_TRUE(folder);
    auto expected_lines = installer_arguments(*folder, is_portable_mode());
    expected_lines.insert(expected_lines.begin(), folder->string());
    EXPECT_EQ(recorded_lines(), expected_lines);
    EXPECT_TRUE(std::filesystem::exists(path));  // the installer's to remove, not ours
    std::filesystem::remove_all(path.parent_path());
}

TEST_F(DesktopUpdateLaunch, AProgramRenamedOverThePathAfterTheCheckDoesNotRun) {
    auto file = installer_holding(temp_.path(), stand_in_);
    const auto other = temp_.path() / "other";
    {
        std::ofstream out(other, std::ios::binary);
        out << "#!/bin/sh\necho replaced > \"$MIRVOK_INSTALLER_RECORD\"\n";
    }
    ::chmod(other.c_str(), 0700);
    std::filesystem::rename(other, file.path());
    const auto path = file.path();
    ASSERT_TRUE(launch_update_installer(std::move(file)));
    const auto lines = recorded_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), program_directory()->string());  // the stand-in, not the script
    std::filesystem::remove_all(path.parent_path());
}

TEST_F(DesktopUpdateLaunch, AFailingStartGivesTheSystemsTextAndDeletesTheFile) {
    auto file = installer_holding(temp_.path(), "not a program");
    const auto path = file.path();
    const auto started = launch_update_installer(std::move(file));
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), std::generic_category().message(ENOEXEC));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
}

}  // namespace
}  // namespace mirvok::core

/*
 * Queries the activator registration against a marker file in a temporary home directory and
 * checks which of Registered, Other and NotRegistered comes back. The fixture lays out a program
 * file, a second file and a symlink to the program; a test then writes the marker's bytes and
 * queries again. One test varies the marker's text, the other its presence, kind and size.
 * NotRegistered stands for an absent marker or an unknown home, while a marker that exists but
 * does not lead to the program gives Other.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "mirvok-app/activator_registration.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;
using R = ActivatorRegistration;

class MarkerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        program_ = dir_ / "bin/mirvok-desktop";
        fs::create_directories(program_.parent_path());
        std::ofstream(program_) << "program";
        std::ofstream(dir_ / "bin/other") << "other";
        fs::create_symlink(program_, dir_ / "link-to-program");
    }
    void write_marker(const std::string& bytes) {
        // The folder is created here and not in SetUp, because the second test has to start
        // without it.
        fs::create_directories(activator_marker_path(home_).parent_path());
        // Binary mode and a sized string keep the embedded NUL and the 0xff byte intact. Opening
        // truncates, so each case replaces the marker of the one before.
        std::ofstream(activator_marker_path(home_), std::ios::binary) << bytes;
    }
    std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

    // Must stay ahead of home_, whose initialiser reads it: members are initialised in declaration
    // order.
    testing::TempDir dir_;
    fs::path home_ = dir_ / "home";
    fs::path program_;
};

TEST_F(MarkerTest, ValuesAndTheirResults) {
    const std::string self = quoted(program_);
    const struct {
        std::string value;
        R expected;
    } cases[] = {
        {self + " -ToastActivated", R::Registered},
        {self + "   -ToastActivated  ", R::Registered},
        {self + " -ToastActivated" + std::string(1, '\0') + "trailing", R::Registered},
        {self + " -ToastActivated --more", R::Other},
        {self, R::Other},
        {program_.string() + " -ToastActivated", R::Other},         // not quoted
        {"\"" + program_.string() + " -ToastActivated", R::Other},  // no closing quote
        {quoted(dir_ / "link-to-program") + " -ToastActivated", R::Registered},
        {quoted(dir_ / "bin/../bin/mirvok-desktop") + " -ToastActivated", R::Registered},
        {quoted(dir_ / "bin/other") + " -ToastActivated", R::Other},
        {quoted(dir_ / "bin/MIRVOK-DESKTOP") + " -ToastActivated", R::Other},  // case-sensitive
        {quoted(dir_ / "missing") + " -ToastActivated", R::Other},
        {"\"" + program_.string() + "\xff\" -ToastActivated", R::Other},  // U+FFFD: no such file
        {"", R::Other},
    };
    for (const auto& c : cases) {
        write_marker(c.value);
        EXPECT_EQ(query_activator_registration(home_, program_), c.expected) << c.value;
    }
    write_marker(self + " -ToastActivated");
    // The marker is valid, but without a program path to compare it with the answer is Other, not
    // NotRegistered.
    EXPECT_EQ(query_activator_registration(home_, std::nullopt), R::Other);
    EXPECT_EQ(query_activator_registration(home_, dir_ / "link-to-program"), R::Registered);
}

TEST_F(MarkerTest, MissingUnreadableAndOversized) {
    EXPECT_EQ(query_activator_registration(std::nullopt, program_), R::NotRegistered);
    EXPECT_EQ(query_activator_registration(home_, program_), R::NotRegistered);  // no folder
    fs::create_directories(activator_marker_path(home_).parent_path());
    EXPECT_EQ(query_activator_registration(home_, program_), R::NotRegistered);  // no file

    fs::create_directory(activator_marker_path(home_));
    EXPECT_EQ(query_activator_registration(home_, program_), R::Other);  // a directory
    // The directory has to go before write_marker can open a file at the same path.
    fs::remove(activator_marker_path(home_));

    const std::string value = quoted(program_) + " -ToastActivated";
    // Trailing spaces are accepted, so the padding leaves the text valid and the size alone
    // decides between this case and the next.
    write_marker(value + std::string(kMaxRegistrationBytes - value.size(), ' '));
    EXPECT_EQ(query_activator_registration(home_, program_), R::Registered);  // 65,536 bytes
    write_marker(value + std::string(kMaxRegistrationBytes + 1 - value.size(), ' '));
    EXPECT_EQ(query_activator_registration(home_, program_), R::Other);  // 65,537 bytes
}

}  // namespace
}  // namespace mirvok::app

/*
 * Checks the environment rules against a table, and the password database fallback against the
 * account running the test, with ScopedEnv setting both variables in each case so that the
 * caller's own environment does not count.
 */
#include "platform/user_dirs.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "testing/temp_dir.hpp"

namespace mirvok::platform {
namespace {

namespace fs = std::filesystem;

using mirvok::testing::ScopedEnv;

// Works the fallback out apart from user_dirs.cpp. An account without an absolute home folder
// gives none, and the test that needs it stops at its ASSERT.
std::optional<fs::path> password_database_home() {
    const passwd* pw = ::getpwuid(::geteuid());
    if (pw == nullptr || pw->pw_dir == nullptr || pw->pw_dir[0] != '/') {
        return std::nullopt;
    }
    return fs::path(pw->pw_dir) / ".local/share";
}

TEST(UserDirs, DataHomeFollowsTheEnvironment) {
    struct Case {
        // No value means unset, which is a different case from an empty string.
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::optional<fs::path> data_home;
    };
    const Case cases[] = {
        {"/srv/xdg", "/home/u", fs::path("/srv/xdg")},
        {std::nullopt, "/home/u", fs::path("/home/u/.local/share")},
        {"relative/xdg", "/home/u", fs::path("/home/u/.local/share")},
        {"", "/home/u", fs::path("/home/u/.local/share")},
        {"/srv/xdg", std::nullopt, fs::path("/srv/xdg")},
        {std::nullopt, "relative/home", std::nullopt},
        {"", "", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        const std::string what = c.xdg.value_or("(unset)") + " / " + c.home.value_or("(unset)");
        EXPECT_EQ(data_home_from_environment(), c.data_home) << what;
        // Where the environment names a place, both answers agree.
        if (c.data_home) {
            // Left out when no folder is expected, since user_data_home would then answer from the
            // password database, which differs between machines.
            EXPECT_EQ(user_data_home(), c.data_home) << what;
        }
    }
}

TEST(UserDirs, UserDataHomeFallsBackToTheAccountsHomeFolder) {
    const auto expected = password_database_home();
    ASSERT_TRUE(expected) << "no home folder for this user in the password database";
    // An unset and a relative HOME must both lead to the fallback.
    for (const std::optional<std::string>& home :
         {std::optional<std::string>(), std::optional<std::string>("relative")}) {
        ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
        ScopedEnv h("HOME", home);
        EXPECT_EQ(data_home_from_environment(), std::nullopt);
        EXPECT_EQ(user_data_home(), expected);
    }
}

}  // namespace
}  // namespace mirvok::platform

// A signed-out window on a fake worker whose sign-in state comes from the process: two
// production lines and one test line in the catalogue, the data directory in a temporary folder.
#pragma once

#include "mirvok/catalog_lists.hpp"
#include "testing/file_bytes.hpp"
#include "testing/temp_dir.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {

inline constexpr const char* kProd1 = "https://p1.example/v1";
inline constexpr const char* kProd2 = "https://p2.example/v1";
inline constexpr const char* kTest1 = "https://t1.example/v1";

using mirvok::testing::file_bytes;

inline bool leftover_temporary(const std::filesystem::path& directory) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        if (entry.path().filename().string().starts_with(".tmp")) {
            return true;
        }
    }
    return false;
}

struct SignInFixture : WindowFixture {
    mirvok::testing::TempDir home;
    mirvok::testing::ScopedEnv data_home{"XDG_DATA_HOME", home.path().string()};
    mirvok::testing::ScopedEnv smoke{"MIRVOK_INSTALL_SMOKE", std::nullopt};

    SignInFixture() {
        replace_catalog_lines({{"主线路", kProd1}, {"备用线路", kProd2}}, {{"测试线路", kTest1}});
    }
    ~SignInFixture() { replace_catalog_lines({}, {}); }

    std::filesystem::path data_dir() const { return home.path() / "MIRVOK-DESKTOP"; }
    std::filesystem::path line_file() const { return data_dir() / "login-line.txt"; }
};

}  // namespace mirvok::window::test

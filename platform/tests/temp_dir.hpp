// A private folder under the system temporary directory, removed with everything in it when the
// object goes. Also sets XDG_DATA_HOME for the process when asked, so that protected data in tests
// never touches the real user's key.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace mirvok::platform::testing {

class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mirvok-test-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
        }
        path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Points the current user's data folder (and so the protection key) at `folder`.
inline void use_data_home(const std::filesystem::path& folder) {
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
}

}  // namespace mirvok::platform::testing

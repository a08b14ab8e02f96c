// A data home of the test's own (XDG_DATA_HOME), where the device id and the data protection key
// of the code under test live; it goes with the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "mirvok-core/http/device_id.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::core::rest_test {

class DataHome {
  public:
    std::string device_id() const {
        const auto id = load_or_create_device_id();
        EXPECT_TRUE(id) << id.error();
        return id.value_or("");
    }
    // A device id file that cannot be read as one.
    void spoil_device_id() const {
        const auto folder = temp_.path() / "MIRVOK-DESKTOP";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / std::string(kDeviceIdFileName)) << "not an id";
    }
    const std::filesystem::path& path() const { return temp_.path(); }

  private:
    mirvok::testing::TempDir temp_;
    mirvok::testing::ScopedEnv env_{"XDG_DATA_HOME", temp_.path().string()};
};

inline constexpr const char* kSpoiltDeviceIdText = "读取本机设备标识失败：invalid device id";

}  // namespace mirvok::core::rest_test

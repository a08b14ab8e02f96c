// The installation's device id: 32 hexadecimal digits in the file "device-id" directly in the
// data directory, made once and never changed. Every sign-in sends it, and the real-time
// connection signs in with it.
//
// A stored id is used exactly as stored (either case); only a missing file makes a new one (16
// bytes from the system's random source, 32 lower-case digits). The new file appears in one step
// and never replaces an existing one, so threads or processes that create it at once end with
// the id of the first; the others read that one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kDeviceIdFileName = "device-id";
inline constexpr std::string_view kNoDataDirectoryText = "找不到本机数据目录";
inline constexpr std::string_view kDeviceIdReadPrefix = "读取本机设备标识失败：";
inline constexpr std::string_view kDeviceIdSavePrefix = "保存本机设备标识失败：";

// In the program's data directory.
expected<std::string, std::string> load_or_create_device_id();
// In the given data directory (none: the program has none); created with its parents when missing.
expected<std::string, std::string> load_or_create_device_id_in(
    const std::optional<std::filesystem::path>& data_directory);

}  // namespace mirvok::core

// The service's offer of a newer Windows build: `parse_update_info` decides between no update,
// an update and an unusable reply. Versions are strict Semantic Versioning 2.0.0; the offered one
// may carry one lower-case "v". Nothing but the version is read of an offer that is not newer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/records/account.hpp"
#include "mirvok/json_text.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

// The program's own version, also its file version.
inline constexpr std::string_view kAppVersion = "2.0.0";

inline constexpr std::string_view kOwnVersionInvalidText = "当前版本号无效";
inline constexpr std::string_view kUpdateVersionMissingText = "更新信息缺少版本号";
inline constexpr std::string_view kUpdateVersionInvalidText = "服务端版本号无效";
inline constexpr std::string_view kUpdatePlatformText = "服务端返回的平台与 Windows 不符";
inline constexpr std::string_view kUpdateUrlText = "服务端下载地址必须为有效的 HTTPS 链接";
inline constexpr std::size_t kUpdateDescLimit = 4000;  // characters

// `reply` as `parse_json_response` gives it (null for a 204 or blank reply). None: no update.
expected<std::optional<UpdateInfo>, std::string> parse_update_info(const JsonValue& reply,
                                                                   std::string_view own_version);

// GET "common/appversion/windows/<version>" read with `parse_update_info`.
expected<std::optional<UpdateInfo>, std::string> check_app_update(
    ApiClient& client, std::string_view own_version = kAppVersion);

}  // namespace mirvok::core

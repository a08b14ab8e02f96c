// Small checks that several parts of the program share, so that one rule holds wherever a user
// types or the program reads such a value: money amounts, the custom catalogue address, the API
// base address, bot ids, file extensions and the texts that report a network failure.
//
// All are pure: no state, no blocking, no files; any thread may call them. Refusals are the
// constant texts below, shown to the user as they are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "mirvok/url.hpp"
#include "std_compat/expected.hpp"

namespace mirvok {

inline constexpr std::string_view kInvalidCatalogUrlText = "请输入有效的 HTTPS JSON 地址";
inline constexpr std::string_view kInvalidApiUrlText = "API 地址无效";
inline constexpr std::string_view kApiUrlNeedsHttpsText =
    "请输入 HTTPS API 地址（本机开发允许 HTTP）";
inline constexpr std::string_view kFileNeedsExtensionText = "聊天服务要求文件有扩展名";
inline constexpr std::string_view kUnsupportedExtensionText = "文件扩展名格式不受支持";
inline constexpr std::string_view kNetworkConnectFailedText = "网络连接失败，请检查网络后重试";
inline constexpr std::string_view kNetworkTimeoutText = "请求超时，请检查网络后重试";
inline constexpr std::string_view kNetworkRequestFailedPrefix = "网络请求失败：";

// Hundredths of the currency unit from "12", "12.5" or "12.05": 1 to 12 integer digits, at most
// two fraction digits, nothing else (no blanks, signs or separators).
std::optional<std::uint64_t> parse_amount_hundredths(std::string_view text);

// An https address with a host whose path ends in ".json"; no user, password or fragment.
expected<Url, std::string_view> validate_catalog_url(std::string_view text);

// An https address with a host, or http to localhost, 127.0.0.1 or [::1] as parsed; no user,
// password, query or fragment.
expected<Url, std::string_view> validate_api_base_url(std::string_view text);

// "bot_" followed by 20 or 32 lower-case hexadecimal digits.
bool is_bot_id(std::string_view text);

// The file name's extension must be 1 to 12 ASCII letters and digits.
expected<void, std::string_view> check_file_extension(const std::filesystem::path& path);

bool is_network_error_text(std::string_view text);

}  // namespace mirvok

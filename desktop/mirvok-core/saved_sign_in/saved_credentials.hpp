// The saved sign-in record "session.dpapi": one compact JSON object, protected for the current
// user, at most 131,072 protected bytes. Reading tells "no record" (none) from a damaged one (the
// format error); writing replaces the whole file in one step or leaves the old one untouched.
//
// Every format error is one text, "保存的登录凭据格式无效", with the code `invalid_argument`;
// file and protection errors keep their own texts.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "mirvok/data_directory.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kSavedCredentialsFileName = "session.dpapi";
inline constexpr std::string_view kNoticeRecordsFileName = "desktop-notices.dpapi";
inline constexpr std::string_view kSavedCredentialsFormatText = "保存的登录凭据格式无效";
inline constexpr std::size_t kSavedCredentialsLimit = 131072;

struct SavedCredentials {
    std::string endpoint;
    std::string uid;
    std::string name;
    std::string token;
    std::optional<std::string> cache_endpoint;
    bool operator==(const SavedCredentials&) const = default;
};

expected<std::optional<SavedCredentials>, IoError> read_saved_credentials(
    const std::filesystem::path& path);

// Creates the directory (and its parents) when it is missing.
expected<void, IoError> save_credentials(const SavedCredentials& credentials,
                                         const std::filesystem::path& path);

// Also removes the notification records beside it, unless removing the record failed.
expected<void, IoError> delete_saved_credentials(const std::filesystem::path& path);

}  // namespace mirvok::core

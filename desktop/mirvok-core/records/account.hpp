// The records of the own account: a profile change, an avatar image and the offered update.
// Fields keep the order of the service's records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "mirvok/message_detail.hpp"

namespace mirvok::core {

struct UpdateInfo {
    std::string app_version;
    std::string os;
    std::string download_url;
    std::optional<std::string> sha512;  // lower case
    std::string update_desc;
    bool is_force = false;
    bool operator==(const UpdateInfo&) const = default;
};

// One change of the own profile: a display name or a sex value.
struct ProfileNameChange {
    std::string name;
    bool operator==(const ProfileNameChange&) const = default;
};
struct ProfileSexChange {
    std::uint8_t sex = 0;
    bool operator==(const ProfileSexChange&) const = default;
};
using ProfileChange = std::variant<ProfileNameChange, ProfileSexChange>;

// An avatar version with its PNG image.
struct AvatarImage {
    std::string version;
    Bytes png;
    bool operator==(const AvatarImage&) const = default;
};

}  // namespace mirvok::core

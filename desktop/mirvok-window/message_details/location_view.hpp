// What the detail panel's location view shows: the untrimmed place name when its trimmed form is
// not empty, the untrimmed address when its trimmed form is not empty and differs from the trimmed
// name, the "{lat:.6f}, {lng:.6f}" line that "复制坐标" copies, and the map link that enables
// "在地图中查看" (none outside the coordinate ranges or without the settings' map page). A link is
// opened only when it is https with a host. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mirvok/message_detail.hpp"

namespace mirvok::window {

struct LocationFacts {
    std::optional<std::string> name;
    std::optional<std::string> address;
    std::string coordinates;
    std::optional<std::string> map_link;
    bool operator==(const LocationFacts&) const = default;
};

LocationFacts location_facts(const MessageDetail::Location& location,
                             const std::optional<std::string>& marker_url,
                             const std::optional<std::string>& coordinate_system);

// Whether a link from outside may be handed to the platform: https with a host.
bool opens_as_web_link(std::string_view link);

}  // namespace mirvok::window

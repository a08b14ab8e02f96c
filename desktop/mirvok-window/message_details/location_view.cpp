/*
 * Turns a shared location into the lines and link to show, and decides which links count as web
 * links.
 */
#include "mirvok-window/message_details/location_view.hpp"

#include <fmt/format.h>

#include "mirvok-window/message_flow/message_rules.hpp"
#include "mirvok/url.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

LocationFacts location_facts(const MessageDetail::Location& location,
                             const std::optional<std::string>& marker_url,
                             const std::optional<std::string>& coordinate_system) {
    LocationFacts facts;
    const std::string_view title = utf8::trim(location.title);
    if (!title.empty()) {
        facts.name = location.title;
    }
    const std::string_view address = utf8::trim(location.address);
    // Trimmed forms are compared, so a title "Park" and an address " Park " show only the name.
    // With an empty title, any address that is not blank is kept.
    if (!address.empty() && address != title) {
        facts.address = location.address;
    }
    // Six decimals are always written, so 39.9 and 116.4 give "39.900000, 116.400000".
    facts.coordinates = fmt::format("{:.6f}, {:.6f}", location.lat, location.lng);
    facts.map_link = location_map_link(location.lat, location.lng, location.title, marker_url,
                                       coordinate_system);
    return facts;
}

bool opens_as_web_link(std::string_view link) {
    const std::optional<Url> url = parse_url(link);
    return url && url->scheme == "https" && url->host && url->host->kind != UrlHostKind::Empty &&
           !url->host->text.empty();
}

}  // namespace mirvok::window

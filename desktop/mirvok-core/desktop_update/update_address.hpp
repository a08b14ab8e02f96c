// Which installer addresses the desktop updater may download from.
//
// An offer is installable only when its address is the update service's own download route on a
// known test line: an absolute URL with a SHA-512 digest, the origin (default port included) of
// one test line of the catalogue, no user information, query or fragment, and the path
// "/v1/file/preview/download/windows/<channel>/<installer file name>". The download may follow one
// redirect, to the same path without "/v1/file/preview" on the update service's storage origin
// (https, the storage host exactly, its port; a signed query allowed).
//
// The update service (storage host and port, channel segment) comes from the settings file; a
// file that names no storage host or channel has none, and no offer is installable.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mirvok-core/records/account.hpp"
#include "mirvok-core/settings.hpp"
#include "mirvok/catalog_line.hpp"
#include "mirvok/url.hpp"

namespace mirvok::core {

struct UpdateService {
    std::string storage_host;
    std::uint16_t storage_port = 443;
    std::string channel;
    bool operator==(const UpdateService&) const = default;
};

std::optional<UpdateService> update_service(const Settings& settings);

// At least 4 bytes, ending in ".exe" (lower case), only ASCII letters, digits, "-", "." and "_".
bool is_installer_file_name(std::string_view name);

bool desktop_update_url_allowed(const UpdateInfo& offer,
                                const std::optional<UpdateService>& service,
                                std::span<const CatalogLine> test_lines);
// The same against the program's settings and the process's test lines.
bool desktop_update_url_allowed(const UpdateInfo& offer);

// Whether a redirect of the allowed download address `download` to `target` may be followed.
bool update_redirect_allowed(const Url& download, const Url& target, const UpdateService& service);

}  // namespace mirvok::core

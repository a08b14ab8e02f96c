#include "mirvok-core/desktop_update/update_address.hpp"

#include <algorithm>
#include <array>

#include "mirvok/catalog_lists.hpp"

namespace mirvok::core {
namespace {

// The download route's fixed segments before the channel; the storage serves the same path
// without the first three.
constexpr std::array<std::string_view, 5> kDownloadRoute = {"v1", "file", "preview", "download",
                                                            "windows"};
constexpr std::size_t kPreviewPrefixSegments = 3;

bool has_user_info(const Url& url) {
    return !url.username.empty() || !url.password.empty();
}

}  // namespace

std::optional<UpdateService> update_service(const Settings& settings) {
    if (!settings.update_storage_host || !settings.update_channel) {
        return std::nullopt;
    }
    return UpdateService{*settings.update_storage_host, settings.update_storage_port.value_or(443),
                         *settings.update_channel};
}

bool is_installer_file_name(std::string_view name) {
    const bool plain = std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.' || c == '_';
    });
    return name.size() >= 4 && name.ends_with(".exe") && plain;
}

bool desktop_update_url_allowed(const UpdateInfo& offer,
                                const std::optional<UpdateService>& service,
                                std::span<const CatalogLine> test_lines) {
    const auto url = parse_url(offer.download_url);
    if (!service || !url || !offer.sha512 || url->opaque_path || has_user_info(*url) ||
        url->query || url->fragment) {
        return false;
    }
    const bool known_origin = std::ranges::any_of(test_lines, [&](const CatalogLine& line) {
        const auto base = parse_url(line.url);
        return base && same_origin(*base, *url);
    });
    const auto& path = url->path;
    return known_origin && path.size() == kDownloadRoute.size() + 2 &&
           std::equal(kDownloadRoute.begin(), kDownloadRoute.end(), path.begin()) &&
           path[kDownloadRoute.size()] == service->channel && is_installer_file_name(path.back());
}

bool desktop_update_url_allowed(const UpdateInfo& offer) {
    const auto lines = catalog_lines(CatalogEnvironment::Test);
    return desktop_update_url_allowed(offer, update_service(program_settings()), lines);
}

bool update_redirect_allowed(const Url& download, const Url& target, const UpdateService& service) {
    const auto& from = download.path;
    return target.scheme == "https" && target.host && target.host->text == service.storage_host &&
           target.port_or_default() == service.storage_port && !has_user_info(target) &&
           !target.fragment && !target.opaque_path && from.size() > kPreviewPrefixSegments &&
           std::ranges::equal(target.path, std::span(from).subspan(kPreviewPrefixSegments));
}

}  // namespace mirvok::core

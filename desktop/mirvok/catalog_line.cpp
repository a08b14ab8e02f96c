/*
 * Turns the JSON entries of a catalogue into checked lines, refusing instead of repairing whatever
 * breaks a rule. Each entry passes through label cleaning, the shared API address check and then
 * the stricter rules for scheme, path and pin. The list reader applies this to the entries in
 * order and adds the rules that need the whole list: its size and unique addresses. One bad entry
 * discards the entire list.
 */
#include "mirvok/catalog_line.hpp"

#include <algorithm>

#include "mirvok/input_checks.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok {
namespace {

std::optional<std::string> line_label(const JsonValue& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    const std::string_view label = utf8::trim(value.get_ref<const std::string&>());
    const std::size_t chars = utf8::count(label);
    // The limit counts characters of the trimmed label, not bytes, so surrounding white space does
    // not use it up.
    if (chars == 0 || chars > kMaxCatalogLabelChars) {
        return std::nullopt;
    }
    for (std::size_t pos = 0; pos < label.size();) {
        // Decoding advances pos, which is why the loop has no step of its own; a text that fails
        // to decode is refused.
        const auto c = utf8::decode(label, pos);
        // Refuses U+0000 to U+001F and U+007F to U+009F.
        if (!c || *c <= 0x1F || (*c >= 0x7F && *c <= 0x9F)) {
            return std::nullopt;
        }
    }
    return std::string(label);
}

}  // namespace

std::optional<CatalogLine> catalog_line_from_json(const JsonValue& entry,
                                                  CatalogEnvironment environment) {
    if (!entry.is_object()) {
        return std::nullopt;
    }
    const auto label_it = entry.find("label");
    const auto url_it = entry.find("url");
    if (label_it == entry.end() || url_it == entry.end() || !url_it->is_string()) {
        return std::nullopt;
    }
    auto label = line_label(*label_it);
    const auto url = validate_api_base_url(url_it->get_ref<const std::string&>());
    // The shared check also accepts http on a loopback host, so https has to be demanded
    // separately here.
    if (!label || !url || url->scheme != "https") {
        return std::nullopt;
    }
    std::string path = url->path_text();
    std::string href = url->href();
    while (path.ends_with('/')) {
        path.pop_back();
    }
    // The shared check has refused any query or fragment, so the address ends with its path and
    // both lose the same slashes. A path of "/v1/" is accepted and stored as "/v1".
    while (href.ends_with('/')) {
        href.pop_back();
    }
    if (path != "/v1") {
        return std::nullopt;
    }
    bool pin = false;
    if (const auto pin_it = entry.find("pin_backup_key"); pin_it != entry.end()) {
        // A missing flag means false, but a present one of another type, null included, refuses
        // the entry.
        if (!pin_it->is_boolean()) {
            return std::nullopt;
        }
        pin = pin_it->get<bool>();
    }
    // The host can be dereferenced because the shared check lets https through only with a host.
    const bool ip_host =
        url->host->kind == UrlHostKind::Ipv4 || url->host->kind == UrlHostKind::Ipv6;
    if (pin && (environment != CatalogEnvironment::Production || !ip_host ||
                url->port_or_default() != 443)) {
        return std::nullopt;
    }
    return CatalogLine{std::move(*label), std::move(href), pin};
}

std::optional<std::vector<CatalogLine>> catalog_lines_from_json(std::span<const JsonValue> entries,
                                                                CatalogEnvironment environment) {
    if (entries.size() > kMaxCatalogLines) {
        return std::nullopt;
    }
    std::vector<CatalogLine> lines;
    for (const auto& entry : entries) {
        auto line = catalog_line_from_json(entry, environment);
        if (!line ||
            std::ranges::any_of(lines, [&](const CatalogLine& l) { return l.url == line->url; })) {
            return std::nullopt;
        }
        lines.push_back(std::move(*line));
    }
    return lines;
}

}  // namespace mirvok

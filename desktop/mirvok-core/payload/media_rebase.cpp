#include "mirvok-core/payload/media_rebase.hpp"

#include <optional>
#include <string>

#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok-core/payload/media.hpp"
#include "mirvok-core/payload/preview.hpp"
#include "mirvok/catalog_lists.hpp"
#include "mirvok/url.hpp"

namespace mirvok::core::payload {
namespace {

constexpr std::string_view kRebasedKeys[] = {"url", "thumb_url", "cover"};

struct ServiceBase {
    std::string_view text;
    Url url;
    std::string path;  // without trailing '/'
};

std::optional<std::string> rebased_key(std::string_view value, const ServiceBase& base) {
    const auto url = parse_url(value);
    if (!url || !url->host) {
        return std::nullopt;
    }
    if (!same_origin(*url, base.url) &&
        !catalog_urls_share_environment(origin_text(*url) + "/v1", base.text)) {
        return std::nullopt;
    }
    // A parsed query never holds "#": the parser starts the fragment there.
    if ((url->query && !media_query_allowed(*url->query)) || url->fragment ||
        !url->username.empty() || !url->password.empty() ||
        value.find('\\') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string path = url->path_text();
    if (path.size() > base.path.size() && path.starts_with(base.path) &&
        path[base.path.size()] == '/') {
        if (auto key = preview_object_key(std::string_view(path).substr(base.path.size()))) {
            return key;
        }
    }
    return preview_object_key(path);
}

void rebase(JsonValue& payload, const ServiceBase& base, std::size_t depth) {
    if (depth == 0 || !payload.is_object()) {
        return;
    }
    if (is_media_payload_type(payload_type(payload))) {
        for (const std::string_view key : kRebasedKeys) {
            const auto it = payload.find(key);
            if (it == payload.end() || !it->is_string()) {
                continue;
            }
            if (auto media_key = rebased_key(it->get_ref<const std::string&>(), base)) {
                *it = std::move(*media_key);
            }
        }
    }
    if (const auto reply = payload.find("reply"); reply != payload.end() && reply->is_object()) {
        if (const auto quoted = reply->find("payload"); quoted != reply->end()) {
            rebase(*quoted, base, depth - 1);
        }
    }
    if (const auto msgs = payload.find("msgs"); msgs != payload.end() && msgs->is_array()) {
        std::size_t done = 0;
        for (JsonValue& item : *msgs) {
            if (done++ == kRebasedMergedItems) {
                break;
            }
            if (!item.is_object()) {
                continue;
            }
            if (const auto merged = item.find("payload"); merged != item.end()) {
                rebase(*merged, base, depth - 1);
            }
        }
    }
}

}  // namespace

void rebase_payload_media_urls(JsonValue& payload, std::string_view api_base_url,
                               std::size_t depth) {
    // Without a base that reads as an address there is no origin to compare with.
    auto base_url = parse_url(api_base_url);
    if (!base_url) {
        return;
    }
    std::string path = base_url->path_text();
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    const ServiceBase base{api_base_url, std::move(*base_url), std::move(path)};
    rebase(payload, base, depth);
}

}  // namespace mirvok::core::payload

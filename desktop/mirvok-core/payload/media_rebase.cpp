/*
 * Walks a payload and the payloads nested in it, replacing absolute URLs of the service by media
 * keys in place. One ServiceBase is shared by the whole walk, so the base address is parsed at
 * most once. rebased_key decides for a single string, and rebase finds the strings and limits
 * depth and number.
 */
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

// The base address, read only once a URL is there to compare with it: most payloads are texts
// and hold none.
class ServiceBase {
  public:
    struct Parsed {
        Url url;
        std::string path;  // without trailing '/'
    };

    // Keeps only a view: the text of the base must outlive this object.
    explicit ServiceBase(std::string_view text) : text_(text) {}

    std::string_view text() const { return text_; }

    // Null when the base does not read as an address: there is no origin to compare with.
    const Parsed* parsed() {
        // The flag is set before parsing, so a base that fails to parse is not tried again for
        // every URL.
        if (!read_) {
            read_ = true;
            if (auto url = parse_url(text_)) {
                std::string path = url->path_text();
                // "/v1/" becomes "/v1" and "/" becomes empty, so the caller can expect the slash
                // at the very position where this path ends. It is worked out before the URL is
                // moved away.
                while (!path.empty() && path.back() == '/') {
                    path.pop_back();
                }
                parsed_.emplace(Parsed{std::move(*url), std::move(path)});
            }
        }
        return parsed_ ? &*parsed_ : nullptr;
    }

  private:
    std::string_view text_;
    bool read_ = false;
    std::optional<Parsed> parsed_;
};

std::optional<std::string> rebased_key(std::string_view value, ServiceBase& service) {
    const ServiceBase::Parsed* base = service.parsed();
    if (base == nullptr) {
        return std::nullopt;
    }
    const auto url = parse_url(value);
    // A value without a host, such as a key that is already relative, is left as it is.
    if (!url || !url->host) {
        return std::nullopt;
    }
    if (!same_origin(*url, base->url) &&
        !catalog_urls_share_environment(origin_text(*url) + "/v1", service.text())) {
        return std::nullopt;
    }
    // A parsed query never holds "#": the parser starts the fragment there.
    if ((url->query && !media_query_allowed(*url->query)) || url->fragment ||
        !url->username.empty() || !url->password.empty() ||
        value.find('\\') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string path = url->path_text();
    // The slash must follow the base path directly: with a base of "/v1", "/v1/file" matches but
    // "/v10/file" does not.
    if (path.size() > base->path.size() && path.starts_with(base->path) &&
        path[base->path.size()] == '/') {
        if (auto key = preview_object_key(std::string_view(path).substr(base->path.size()))) {
            return key;
        }
    }
    // Tried when the path is not under the base's or the rest makes no key. With a base path of
    // "/im/v1", "/v1/file/preview/a.png" ends up here and still gives "file/preview/a.png".
    return preview_object_key(path);
}

void rebase(JsonValue& payload, ServiceBase& base, std::size_t depth) {
    // Depth counts the payload itself: with 3, a payload, the one it quotes and the one quoted by
    // that are visited, and the next call returns here.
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
    // Nested payloads are followed whatever the type of the outer one, since a text may quote an
    // image.
    if (const auto reply = payload.find("reply"); reply != payload.end() && reply->is_object()) {
        if (const auto quoted = reply->find("payload"); quoted != reply->end()) {
            rebase(*quoted, base, depth - 1);
        }
    }
    if (const auto msgs = payload.find("msgs"); msgs != payload.end() && msgs->is_array()) {
        std::size_t done = 0;
        for (JsonValue& item : *msgs) {
            // Entries are counted before their kind is checked, so ones that are not objects use
            // up the limit too. Counts 0 to 49 pass and the 51st entry stops the loop.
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
    ServiceBase base(api_base_url);
    rebase(payload, base, depth);
}

}  // namespace mirvok::core::payload

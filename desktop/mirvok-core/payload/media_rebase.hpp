// Rewrites absolute media URLs that point at the program's own service into media keys, so that
// payloads received from the service (and payloads being forwarded) name their files the same
// way whichever address the service wrote. Nothing here fails: a URL that cannot be rebased
// stays as it is.
#pragma once

#include <cstddef>
#include <string_view>

#include "mirvok/json_text.hpp"

namespace mirvok::core::payload {

inline constexpr std::size_t kRebaseDepth = 3;
inline constexpr std::size_t kRebasedMergedItems = 50;

// For a media payload, each of "url", "thumb_url" and "cover" that holds an absolute URL of the
// service at `api_base_url` (same origin, or its origin with "/v1" a line of the same catalogue
// list as the base), with no credentials, fragment or backslash and a query that is empty or a
// single "filename=...", becomes the media key of its path. Then, for any payload, the quoted
// payload ("reply"."payload") and the payloads of the first 50 merged items ("msgs") are
// rebased one level deeper; `depth` levels are visited in all.
void rebase_payload_media_urls(JsonValue& payload, std::string_view api_base_url,
                               std::size_t depth);

}  // namespace mirvok::core::payload

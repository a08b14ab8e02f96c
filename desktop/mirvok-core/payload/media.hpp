// Media keys and inline preview images of payloads.
//
// A media key is the relative path "file/preview/..." that names a file held by the service;
// only `preview_object_key` makes one, and it never yields a path that can leave that folder
// ("." or ".." segments, backslashes, fragments and foreign queries are refused). An inline image
// is the bytes of a small PNG (at most 64 by 64 pixels) or a JPEG taken from a data URL.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mirvok/json_text.hpp"
#include "mirvok/message_detail.hpp"

namespace mirvok::core::payload {

std::optional<std::string> preview_object_key(std::string_view url);

// The query a media URL may carry: none at all, or a single "filename=" with a value (no "&"
// after the prefix, no "#" anywhere).
bool media_query_allowed(std::string_view query);

// The media key of "url" when the payload's type is a media type.
std::optional<std::string> payload_media_key(const JsonValue& payload);

// The media key of the string member at `key`.
std::optional<std::string> member_media_key(const JsonValue& value, std::string_view key);

std::optional<Bytes> decode_data_url_image(std::string_view text);

// The inline image of the string member at `key`.
std::optional<Bytes> member_inline_image(const JsonValue& value, std::string_view key);

}  // namespace mirvok::core::payload

// Reads a JSON text whose top-level object holds one large array, handing each element of that
// array to a sink as soon as it is read instead of keeping it in the tree, so that a large reply
// is never held whole as a value tree.
//
// The text is read exactly as `parse_json_bytes` reads it (one value, the same nesting budget
// counted over the whole text, a repeated key keeping its last value); only the streamed array
// stays empty in the tree. `begin` is called each time the member's key is met in the top-level
// object, so a sink drops what an earlier occurrence gave it. A text that does not read gives
// none, after the sink may have seen some elements.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "mirvok/json_text.hpp"

namespace mirvok::core {

class JsonElementSink {
  public:
    virtual ~JsonElementSink() = default;
    virtual void begin() = 0;
    virtual void element(JsonValue&& value) = 0;
};

std::optional<JsonValue> parse_json_streaming_member(std::span<const std::uint8_t> bytes,
                                                     std::string_view member,
                                                     JsonElementSink& sink);

}  // namespace mirvok::core

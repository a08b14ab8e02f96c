// Small readers of server message records that the history and sync readers share. A member of
// a value that is no object, or that is missing, reads as null.
#pragma once

#include <cstdint>
#include <string_view>

#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok/json_text.hpp"

namespace mirvok::core::server_record {

// Sequence numbers of the service are below 2^32.
inline constexpr std::uint64_t kSeqLimit = std::uint64_t{1} << 32;

inline const JsonValue& member(const JsonValue& value, std::string_view key) {
    return payload::json_member_or_null(value, key);
}

// A JSON integer above 0; fractions and numeric texts never count.
inline bool positive_integer(const JsonValue& value) {
    return payload::json_as_u64(value).value_or(0) > 0;
}

}  // namespace mirvok::core::server_record

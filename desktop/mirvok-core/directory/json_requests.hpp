// What the directory and group requests share: one JSON request with the default time limit whose
// reply becomes data or the one text of the REST core, and the readers of their record lists.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/records/directory.hpp"
#include "mirvok/json_text.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

// Without a body a GET; with one, `method` (kJsonPost, kJsonPut, kJsonDelete) and the compact
// body.
expected<JsonValue, std::string> json_request(ApiClient& client, std::string_view path,
                                              const std::optional<JsonValue>& body,
                                              std::uint8_t method);

inline expected<JsonValue, std::string> json_get(ApiClient& client, std::string_view path) {
    return json_request(client, path, std::nullopt, kJsonPost);
}

// The reply dropped, for the requests whose reply is not read.
expected<void, std::string> without_value(expected<JsonValue, std::string> reply);

// "groups/{segment}/{sub_path}".
std::string group_sub_path(std::string_view segment, std::string_view sub_path);

JsonValue json_text_array(std::span<const std::string> texts);

// The member is a JSON integer (not true, "1" or 1.0) equal to `value`.
bool member_equals_integer(const JsonValue& record, std::string_view key, std::uint64_t value);

// The array's records that read as entries, in array order; nothing for another value.
std::vector<DirectoryEntry> read_directory_entries(const JsonValue& records,
                                                   std::string_view id_member, std::uint8_t kind);

}  // namespace mirvok::core

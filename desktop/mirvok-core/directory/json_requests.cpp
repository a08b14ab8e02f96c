/*
 * Carries the shared path from a request to usable data: `json_request` sends and parses,
 * `without_value` keeps just success or failure, and the record readers pick entries out of the
 * result. The functions hold no state.
 */
#include "mirvok-core/directory/json_requests.hpp"

#include <utility>

#include "mirvok-core/directory/directory.hpp"
#include "mirvok-core/http/rest_texts.hpp"
#include "mirvok-core/payload/json_fields.hpp"

namespace mirvok::core {

expected<JsonValue, std::string> json_request(ApiClient& client, std::string_view path,
                                              const std::optional<JsonValue>& body,
                                              std::uint8_t method) {
    // A failed transfer is reduced to its message here, so callers that need the HTTP status must
    // call `request_json` themselves.
    auto response = client.request_json(path, body, method, kDefaultRequestTimeoutMs);
    if (!response) {
        return unexpected(std::move(response.error().message));
    }
    return parse_json_response(std::move(*response));
}

expected<void, std::string> without_value(expected<JsonValue, std::string> reply) {
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    return {};
}

// Both parts are joined as given, so `segment` must already be encoded.
std::string group_sub_path(std::string_view segment, std::string_view sub_path) {
    std::string path = "groups/";
    path += segment;
    path += '/';
    path += sub_path;
    return path;
}

JsonValue json_text_array(std::span<const std::string> texts) {
    JsonValue array = JsonValue::array();
    for (const std::string& text : texts) {
        array.push_back(text);
    }
    return array;
}

bool member_equals_integer(const JsonValue& record, std::string_view key, std::uint64_t value) {
    const JsonValue& member = payload::json_member_or_null(record, key);
    // An integer that `json_as_u64` cannot read gives an empty optional, which equals no value,
    // not even 0.
    return member.is_number_integer() && payload::json_as_u64(member) == value;
}

std::vector<DirectoryEntry> read_directory_entries(const JsonValue& records,
                                                   std::string_view id_member, std::uint8_t kind) {
    std::vector<DirectoryEntry> entries;
    // Returns empty instead of failing; callers that must notice a malformed reply test `is_array`
    // first.
    if (!records.is_array()) {
        return entries;
    }
    for (const JsonValue& record : records) {
        if (auto entry = read_directory_entry(record, id_member, kind)) {
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

}  // namespace mirvok::core

/*
 * Fetches one page of changes to a conversation's messages since a given version and sorts it into
 * read counts and content changes. The request names this device as its source. The page also
 * carries the version to ask from next and whether asking again is worthwhile.
 */
#include "mirvok-core/messages/message_extras.hpp"

#include <algorithm>
#include <utility>

#include "mirvok-core/http/device_id.hpp"
#include "mirvok-core/http/sign_in.hpp"
#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok-core/payload/message_origins.hpp"

namespace mirvok::core {
namespace {

using payload::json_as_i64;
using payload::json_as_string;
using payload::json_as_u64;
using payload::json_member_or_null;

std::uint64_t count_member(const JsonValue& entry, std::string_view key) {
    return json_as_u64(json_member_or_null(entry, key)).value_or(0);
}

}  // namespace

expected<MessageExtrasPage, std::string> sync_message_extras(ApiClient& client,
                                                             const ConversationKey& key,
                                                             std::int64_t extra_version) {
    auto device_id = load_or_create_device_id();
    if (!device_id) {
        return unexpected(std::move(device_id.error()));
    }
    if (extra_version < 0) {
        return unexpected(std::string(kExtraVersionInvalidText));
    }
    JsonValue body = JsonValue::object();
    body["channel_id"] = key.channel_id;
    body["channel_type"] = key.kind;
    body["extra_version"] = extra_version;
    body["limit"] = kExtrasPageLimit;
    body["source"] = std::string(kExtrasSourcePrefix) + *device_id;
    auto reply = request_json_value(client, "message/extra/sync", body, kDefaultRequestTimeoutMs);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    if (!reply->is_array()) {
        return unexpected(std::string(kExtrasFormatText));
    }

    MessageExtrasPage page;
    std::optional<std::int64_t> highest;
    for (const JsonValue& entry : *reply) {
        // The version is read before the id is checked, so an entry without a usable id still
        // moves the page's version forward.
        if (const auto version = json_as_i64(json_member_or_null(entry, "extra_version"))) {
            highest = std::max(highest.value_or(*version), *version);
        }
        std::string id = payload::read_message_id(entry);
        if (id.empty()) {
            continue;
        }
        // The larger of the two counters is kept, and a missing one counts as 0. The id is copied
        // here because the changes below move it away.
        page.read_counts.push_back(
            {id, std::max(count_member(entry, "readed_count"), count_member(entry, "readed"))});
        // A recall takes precedence over an edit in the same entry; a change without text stands
        // for the recall.
        if (count_member(entry, "revoke") == 1) {
            page.changes.push_back({std::move(id), std::nullopt});
        } else if (const auto text = json_as_string(json_member_or_null(
                       json_member_or_null(entry, "content_edit"), "content"))) {
            page.changes.push_back({std::move(id), std::string(*text)});
        }
    }
    // The version never moves backwards: asked from 10 with a highest entry of 8, the page still
    // reports 10.
    page.version = std::max(extra_version, highest.value_or(extra_version));
    // A full page alone is not enough: without a version above the requested one, the next request
    // would ask for the same page again.
    page.has_more = reply->size() >= kExtrasPageLimit && highest && *highest > extra_version;
    return page;
}

}  // namespace mirvok::core

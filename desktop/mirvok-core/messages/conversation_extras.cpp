/*
 * Pulls the user's conversation extras and writes back one conversation's draft. Both directions
 * start from the same pull: `latest_conversation_extra_version` folds its array into a highest
 * version and the parsed drafts, while `save_conversation_extra` searches it for one conversation,
 * to compare the draft and copy the reading position. Members of the wrong shape read as none, so
 * a malformed extra loses its draft or gives a 0 and does not fail the call.
 */
#include "mirvok-core/messages/conversation_extras.hpp"

#include <algorithm>
#include <utility>

#include "mirvok-core/http/sign_in.hpp"
#include "mirvok-core/payload/json_fields.hpp"

namespace mirvok::core {
namespace {

using payload::json_as_i64;
using payload::json_as_string;
using payload::json_as_u64;
using payload::json_member_or_null;

constexpr std::uint64_t kChannelTypeLimit = 256;

bool draft_id_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// The id goes into the request path of a save without escaping, so a character such as "/" has to
// be refused here, before it could change the path.
bool valid_draft_key(const ConversationKey& key) {
    return (key.kind == kPersonConversation || key.kind == kGroupConversation) &&
           !key.channel_id.empty() && std::ranges::all_of(key.channel_id, draft_id_byte);
}

bool is_extra_of(const JsonValue& extra, const ConversationKey& key) {
    return json_as_string(json_member_or_null(extra, "channel_id")) == key.channel_id &&
           json_as_u64(json_member_or_null(extra, "channel_type")) == key.kind;
}

// The server's draft already says the same: the equal text, or none where the new one is empty.
bool draft_unchanged(const JsonValue& extra, std::string_view draft) {
    const auto held = json_as_string(json_member_or_null(extra, "draft"));
    return held ? *held == draft : draft.empty();
}

// Sends the three position numbers of the extra just pulled along with the new draft, so that a
// save does not ask for another position. A missing or unreadable number goes out as 0; only
// `keep_offset_y` is read as signed.
JsonValue save_body(const JsonValue& from, std::string_view draft) {
    JsonValue body = JsonValue::object();
    body["browse_to"] = json_as_u64(json_member_or_null(from, "browse_to")).value_or(0);
    body["keep_message_seq"] =
        json_as_u64(json_member_or_null(from, "keep_message_seq")).value_or(0);
    body["keep_offset_y"] = json_as_i64(json_member_or_null(from, "keep_offset_y")).value_or(0);
    body["draft"] = draft;
    return body;
}

}  // namespace

expected<std::vector<JsonValue>, std::string> sync_conversation_extras(ApiClient& client,
                                                                       std::uint64_t version) {
    JsonValue body = JsonValue::object();
    body["version"] = version;
    auto reply =
        request_json_value(client, "conversation/extra/sync", body, kDefaultRequestTimeoutMs);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    if (!reply->is_array()) {
        return unexpected(std::string(kDraftsFormatText));
    }
    return std::vector<JsonValue>(std::make_move_iterator(reply->begin()),
                                  std::make_move_iterator(reply->end()));
}

expected<ConversationExtraVersion, std::string> latest_conversation_extra_version(
    ApiClient& client, std::uint64_t version) {
    auto extras = sync_conversation_extras(client, version);
    if (!extras) {
        return unexpected(std::move(extras.error()));
    }
    ConversationExtraVersion latest{version, {}};
    for (const JsonValue& extra : *extras) {
        // An extra raises the version even when it yields no draft. Asked with 7, an extra of
        // version 9 without a draft and one of version 8 with a draft give version 9 and one
        // draft.
        if (const auto held = json_as_u64(json_member_or_null(extra, "version"))) {
            latest.version = std::max(latest.version, *held);
        }
        if (auto draft = parse_conversation_draft(extra)) {
            latest.drafts.push_back(std::move(*draft));
        }
    }
    return latest;
}

std::optional<ConversationDraft> parse_conversation_draft(const JsonValue& extra) {
    const auto channel_id = json_as_string(json_member_or_null(extra, "channel_id"));
    const auto channel_type = json_as_u64(json_member_or_null(extra, "channel_type"));
    const auto draft = json_as_string(json_member_or_null(extra, "draft"));
    // The range check comes before the cast below, which would turn 256 into 0. An empty draft
    // text passes and is reported as an empty draft.
    if (!channel_id || channel_id->empty() || !channel_type || *channel_type >= kChannelTypeLimit ||
        !draft) {
        return std::nullopt;
    }
    return ConversationDraft{
        ConversationKey{std::string(*channel_id), static_cast<std::uint8_t>(*channel_type)},
        std::string(*draft)};
}

expected<void, std::string> save_conversation_extra(ApiClient& client, const ConversationKey& key,
                                                    std::string_view draft) {
    if (!valid_draft_key(key)) {
        return unexpected(std::string(kInvalidDraftConversationText));
    }
    // Version 0 asks for the extras from the start, so the conversation's extra is found however
    // old its last change is.
    auto extras = sync_conversation_extras(client, 0);
    if (!extras) {
        return unexpected(std::move(extras.error()));
    }
    const auto found = std::ranges::find_if(
        *extras, [&](const JsonValue& extra) { return is_extra_of(extra, key); });
    // Without an extra of its own the conversation reads as all numbers 0 and no draft.
    static const JsonValue kNoExtra;
    // `extra` refers into `*extras` or to the static null value, so `extras` must stay alive and
    // unchanged until the body is built.
    const JsonValue& extra = found != extras->end() ? *found : kNoExtra;
    if (draft_unchanged(extra, draft)) {
        return {};
    }
    const std::string path =
        "conversations/" + key.channel_id + "/" + std::to_string(key.kind) + "/extra";
    auto reply =
        request_json_value(client, path, save_body(extra, draft), kDefaultRequestTimeoutMs);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    return {};
}

}  // namespace mirvok::core

/*
 * Turns picked messages into forward payload text, one message at a time or as a merged bundle.
 * Both paths fetch the service's copy of a message, rebuild its payload from that copy and
 * serialise the outcome. The merged path first puts the picks in seq order without repeats, then
 * makes one fetch after another, collecting senders and messages into two parallel lists. Sender
 * ids and timestamps come from the fetched copies, while message ids and display names come from
 * the picks.
 */
#include "mirvok-core/messages/forwards.hpp"

#include <algorithm>
#include <optional>

#include "mirvok-core/messages/channel_history.hpp"
#include "mirvok-core/messages/message_changes.hpp"
#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok-core/payload/outgoing.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::core {
namespace {

using payload::json_as_string;
using payload::json_as_u64;
using payload::json_member_or_null;

// The forward payload of the service's copy of `message`, with that copy.
expected<std::pair<JsonValue, JsonValue>, std::string> server_forward_payload(
    ApiClient& client, const ChatMessage& message) {
    auto copy = fetch_channel_messages(client, message);
    if (!copy) {
        return unexpected(std::move(copy.error()));
    }
    // The view handed to the payload builder points into this string, so it has to stay a named
    // local until that call returns.
    const std::optional<std::string> base = media_base_url(client);
    auto forwarded = payload::build_forward_payload(
        *copy, base ? std::optional<std::string_view>(*base) : std::nullopt);
    if (!forwarded) {
        return unexpected(std::move(forwarded.error()));
    }
    return std::pair{std::move(*copy), std::move(*forwarded)};
}

}  // namespace

void dedup_messages_by_seq(std::vector<ForwardPick>& picks) {
    // std::unique, not the ranges form, which clang 14 cannot check for this element type.
    const auto kept = std::unique(
        picks.begin(), picks.end(),
        [](const ForwardPick& a, const ForwardPick& b) { return a.first.seq == b.first.seq; });
    picks.erase(kept, picks.end());
}

expected<ForwardPayload, std::string> prepare_forward(ApiClient& client,
                                                      const ChatMessage& message) {
    auto forwarded = server_forward_payload(client, message);
    if (!forwarded) {
        return unexpected(std::move(forwarded.error()));
    }
    return payload::forward_payload_text(forwarded->second);
}

expected<ForwardPayload, std::string> build_merged_forward(ApiClient& client,
                                                           std::vector<ForwardPick> picks) {
    if (picks.empty()) {
        return unexpected(std::string(kNothingToMergeText));
    }
    // A copy, not a reference, because the sort below moves the picks around.
    const ConversationKey source = picks.front().first.conversation;
    // The limit counts the picks as given, before repeats are dropped, so 21 picks are refused
    // even when two of them are the same message.
    if (picks.size() > kMergedForwardMax || std::ranges::any_of(picks, [&](const ForwardPick& p) {
            return p.first.conversation != source;
        })) {
        return unexpected(std::string(kMergeChoiceText));
    }
    // Sorting brings equal seqs together, which the neighbour-only removal relies on: 7, 5, 7
    // becomes 5, 7, 7 and then 5, 7. Being stable, it lets the earliest pick of a repeated seq
    // survive.
    std::ranges::stable_sort(picks, {}, [](const ForwardPick& p) { return p.first.seq; });
    dedup_messages_by_seq(picks);

    JsonValue users = JsonValue::array();
    JsonValue msgs = JsonValue::array();
    std::vector<std::string> seen_senders;
    for (const auto& [message, sender_name] : picks) {
        auto forwarded = server_forward_payload(client, message);
        if (!forwarded) {
            return unexpected(std::move(forwarded.error()));
        }
        auto& [copy, payload] = *forwarded;
        std::string from_uid(json_as_string(json_member_or_null(copy, "from_uid")).value_or(""));
        // Each sender is listed once, under the name given with their lowest-seq pick. Copies
        // without a sender id share one entry whose uid is empty.
        if (std::ranges::find(seen_senders, from_uid) == seen_senders.end()) {
            seen_senders.push_back(from_uid);
            JsonValue user = JsonValue::object();
            user["uid"] = from_uid;
            user["name"] = utf8::cut(sender_name, kForwardSenderNameChars);
            users.push_back(std::move(user));
        }
        JsonValue item = JsonValue::object();
        item["message_id"] = message.id;
        item["from_uid"] = std::move(from_uid);
        item["timestamp"] = json_as_u64(json_member_or_null(copy, "timestamp")).value_or(0);
        item["payload"] = std::move(payload);
        msgs.push_back(std::move(item));
    }
    JsonValue merged = JsonValue::object();
    merged["type"] = kMergedForwardType;
    merged["channel_type"] = source.kind;
    merged["users"] = std::move(users);
    merged["msgs"] = std::move(msgs);
    return payload::forward_payload_text(merged);
}

}  // namespace mirvok::core

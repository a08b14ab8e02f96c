/*
 * Builds small JSON requests around a message and refuses replies that do not match what was
 * asked. The reaction sync is the one loop: it walks pages with a moving cursor, gathers what
 * parses and sorts the result at the end. The two bot calls share one body builder and add a
 * single member of their own. No state outlives a call, so the caller keeps the cursor between
 * syncs.
 */
#include "mirvok-core/messages/reactions_bots.hpp"

#include <algorithm>

#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok-core/payload/message_id.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::core {
namespace {

using payload::json_as_string;
using payload::json_as_u64;
using payload::json_member_or_null;

// 1 to 64 bytes of well-formed UTF-8 without control characters (C0, DEL or C1).
bool acceptable_emoji(std::string_view emoji) {
    // The limit counts bytes, not characters: an emoji joined from several scalars spends up to 4
    // bytes on each.
    if (emoji.empty() || emoji.size() > payload::kMaxEmojiBytes) {
        return false;
    }
    // The loop has no step of its own: `decode` moves `pos` past the scalar it read, and a
    // malformed sequence ends the check.
    for (std::size_t pos = 0; pos < emoji.size();) {
        const auto scalar = utf8::decode(emoji, pos);
        if (!scalar || *scalar < 32 || (*scalar >= 127 && *scalar <= 159)) {
            return false;
        }
    }
    return true;
}

// Names the message for the two bot calls; each caller adds its own member before sending.
JsonValue message_body(const ConversationKey& key, std::string_view message_id,
                       std::uint64_t message_seq) {
    JsonValue body = JsonValue::object();
    body["channel_id"] = key.channel_id;
    body["channel_type"] = key.kind;
    body["message_id"] = message_id;
    body["message_seq"] = message_seq;
    return body;
}

}  // namespace

expected<void, std::string> toggle_reaction(ApiClient& client, const ChatMessage& message,
                                            std::string_view emoji) {
    const std::uint8_t kind = message.conversation.kind;
    // The id must be positive and the seq nonzero, so a message without a server id or seq is
    // refused here and not by the service.
    if ((kind != kPersonConversation && kind != kGroupConversation) ||
        !payload::positive_message_id(message.id) || message.seq == 0 || !acceptable_emoji(emoji)) {
        return unexpected(std::string(kReactionRefusedText));
    }
    JsonValue body = JsonValue::object();
    body["channel_id"] = message.conversation.channel_id;
    body["channel_type"] = kind;
    body["message_id"] = message.id;
    body["emoji"] = emoji;
    if (auto reply = client.post_json("reactions", body); !reply) {
        return unexpected(std::move(reply.error()));
    }
    return {};
}

expected<ReactionSync, std::string> sync_reactions(ApiClient& client, const ConversationKey& key,
                                                   std::uint64_t cursor) {
    // Starting from the caller's cursor means a sync that finds nothing returns that cursor
    // unchanged.
    ReactionSync result{cursor, {}};
    for (std::uint32_t pages = 1;; ++pages) {
        JsonValue body = JsonValue::object();
        body["channel_id"] = key.channel_id;
        body["channel_type"] = key.kind;
        body["seq"] = result.cursor;
        body["limit"] = kReactionPageLimit;
        auto reply = client.post_json("reaction/sync", body);
        if (!reply) {
            // A failure on a later page also discards the pages already read. The caller still
            // holds its old cursor, so the next sync covers them again.
            return unexpected(std::move(reply.error()));
        }
        if (!reply->is_array()) {
            return unexpected(std::string(kReactionFormatText));
        }
        // The highest seq is gathered apart from `result.cursor`, which must stay still while the
        // page is parsed: items are judged against the cursor the page was requested with, so
        // their order within the page does not matter.
        std::uint64_t page_max = result.cursor;
        for (const JsonValue& item : *reply) {
            if (auto reaction = payload::parse_channel_reaction(result.cursor, key, item)) {
                page_max = std::max(page_max, reaction->seq);
                result.reactions.push_back(std::move(*reaction));
            }
        }
        const bool advanced = page_max > result.cursor;
        result.cursor = std::max(result.cursor, page_max);
        // With cursor 40, a page of 100 items reaching seq 140 moves the cursor to 140 and asks
        // again; a page of 99 is the last. A page without a higher seq must also stop the loop,
        // since the next request would be identical. The size counts raw items, including those
        // that did not parse.
        if (!advanced || reply->size() < kReactionPageLimit || pages >= kReactionPagesPerSync) {
            break;
        }
    }
    // Sorting comes last because order is only settled once the pages are joined; the stable sort
    // leaves equal seqs as they arrived.
    std::ranges::stable_sort(result.reactions, {}, &payload::MessageReaction::seq);
    return result;
}

expected<TableRows, std::string> fetch_bot_table_page(ApiClient& client, const ConversationKey& key,
                                                      std::string_view message_id,
                                                      std::uint64_t message_seq,
                                                      std::uint64_t page) {
    JsonValue body = message_body(key, message_id, message_seq);
    body["page"] = page;
    auto reply = client.post_json("bots/table/page", body);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    // The echoed number must equal the requested one. A missing or non-integer "page" reads as no
    // value and fails too, even when page 0 was asked for.
    if (json_as_u64(json_member_or_null(*reply, "page")) != page) {
        return unexpected(std::string(kTablePageMismatchText));
    }
    auto rows = payload::json_array_bounded(*reply, "rows", kBotTableMaxRows);
    if (!rows) {
        return unexpected(std::string(kTablePageInvalidText));
    }
    return std::move(*rows);
}

expected<std::string, std::string> press_bot_button(ApiClient& client, const ConversationKey& key,
                                                    std::string_view message_id,
                                                    std::uint64_t message_seq,
                                                    std::string_view button_id) {
    JsonValue body = message_body(key, message_id, message_seq);
    body["button_id"] = button_id;
    auto reply = client.post_json("bots/callback", body);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    const auto callback_id = json_as_string(json_member_or_null(*reply, "callback_id"));
    // The id is the only proof that the press was accepted, so an empty one counts as none.
    if (!callback_id || callback_id->empty()) {
        return unexpected(std::string(kNoBotCallbackText));
    }
    return std::string(*callback_id);
}

}  // namespace mirvok::core

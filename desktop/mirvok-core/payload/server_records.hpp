// Readers of the small records the service sends beside message payloads: reactions, reaction
// sync items, unread snapshots, cleared-history marks, pinned messages, search hits, and the
// fields of the saved sign-in record.
//
// Every reader checks strictly and yields nothing for a record that breaks a rule, so that the
// caller skips it; only `credential_string_field` reports an error. An unsigned integer is a JSON
// number that is a non-negative integer: fractions, negative numbers and numeric strings never
// count. Texts are taken unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mirvok/chat_message.hpp"
#include "mirvok/json_text.hpp"
#include "mirvok/unread_snapshot.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::payload {

inline constexpr std::size_t kMaxEmojiBytes = 64;
inline constexpr std::string_view kInvalidCredentialText = "保存的登录凭据格式无效";

struct MessageReaction {
    std::string message_id;
    std::string uid;
    std::string emoji;  // empty only for a removal
    std::uint64_t seq = 0;
    bool is_deleted = false;
    bool operator==(const MessageReaction&) const = default;
};

struct PinnedMessage {
    std::uint64_t version = 0;
    std::string message_id;
    std::string text;
    std::uint64_t message_seq = 0;
    bool operator==(const PinnedMessage&) const = default;
};

// A pinned message as the service client reports it: a `PinnedMessage` without its version.
struct PinnedMessageRef {
    std::string message_id;
    std::string text;
    std::uint64_t message_seq = 0;
    bool operator==(const PinnedMessageRef&) const = default;
};

struct MessageSearchHit {
    ConversationKey conversation;
    std::string message_id;
    std::string title;   // the conversation's display title
    std::string sender;  // the sender's user id
    std::string text;    // the preview, without highlight marks
    std::uint64_t message_seq = 0;
    bool operator==(const MessageSearchHit&) const = default;
};

// A reaction object of the message `message_id`.
std::optional<MessageReaction> parse_reaction_record(const JsonValue& record,
                                                     std::string_view message_id);

// One item of the reaction sync answer for `conversation`, newer than `cursor`.
std::optional<MessageReaction> parse_channel_reaction(std::uint64_t cursor,
                                                      const ConversationKey& conversation,
                                                      const JsonValue& item);

// "unread", "last_message_seq", "read_to_message_seq": both sequences below 2^32 and the count
// equal to their difference (0 when read_to is the larger).
std::optional<UnreadSnapshot> unread_snapshot_from_json(const JsonValue& object);

// "cleared_through_message_seq" from 1 to 4294967295.
std::optional<std::uint64_t> json_cleared_through_seq(const JsonValue& object);

// The pinned message of `entry`, found by its sequence among `messages` and shown as that
// record's display text; none when the entry, or the record, is deleted or recalled or missing.
// The version is the pin entry's own (0 when it has none), which orders a pin list.
std::optional<PinnedMessage> pinned_message_from_json(std::span<const JsonValue> messages,
                                                      const JsonValue& entry);

// A hit of the global message search, restricted to `filter` when one is given.
std::optional<MessageSearchHit> search_hit_from_json(const std::optional<ConversationKey>& filter,
                                                     const JsonValue& hit);

// The preview of "payload" when it is an object, else the "payload_json" text, else empty.
std::string search_hit_preview(const JsonValue& hit);

// The non-empty string at `key` of the saved sign-in record.
expected<std::string, std::string> credential_string_field(const JsonValue& record,
                                                           std::string_view key);

}  // namespace mirvok::core::payload

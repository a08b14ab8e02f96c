// The records about single messages: read counts, edits and recalls, reminders, optimistic
// local messages, a chosen file's digest, mentions and merged-forward selections.
// Fields keep the order of the service's records.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "mirvok/chat_message.hpp"

namespace mirvok::core {

// How many others have read a message.
struct ReadCount {
    std::string message_id;
    std::uint64_t count = 0;
    bool operator==(const ReadCount&) const = default;
};

// An edit (with its new text) or a recall (without) of a delivered message.
struct MessageExtraChange {
    std::string message_id;
    std::optional<std::string> new_text;
    bool operator==(const MessageExtraChange&) const = default;
};

struct ServerReminder {
    ConversationKey conversation;
    std::string text;
    std::int64_t id = 0;
    std::uint64_t message_seq = 0;
    bool is_locate = false;
    bool type_one = false;
    bool operator==(const ServerReminder&) const = default;
};

// An optimistic local message awaiting the service; for an edit, `base_text` is the text it
// replaces.
struct PendingMessage {
    ChatMessage message;
    std::string base_text;
    bool operator==(const PendingMessage&) const = default;
};

// The SHA-256 of a chosen file's content, taken when the user chose it.
using ContentDigest = std::array<std::uint8_t, 32>;

// Whom a message mentions.
struct MentionAll {
    bool operator==(const MentionAll&) const = default;
};
struct MentionUsers {
    std::vector<std::string> uids;
    bool operator==(const MentionUsers&) const = default;
};
struct MentionNamedUsers {
    std::vector<std::string> uids;
    std::vector<std::string> names;
    bool operator==(const MentionNamedUsers&) const = default;
};
using MentionTarget = std::variant<MentionAll, MentionUsers, MentionNamedUsers>;

// A message chosen for a merged forward, with its sender's display name.
struct ForwardSelection {
    ChatMessage message;
    std::string sender_name;
    bool operator==(const ForwardSelection&) const = default;
};

}  // namespace mirvok::core

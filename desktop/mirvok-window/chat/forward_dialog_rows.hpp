// What the forward dialog shows before any widget: its source (one message's copy, the messages of
// a merged forward, or a shared contact card's key and name), the summary of that source, and the
// destination rows. Rows are the conversation list in its order, then the directory, kinds 1 and
// 2 only, each key once (the first occurrence wins, so a conversation's name beats a contact's);
// a row's id is "forward-to-{kind}-{channel}". Pure; UI thread.
#pragma once

#include <QString>

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mirvok-core/records/conversations.hpp"
#include "mirvok-core/records/directory.hpp"
#include "mirvok-core/records/messages.hpp"

namespace mirvok::window {

struct SharedContactCard {
    ConversationKey person;
    std::string name;
    bool operator==(const SharedContactCard&) const = default;
};

using ForwardSource =
    std::variant<ChatMessage, std::vector<core::ForwardSelection>, SharedContactCard>;

inline constexpr std::size_t kForwardSummaryChars = 120;

// The text up to the first line feed (a carriage return before it dropped), its first 120
// characters, no ellipsis.
std::string first_line_summary(std::string_view text);
// The message's first line, "合并转发 {n} 条消息", or the card's name.
std::string forward_summary(const ForwardSource& source);

inline bool shares_contact_card(const ForwardSource& source) {
    return std::holds_alternative<SharedContactCard>(source);
}

struct ForwardRecipient {
    ConversationKey key;
    std::string name;
    bool operator==(const ForwardRecipient&) const = default;
};

std::vector<ForwardRecipient> collect_forward_recipient_rows(
    std::span<const core::ConversationSummary> conversations,
    std::span<const core::DirectoryEntry> contacts);

QString forward_row_id(const ConversationKey& key);

}  // namespace mirvok::window

// A conversation's pinned messages on the service: reading the list, and pinning or unpinning
// one message. The pin request toggles, so it is sent only when the message's current state
// differs from the wanted one, and the list is read again after it.
//
// Request and reply errors pass through unchanged; nothing is retried. Everything runs on the
// thread that owns the `ApiClient`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/payload/server_records.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kPinnedFormatText = "置顶消息响应格式错误";
inline constexpr std::string_view kCannotPinText = "此消息不能置顶";

// Newest pin first (by version, then by seq, both descending); deleted, recalled or unknown
// messages are left out.
expected<std::vector<payload::PinnedMessageRef>, std::string> sync_pinned_messages(
    ApiClient& client, const ConversationKey& key);

// The conversation's pin list after pinning (`pin`) or unpinning the message.
expected<std::vector<payload::PinnedMessageRef>, std::string> pin_message(
    ApiClient& client, const ChatMessage& message, bool pin);

}  // namespace mirvok::core

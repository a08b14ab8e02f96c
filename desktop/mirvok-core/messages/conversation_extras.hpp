// The service's per-conversation extras of the user: the reading position (`browse_to`,
// `keep_message_seq`, `keep_offset_y`) and the unsent composer text. The pull returns the extras
// newer than a version; a save writes one conversation's draft and carries over the reading
// position the server holds, read immediately before. Nothing guards against another device
// writing in between: the last writer wins. Runs on the thread that owns the `ApiClient`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/records/conversations.hpp"
#include "mirvok/chat_message.hpp"
#include "mirvok/json_text.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kInvalidDraftConversationText = "无效的草稿会话";
inline constexpr std::string_view kDraftsFormatText = "会话草稿响应格式无效";

struct ConversationExtraVersion {
    std::uint64_t version = 0;  // never below the version asked with
    std::vector<ConversationDraft> drafts;
    bool operator==(const ConversationExtraVersion&) const = default;
};

// The extras of the reply, which must be a JSON array.
expected<std::vector<JsonValue>, std::string> sync_conversation_extras(ApiClient& client,
                                                                       std::uint64_t version);

// The highest version and the drafts the extras hold; extras of the wrong shape give no draft.
expected<ConversationExtraVersion, std::string> latest_conversation_extra_version(
    ApiClient& client, std::uint64_t version);

// A non-empty `channel_id` text, a `channel_type` integer from 0 to 255 and a `draft` text.
std::optional<ConversationDraft> parse_conversation_draft(const JsonValue& extra);

// Writes the draft only when it differs from the server's (no draft there equals an empty one).
// The key must be a person or group with an id of ASCII letters, digits, "_" and "-".
expected<void, std::string> save_conversation_extra(ApiClient& client, const ConversationKey& key,
                                                    std::string_view draft);

}  // namespace mirvok::core

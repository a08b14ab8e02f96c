// The local message search, answered by the account's store only.
//
// Refused before the history import finished. Before it searches it makes sure no pending entry
// of the searched conversations is missing from the store: it flushes the given conversation, or
// the first four pending ones of the account, and refuses while entries remain. A page holds 20
// hits, newest first; the store is asked for 21 rows so the has-more flag costs no count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/cache/database.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"
#include "tazu_client.h"

namespace mirvok::core {

struct MessageSearchHit {
    ConversationKey conversation;
    std::string id;
    std::string title;  // from the cached list, else the conversation id
    std::string sender;
    std::string text;
    std::uint64_t seq = 0;
    bool operator==(const MessageSearchHit&) const = default;
};

struct MessageSearchResult {
    std::vector<MessageSearchHit> hits;
    bool has_more = false;
};

}  // namespace mirvok::core

namespace mirvok::core::sdk_migration {

inline constexpr std::size_t kSearchPageSize = 20;
inline constexpr std::size_t kSearchKeywordMax = 200;
inline constexpr std::size_t kSearchFlushConversations = 4;

// `page` counts from 1.
expected<MessageSearchResult, std::string> search_local_messages(
    cache::CacheDb& cache, const std::optional<ConversationKey>& conversation,
    std::string_view keyword, std::uint32_t page);

// What the row callback collects: the hits as messages, or the first failure.
struct SearchRows {
    std::vector<ChatMessage> messages;
    std::optional<std::string> failure;
};
// The row callback of `tazu_store_search_text`; `user_data` is a `SearchRows`.
void collect_search_row(const tazu_message* row, void* user_data) noexcept;

}  // namespace mirvok::core::sdk_migration

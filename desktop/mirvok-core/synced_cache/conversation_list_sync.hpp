// Rebuilding the cached conversation list from the server's conversation sync.
//
// `replace_conversation_list` runs one "BEGIN IMMEDIATE" transaction: disbanded groups leave the
// server's list; the cache's unread count wins where its unread snapshot is at least as recent
// as the server's last sequence, and its preview where the preview message is a stored message
// beyond it; a preview message that is hidden here is replaced by the newest visible one, and an
// edited or recalled one shows its new text; conversations only the cache has are appended; the
// list is sorted by last activity (stable, rows without a time last) and written back with
// positions 0, 1, 2...; the batch's new messages are stored (stored ones are left as they are).
// A failure rolls the cache back, but the caller's list may already hold part of the merge.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/records/conversations.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::cache {

// The message a conversation's preview shows; the empty id and 0 for none.
struct PreviewMessage {
    std::string id;
    std::uint64_t seq = 0;
    bool operator==(const PreviewMessage&) const = default;
};
using PreviewMessageTable = std::unordered_map<ConversationKey, PreviewMessage>;
// The last message sequence the server reported (1 to 2^32 - 1).
using LastSequenceTable = std::unordered_map<ConversationKey, std::uint32_t>;

// Gives the batch after the local overlay, without messages of disbanded groups; `list` holds
// the merged list in its final order.
expected<std::vector<ChatMessage>, Error> replace_conversation_list(
    CacheDb& cache, std::vector<ConversationSummary>& list, std::vector<ChatMessage> batch,
    PreviewMessageTable previews, const LastSequenceTable& last_sequences);

// Inside the caller's transaction: the account's rows become the list, in its order. A key
// without a table entry gets no preview message id (NULL).
expected<void, Error> rewrite_conversations(CacheDb& cache,
                                            std::span<const ConversationSummary> list,
                                            const PreviewMessageTable& previews);

}  // namespace mirvok::core::cache

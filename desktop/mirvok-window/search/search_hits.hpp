// The hit list of the message search: which delivered hits show (the closed conversations, the
// hidden messages, a history clear and the text changes seen while the search ran), the snippet a
// row shows, and the in-place removals that keep the list true to later edits, recalls,
// deletions, clears and left groups. A hit without a sequence (0) is never taken for cleared.
// Removals keep the order of the other hits. Pure functions on the UI thread's data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mirvok-core/payload/server_records.hpp"
#include "mirvok-session/session_model.hpp"

namespace mirvok::window {

using SearchHit = core::payload::MessageSearchHit;
// Per conversation, per message id: its current text, none once it is gone.
using SearchTextChanges =
    std::unordered_map<ConversationKey,
                       std::unordered_map<std::string, std::optional<std::string>>>;

struct SearchFilterContext {
    const session::SessionModel& session;
    const SearchTextChanges& changes;
    std::string_view term;
    // Set for the local cache: an edited text must still hold the term.
    bool check_term = false;
};

// Whether `text` holds `term`, only ASCII A-Z folded.
bool contains_ascii_folded(std::string_view text, std::string_view term);

// False when the message is gone, or when `check_term` is set and the new text lacks the term;
// otherwise the hit takes the new text.
bool apply_text_change(SearchHit& hit, const std::optional<std::string>& new_text,
                       std::string_view term, bool check_term);

// The next candidate from `next` on that passes, as a copy with its current text; `next` moves
// past it. None at the end.
std::optional<SearchHit> next_visible_search_hit(std::span<const SearchHit> candidates,
                                                 std::size_t& next,
                                                 const SearchFilterContext& context);
std::vector<SearchHit> collect_search_hits(std::span<const SearchHit> candidates,
                                           const SearchFilterContext& context);

// The hits of local search answers: each message's title from the conversation rows, else its
// channel id.
std::vector<SearchHit> hits_from_messages(std::vector<ChatMessage> messages,
                                          std::span<const core::ConversationSummary> rows);

// One message changed (none: recalled or deleted).
void drop_stale_search_hits(std::vector<SearchHit>& hits, const ConversationKey& conversation,
                            std::string_view message_id, const std::optional<std::string>& new_text,
                            std::string_view term, bool check_term);
// The conversation's hits with a sequence from 1 to `bound`.
void drop_search_hits_up_to_seq(std::vector<SearchHit>& hits, const ConversationKey& conversation,
                                std::uint64_t bound);
void drop_conversation_search_hits(std::vector<SearchHit>& hits,
                                   const ConversationKey& conversation);

// The row's snippet: the text up to its first line break, without a "\r" before it.
std::string_view search_hit_snippet(std::string_view text);

}  // namespace mirvok::window

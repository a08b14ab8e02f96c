/*
 * Puts search hits through two stages. Candidates of an answer are walked once by index, tested
 * against the session, then against the recorded text changes, and copied out. Hits already shown
 * are trimmed in place through one shared erase helper. Both stages judge an edited hit by the
 * same text rule, so with the same term and check an edit counts alike before and after the
 * answer.
 */
#include "mirvok-window/search/search_hits.hpp"

#include <algorithm>

#include "mirvok-core/payload/collection_steps.hpp"

namespace mirvok::window {

namespace {

// Bytes outside A to Z come back unchanged, so the bytes of a multi-byte UTF-8 character compare
// exactly.
char fold_search_char(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool cleared_for_search(const session::SessionModel& session, const ConversationKey& conversation,
                        std::uint64_t seq) {
    // The cursor is inclusive: with it at 40, sequence 40 counts as cleared and 41 does not.
    const auto cursor = session.clear_cursors.find(conversation);
    return seq >= 1 && cursor != session.clear_cursors.end() && cursor->second >= seq;
}

template <class Test>
void drop_search_hits_where(std::vector<SearchHit>& hits, Test&& test) {
    hits.erase(std::remove_if(hits.begin(), hits.end(), test), hits.end());
}

}  // namespace

bool contains_ascii_folded(std::string_view text, std::string_view term) {
    const auto found =
        std::search(text.begin(), text.end(), term.begin(), term.end(),
                    [](char a, char b) { return fold_search_char(a) == fold_search_char(b); });
    // std::search finds an empty term at the start, which in an empty text is also the end; the
    // first test makes that case a match too.
    return term.empty() || found != text.end();
}

bool apply_text_change(SearchHit& hit, const std::optional<std::string>& new_text,
                       std::string_view term, bool check_term) {
    // The missing text is tested first because the term check reads it. A false result leaves the
    // hit's text as it was.
    if (!new_text || (check_term && !contains_ascii_folded(*new_text, term))) {
        return false;
    }
    hit.text = *new_text;
    return true;
}

std::optional<SearchHit> next_visible_search_hit(std::span<const SearchHit> candidates,
                                                 std::size_t& next,
                                                 const SearchFilterContext& context) {
    const session::SessionModel& session = context.session;
    while (next < candidates.size()) {
        // The index moves before the tests, so a rejected candidate is passed for good and the
        // next call starts after the one returned.
        const SearchHit& candidate = candidates[next++];
        if (session.disbanded_groups.contains(candidate.conversation) ||
            session.is_message_hidden(candidate.conversation, candidate.message_id) ||
            cleared_for_search(session, candidate.conversation, candidate.message_seq)) {
            continue;
        }
        SearchHit copy = candidate;
        if (const auto changes = context.changes.find(candidate.conversation);
            changes != context.changes.end()) {
            // Three cases: no entry keeps the delivered text, an entry with text goes through the
            // term check, an entry without text drops the hit.
            if (const auto change = changes->second.find(candidate.message_id);
                change != changes->second.end() &&
                !apply_text_change(copy, change->second, context.term, context.check_term)) {
                continue;
            }
        }
        return copy;
    }
    return std::nullopt;
}

std::vector<SearchHit> collect_search_hits(std::span<const SearchHit> candidates,
                                           const SearchFilterContext& context) {
    std::vector<SearchHit> hits;
    std::size_t next = 0;
    while (auto hit = next_visible_search_hit(candidates, next, context)) {
        hits.push_back(std::move(*hit));
    }
    return hits;
}

std::vector<SearchHit> hits_from_messages(std::vector<ChatMessage> messages,
                                          std::span<const core::ConversationSummary> rows) {
    core::payload::ConversationTitleMap titles;
    for (const core::ConversationSummary& row : rows) {
        // When two rows share a key, the later row's title wins.
        titles.insert_or_assign(row.key, row.title);
    }
    return core::payload::take_search_hits(messages, messages.size(), titles);
}

void drop_stale_search_hits(std::vector<SearchHit>& hits, const ConversationKey& conversation,
                            std::string_view message_id, const std::optional<std::string>& new_text,
                            std::string_view term, bool check_term) {
    drop_search_hits_where(hits, [&](SearchHit& hit) {
        return hit.conversation == conversation && hit.message_id == message_id &&
               !apply_text_change(hit, new_text, term, check_term);
    });
}

void drop_search_hits_up_to_seq(std::vector<SearchHit>& hits, const ConversationKey& conversation,
                                std::uint64_t bound) {
    drop_search_hits_where(hits, [&](const SearchHit& hit) {
        // With a bound of 40, sequences 1 and 40 go while 0 and 41 stay; a bound of 0 removes
        // nothing.
        return hit.conversation == conversation && hit.message_seq >= 1 && hit.message_seq <= bound;
    });
}

void drop_conversation_search_hits(std::vector<SearchHit>& hits,
                                   const ConversationKey& conversation) {
    drop_search_hits_where(hits,
                           [&](const SearchHit& hit) { return hit.conversation == conversation; });
}

std::string_view search_hit_snippet(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    // A shorter line means a line break was found: "ab\r\ncd" gives "ab", while "ab\r" alone stays
    // whole. The result points into `text`, which has to outlive it.
    if (line.size() < text.size() && !line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

}  // namespace mirvok::window

// The cached messages of `message_v1`: the one write path, the row reader, history pages of 30
// and the hidden-message tests.
//
// A message read from the cache is always confirmed: no outbox id, both send marks false. Texts,
// attachments, invitations, details and keyboards are stored protected; a detail or keyboard
// that no longer decodes reads as absent, every other unreadable column fails the whole row and
// with it the whole load. A message is hidden when its conversation's clear cursor covers its
// sequence (above 0) or its id is recorded as locally deleted; pages never show hidden messages.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/cache/database.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::cache {

inline constexpr std::size_t kHistoryPageSize = 30;

// The eleven message columns every reader selects, in `message_from_row`'s order.
inline constexpr std::string_view kMessageColumns =
    "id,seq,sender,body,attachment,group_invite,content_type,detail,sent_at,edited,bot_keyboard";

// The history-page tail, from "FROM" to "LIMIT 30": the visible messages of the conversation
// ?1..?4 with a sequence at most ?5, newest first (seq, then numeric id, then id text). ?5 is an
// inclusive bound so that the history index bounds the scan; `history_page_bound` makes it.
extern const std::string_view kHistoryPageTail;
// The bound for "messages below before_seq", before_seq 0 meaning no bound.
std::int64_t history_page_bound(std::uint64_t before_seq);

// A history page's rows read by seq alone: "SELECT " + `columns` + the tail's filter, by seq
// descending, one row past the page, which the history index gives without a sort. `columns`
// must select seq second.
std::string untied_history_page_query(std::string_view columns);
// Hands the rows of `query` (made by `untied_history_page_query`, bound with the tail's ?1..?5)
// to `row` while they are the page's: when no two of them, nor the last and the row after it,
// share a seq, the order's tie-breaks move no row, and the page is these rows in this order.
// False when they might (a shared seq, or a seq that does not read as an integer), when `row`
// refuses one and when anything failed; the caller then reads the sorted page, which reports
// a failure as it would have.
bool read_untied_history_page(Connection& db, const std::string& query,
                              std::span<const Value> values,
                              const std::function<bool(const Row&)>& row);

// Sequences above the signed range are stored as its maximum.
std::int64_t clamp_to_i64(std::uint64_t value);

// Writes in list order inside the caller's transaction; skips messages without id or sequence,
// failed sends and outbox copies. Messages at or below the clear cursor, and deleted ids, write
// nothing. Without `replace_existing` existing rows stay as they are.
expected<void, Error> upsert_message(Connection& db, const CacheDb& cache,
                                     std::span<const ChatMessage> messages, bool replace_existing);
// The same, giving the number of rows the call wrote: inserted, or replaced with
// `replace_existing` (the triggers' own writes do not count).
expected<std::int64_t, Error> upsert_message_rows(Connection& db, const CacheDb& cache,
                                                  std::span<const ChatMessage> messages,
                                                  bool replace_existing);
// One transaction, replacing existing rows: the batch is stored whole or not at all.
expected<void, Error> store_messages(CacheDb& cache, std::span<const ChatMessage> messages);

expected<std::optional<ChatMessage>, Error> load_message(CacheDb& cache,
                                                         const ConversationKey& conversation,
                                                         std::string_view id);
expected<std::vector<ChatMessage>, Error> load_history_page(CacheDb& cache,
                                                            const ConversationKey& conversation,
                                                            std::uint64_t before_seq);
expected<ChatMessage, Error> message_from_row(const ConversationKey& conversation, const Row& row);
// The same into a default-constructed message (a page builds its messages in place); on failure
// the message is unspecified.
expected<void, Error> read_message_row_into(const ConversationKey& conversation, const Row& row,
                                            ChatMessage& message);

// Folds locally edited or revoked stored copies into the messages.
expected<void, Error> merge_stored_edits(Connection& db, const CacheDb& cache,
                                         std::span<ChatMessage> messages);

expected<std::optional<std::string>, Error> current_preview_message_id(
    Connection& db, const CacheDb& cache, const ConversationKey& conversation);
// Points the preview at the newest visible message; gives the rows changed (0 or 1).
expected<std::int64_t, Error> refresh_conversation_preview(Connection& db, const CacheDb& cache,
                                                           const ConversationKey& conversation,
                                                           bool reset_unread);

expected<bool, Error> is_cleared_through(CacheDb& cache, const ConversationKey& conversation,
                                         std::uint64_t seq);
expected<bool, Error> is_message_deleted(CacheDb& cache, const ConversationKey& conversation,
                                         std::string_view id);
expected<bool, Error> is_message_hidden(CacheDb& cache, const ChatMessage& message);

}  // namespace mirvok::core::cache

// History pages served from the two local databases, server pages and message changes written
// back into them, and the extras of a page (reactions and read counts) carried to the window.
//
// - A local page is read inside "BEGIN IMMEDIATE" on the caller's connection, which keeps the
//   writers of other connections out until the page's event was posted; the page's guard rolls
//   it back when dropped. The account store answers first; the page loaders that move unsynced
//   cache rows into the store run outside the transaction; the cache's own page comes last.
// - Local pages never fail loudly: false hands the request on to the next source.
// - An older page is the unbroken run that starts exactly at before_seq - 1, posted ascending.
// - A located page is the target and at most five messages on each side, its extras first.
// - Extras: read counts come from the store only for pages with own messages and without
//   counts of their own; reactions are read only when a confirmed message is not recalled.
// - Writes report through `report_cache_error` or `OperationFailed` and go on; only the
//   reaction sync answers a failure text (of its request).
// - The page jobs read the account store, for the page itself and for its extras, through the
//   caller's `KeptAccountStore`: the history thread keeps one for its life, a job of another
//   thread one for the job.
// Posts never wait; an event the queue refuses is dropped.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/cache/error.hpp"
#include "mirvok-core/cache/kept_account_store.hpp"
#include "mirvok-core/cache/transaction.hpp"
#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/http/read_report_queue.hpp"
#include "mirvok-core/payload/server_records.hpp"
#include "mirvok-core/records/messages.hpp"
#include "mirvok-core/threads/queues.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kInvalidMessageSeqText = "消息序号无效";
inline constexpr std::string_view kLocatedMessageGoneText = "原消息已从本地缓存移除";
inline constexpr std::string_view kLocalCacheUnreadablePrefix = "暂时无法读取本地缓存：";
// The largest seq a located page can be asked around: seq + 6 must not wrap.
inline constexpr std::uint64_t kLargestLocatableSeq = 18446744073709551609ull;
inline constexpr std::uint64_t kLocatedNeighbours = 5;

// Up to 30 messages, newest first; read counts only on pages read from the account store.
// `reading` holds the page's transaction until the caller drops it.
struct LocalHistoryPage {
    std::vector<ChatMessage> messages;
    std::optional<std::vector<ReadCount>> read_counts;
    cache::Transaction reading;
};

// before_seq 0 asks for the newest page.
expected<LocalHistoryPage, cache::Error> read_local_history_page(cache::CacheDb& cache,
                                                                 KeptAccountStore& store,
                                                                 const ConversationKey& key,
                                                                 std::uint64_t before_seq);

bool load_cached_history(cache::CacheDb& cache, KeptAccountStore& store, const ConversationKey& key,
                         EventSender& events);
bool load_older_cached_history(cache::CacheDb& cache, KeptAccountStore& store,
                               const ConversationKey& key, std::uint64_t before_seq,
                               EventSender& events);
void locate_cached_message(cache::CacheDb& cache, KeptAccountStore& store,
                           const ConversationKey& key, std::uint64_t seq, EventSender& events);
std::optional<std::vector<ChatMessage>> load_cached_page_around(cache::CacheDb& cache,
                                                                const ConversationKey& key,
                                                                std::uint64_t seq);

void load_page_extras(cache::CacheDb& cache, KeptAccountStore& store, const ConversationKey& key,
                      std::span<const ChatMessage> messages,
                      std::optional<std::vector<ReadCount>> read_counts, EventSender& events);
// The counts of the page's messages, in their order.
std::vector<ReadCount> retain_page_read_counts(std::vector<ReadCount> read_counts,
                                               std::span<const ChatMessage> messages);

expected<void, cache::Error> store_history_page(cache::CacheDb& cache,
                                                std::span<const ChatMessage> messages);
expected<void, cache::Error> push_messages_to_sdk(cache::CacheDb& cache,
                                                  std::span<const ChatMessage> messages);

// Posts the extras whatever their merge gave.
void merge_page_extras(cache::CacheDb* cache, const ConversationKey& key,
                       std::vector<payload::MessageReaction> reactions,
                       std::vector<ReadCount> read_counts, EventSender& events);
// True when merged or when there was nothing to merge.
bool merge_read_counts(cache::CacheDb* cache, const ConversationKey& key,
                       std::span<const ReadCount> read_counts, EventSender& events);

void apply_history_clear(cache::CacheDb* cache, EventSender& events, const ConversationKey& key,
                         std::optional<std::uint64_t> cleared_through);
EventPtr delete_messages_locally(cache::CacheDb* cache, ApiClient* api, EventSender& events,
                                 const ConversationKey& key, std::vector<std::string> message_ids);
EventPtr store_message_change(cache::CacheDb* cache, EventSender& events, ChatMessage message);

// Per conversation, the seq noted for each message whose own reaction was toggled.
using PendingReactionToggles =
    std::map<ConversationKey, std::map<std::string, std::uint64_t>, ConversationKeyOrder>;

// A toggle is settled by an own reaction of a higher seq; `ReactionsSynced` goes out before the
// `ReactionsChanged` of each settled message.
expected<void, std::string> sync_reactions_job(ApiClient& api, cache::CacheDb* cache,
                                               const ConversationKey& key,
                                               std::uint64_t request_cursor,
                                               PendingReactionToggles& pending_toggles,
                                               EventSender& events);

}  // namespace mirvok::core

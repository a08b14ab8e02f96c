/*
 * Serves message history from the local databases and writes back the changes, read counts and
 * reactions that belong to it. A page comes from the imported account store when that can stand
 * for the cache, otherwise from the cache itself, and carries the read transaction it was read in.
 * The loaders post the page as an event, pass its messages on to look up read counts and
 * reactions, and roll the transaction back. The remaining functions apply clears, deletions, edits
 * and synced reactions. They post a local database failure as an event and mostly carry on, so the
 * caller still gets its update.
 */
#include "mirvok-core/worker/jobs/history_jobs.hpp"

#include <algorithm>
#include <utility>

#include "mirvok-core/cache/account_store.hpp"
#include "mirvok-core/cache/messages.hpp"
#include "mirvok-core/messages/reactions_bots.hpp"
#include "mirvok-core/messages/read_reports.hpp"
#include "mirvok-core/sdk_migration/history_pages.hpp"
#include "mirvok-core/sdk_migration/push_messages.hpp"
#include "mirvok-core/synced_cache/conversations.hpp"
#include "mirvok-core/synced_cache/message_changes.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {
namespace {

// Negative counts become 0; cast directly, -1 would turn into 18446744073709551615.
std::vector<ReadCount> read_counts_from(
    std::span<const std::pair<std::string, std::int64_t>> pairs) {
    std::vector<ReadCount> counts;
    counts.reserve(pairs.size());
    for (const auto& [id, count] : pairs) {
        counts.push_back(ReadCount{id, count < 0 ? 0 : static_cast<std::uint64_t>(count)});
    }
    return counts;
}

// Whether the caller has found the import marker already.
enum class Marker : bool { untested, found };

// The store's page when it may stand for the cache; the store's own failures count as not served.
std::optional<LocalHistoryPage> page_from_store(cache::CacheDb& cache, KeptAccountStore& store,
                                                const ConversationKey& key,
                                                std::uint64_t before_seq,
                                                cache::Transaction& reading,
                                                Marker marker = Marker::untested) {
    // A marker already found by the caller spares a second test; otherwise the chosen loader does
    // it.
    auto served =
        marker == Marker::found
            ? sdk_migration::load_history_page_from_imported_sdk(cache, store, key, before_seq)
            : sdk_migration::load_history_page_from_sdk(cache, store, key, before_seq);
    // Two layers are tested: the load may fail, or succeed and decline to serve. Either way
    // `reading` has not been moved from, so the caller still owns an open transaction and can read
    // the cache in it.
    if (!served || !*served) {
        return std::nullopt;
    }
    // The counts are set here even when the list is empty, which tells load_page_extras that the
    // store has already answered for them.
    return LocalHistoryPage{std::move((*served)->messages),
                            read_counts_from((*served)->read_counts), std::move(reading)};
}

// The cache's own page, read inside `reading`, which it keeps.
expected<LocalHistoryPage, cache::Error> cache_page(cache::CacheDb& cache,
                                                    const ConversationKey& key,
                                                    std::uint64_t before_seq,
                                                    cache::Transaction reading) {
    auto own = cache::load_history_page(cache, key, before_seq);
    if (!own) {
        return unexpected(std::move(own.error()));  // the guard rolls back
    }
    // No counts here, as opposed to an empty list, makes load_page_extras look the receipts up
    // itself.
    return LocalHistoryPage{std::move(*own), std::nullopt, std::move(reading)};
}

bool has_own_message(const cache::CacheDb& cache, std::span<const ChatMessage> messages) {
    return std::ranges::any_of(messages,
                               [&](const ChatMessage& m) { return m.sender == cache.account; });
}

// A message with seq 0 or a recalled one cannot carry reactions here; a page of nothing else
// spares the store lookup.
bool has_reactable_message(std::span<const ChatMessage> messages) {
    return std::ranges::any_of(messages,
                               [](const ChatMessage& m) { return m.seq != 0 && !m.is_recalled(); });
}

// The messages from seq - 5 up, ascending, when the target is among them.
std::optional<std::vector<ChatMessage>> around_target(std::vector<ChatMessage> page,
                                                      std::uint64_t seq) {
    // For seq 100 the floor is 95. For seq 3 it is 0, since the unsigned 3 - 5 would wrap to a
    // huge floor and drop the target as well.
    const std::uint64_t lowest = seq < kLocatedNeighbours ? 0 : seq - kLocatedNeighbours;
    std::erase_if(page, [&](const ChatMessage& m) { return m.seq < lowest; });
    if (std::ranges::none_of(page, [&](const ChatMessage& m) { return m.seq == seq; })) {
        return std::nullopt;
    }
    // The page may come in any order. The sort is stable, so messages with equal seq keep the
    // order they were read in.
    std::ranges::stable_sort(page, {}, &ChatMessage::seq);
    return page;
}

void post_cache_failure(EventSender& events, std::string text) {
    post_operation_failed(events, OperationScope::Cache, std::move(text));
}

}  // namespace

// Tries the store, then lets the loader move unsynced rows and tries the store again, and settles
// for the cache's page last. A `before_seq` of 0 asks for the latest page. The returned page holds
// an open read transaction, which the caller ends with rollback or by dropping the page.
expected<LocalHistoryPage, cache::Error> read_local_history_page(cache::CacheDb& cache,
                                                                 KeptAccountStore& store,
                                                                 const ConversationKey& key,
                                                                 std::uint64_t before_seq) {
    // Without an imported store neither the store nor the loader below can serve or move a row
    // (the loader would only read the cache's page), so the cache's page is read once.
    const auto imported = sdk_migration::imported_store_path(cache);
    // A failed marker lookup is treated like a missing store, so history stays readable from the
    // cache alone.
    if (!imported || !*imported) {
        auto reading = cache::Transaction::begin(cache.connection);
        if (!reading) {
            return unexpected(std::move(reading.error()));
        }
        return cache_page(cache, key, before_seq, std::move(*reading));
    }
    {
        // This transaction lives in its own block and moves into the page only if the store serves
        // it; in the other case the end of the block closes it.
        auto reading = cache::Transaction::begin(cache.connection);
        if (!reading) {
            return unexpected(std::move(reading.error()));
        }
        if (auto page = page_from_store(cache, store, key, before_seq, *reading, Marker::found)) {
            return std::move(*page);
        }
        // Dropping the guard rolls back, so that the loader below may write.
    }
    // Run only for moving the conversation's unsynced cache rows into the store.
    if (before_seq == 0) {
        (void)sdk_migration::load_latest_history_page(cache, store, key);
    } else {
        (void)sdk_migration::load_history_page_before(cache, store, key, before_seq);
    }
    // A new transaction is needed, both because the first one has ended and so that this read sees
    // the rows the loader has just moved. The import marker is tested afresh this time.
    auto reading = cache::Transaction::begin(cache.connection);
    if (!reading) {
        return unexpected(std::move(reading.error()));
    }
    if (auto page = page_from_store(cache, store, key, before_seq, *reading)) {
        return std::move(*page);
    }
    return cache_page(cache, key, before_seq, std::move(*reading));
}

// True only if a non-empty page was handed to the event queue; an unreadable cache, an empty page
// and a failed post all give false.
bool load_cached_history(cache::CacheDb& cache, KeptAccountStore& store, const ConversationKey& key,
                         EventSender& events) {
    auto page = read_local_history_page(cache, store, key, 0);
    if (!page || page->messages.empty()) {
        return false;
    }
    const bool posted =
        post_event(events, std::make_unique<WorkerEvent::CachedHistoryLoaded>(key, page->messages));
    // The messages are held in memory by now, so the read ends before the store is asked for the
    // extras.
    page->reading.rollback();
    // When the page could not be posted, its read counts and reactions would have no receiver
    // either.
    if (posted) {
        load_page_extras(cache, store, key, page->messages, std::move(page->read_counts), events);
    }
    return posted;
}

// Posts the stretch of history directly below `before_seq` and returns false when the cache cannot
// supply it without a gap. Unlike read_local_history_page it never runs the loader that moves
// unsynced rows, so it only reads messages.
bool load_older_cached_history(cache::CacheDb& cache, KeptAccountStore& store,
                               const ConversationKey& key, std::uint64_t before_seq,
                               EventSender& events) {
    // Must come before the subtraction below, where 0 - 1 would wrap around.
    if (before_seq == 0) {
        return false;
    }
    auto reading = cache::Transaction::begin(cache.connection);
    if (!reading) {
        return false;
    }
    auto page = page_from_store(cache, store, key, before_seq, *reading);
    if (!page) {
        auto own = cache::load_history_page(cache, key, before_seq);
        if (!own) {
            return false;
        }
        // page_from_store returned nothing and so left `reading` unmoved; the cache page read
        // inside it now takes it over.
        page.emplace(LocalHistoryPage{std::move(*own), std::nullopt, std::move(*reading)});
    }
    auto& messages = page->messages;
    // Newest first, so the loop can count down from before_seq - 1 and stop at the first gap. With
    // before_seq 50 and messages 49, 48, 46, `run` ends at 2 and 46 is dropped, as 47 is missing.
    // A repeated seq also ends the run: 49, 49, 48 keeps one message.
    std::ranges::stable_sort(messages, std::ranges::greater{}, &ChatMessage::seq);
    std::size_t run = 0;
    for (std::uint64_t expected_seq = before_seq - 1;
         run < messages.size() && expected_seq != 0 && messages[run].seq == expected_seq;
         ++run, --expected_seq) {
    }
    // Message before_seq - 1 itself is absent. A before_seq of 1 ends here too, because the
    // expected seq is then 0 and the loop does not start.
    if (run == 0) {
        return false;
    }
    messages.resize(run);
    // Back to ascending order, which makes the front message the lowest seq for the event.
    std::ranges::reverse(messages);
    const std::uint64_t lowest = messages.front().seq;
    const bool posted = post_event(events, std::make_unique<WorkerEvent::OlderHistoryLoadedLocally>(
                                               lowest, key, messages, before_seq));
    page->reading.rollback();
    if (posted) {
        // The store's counts still cover the messages cut off above; load_page_extras drops those
        // without a message in this list.
        load_page_extras(cache, store, key, messages, std::move(page->read_counts), events);
    }
    return posted;
}

// Each path posts exactly one answer, carrying either the messages or an error text, so whoever
// asked is not left waiting.
void locate_cached_message(cache::CacheDb& cache, KeptAccountStore& store,
                           const ConversationKey& key, std::uint64_t seq, EventSender& events) {
    auto answer = [&](expected<std::vector<ChatMessage>, std::string> result) {
        post_event(events, std::make_unique<WorkerEvent::MessageLocatedLocally>(std::move(result),
                                                                                key, seq));
    };
    // Checked before seq + 6 is formed, so the addition works only on numbers within the limit.
    if (seq == 0 || seq > kLargestLocatableSeq) {
        answer(unexpected(std::string(kInvalidMessageSeqText)));
        return;
    }
    // The page ends below the given seq, so seq + 6 takes in five messages after the target. For
    // 100 it reads below 106, and around_target then keeps 95 to 105.
    auto page = read_local_history_page(cache, store, key, seq + 6);
    if (!page) {
        answer(unexpected(std::string(kLocalCacheUnreadablePrefix) + page.error().text()));
        return;
    }
    auto around = around_target(std::move(page->messages), seq);
    if (!around) {
        answer(unexpected(std::string(kLocatedMessageGoneText)));
        return;
    }
    // The extras go first here, the reverse of the cached-history loaders: they read from the same
    // vector that the answer then moves away.
    load_page_extras(cache, store, key, *around, std::move(page->read_counts), events);
    answer(std::move(*around));
    page->reading.rollback();
}

// Works like locate_cached_message but posts nothing: an out-of-range seq, a failed read and an
// absent target all come back as nullopt.
std::optional<std::vector<ChatMessage>> load_cached_page_around(cache::CacheDb& cache,
                                                                const ConversationKey& key,
                                                                std::uint64_t seq) {
    if (seq > kLargestLocatableSeq) {
        return std::nullopt;
    }
    auto page = sdk_migration::load_history_page_before(cache, key, seq + 6);
    if (!page) {
        return std::nullopt;
    }
    return around_target(std::move(*page), seq);
}

std::vector<ReadCount> retain_page_read_counts(std::vector<ReadCount> read_counts,
                                               std::span<const ChatMessage> messages) {
    // A page holds at most 30 messages: looking each count up among them beats hashing them.
    std::erase_if(read_counts, [&](const ReadCount& c) {
        return std::ranges::none_of(messages,
                                    [&](const ChatMessage& m) { return m.id == c.message_id; });
    });
    return read_counts;
}

// Posts read counts and reactions for messages that are already loaded. The two parts are
// independent, so a failure with the counts does not hold back the reactions.
void load_page_extras(cache::CacheDb& cache, KeptAccountStore& store, const ConversationKey& key,
                      std::span<const ChatMessage> messages,
                      std::optional<std::vector<ReadCount>> read_counts, EventSender& events) {
    // Counts that came with the page are final, even an empty list; the receipts are looked up
    // only when the page came from the cache.
    if (read_counts) {
        auto kept = retain_page_read_counts(std::move(*read_counts), messages);
        if (!kept.empty()) {
            post_event(events, std::make_unique<WorkerEvent::ReadCounts>(key, std::move(kept)));
        }
    } else if (has_own_message(cache, messages)) {
        // Receipts are loaded on behalf of the account, so a page without its own messages skips
        // the lookup. A store that does not open is reported here, while the reactions below pass
        // over it silently.
        auto opened = store.account(cache);
        auto receipts = opened ? (*opened)->load_read_receipts(key, messages, cache.account)
                               : unexpected(std::move(opened.error()));
        if (!receipts) {
            post_cache_failure(events, std::move(receipts.error()));
        } else if (!receipts->empty()) {
            std::vector<ReadCount> counts;
            for (auto& [id, count] : *receipts) {
                counts.push_back(ReadCount{std::move(id), static_cast<std::uint64_t>(count)});
            }
            post_event(events, std::make_unique<WorkerEvent::ReadCounts>(key, std::move(counts)));
        }
    }
    // Reactions are looked up only for kinds 1 and 2, and only if some message can have them;
    // other pages return without opening the store.
    if ((key.kind != 1 && key.kind != 2) || !has_reactable_message(messages)) {
        return;
    }
    auto opened = store.account(cache);
    if (!opened) {
        return;  // reactions are an extra: a store that does not open shows none
    }
    auto reactions = (*opened)->load_synced_reactions(key, messages);
    if (!reactions) {
        // Once the store is open, a failed read is reported, unlike a failed open.
        post_cache_failure(events, std::move(reactions.error()));
    } else if (!reactions->empty()) {
        post_event(events,
                   std::make_unique<WorkerEvent::PageReactions>(key, std::move(*reactions)));
    }
}

expected<void, cache::Error> store_history_page(cache::CacheDb& cache,
                                                std::span<const ChatMessage> messages) {
    // The cache is written first. If the push to the store then fails, the error is returned but
    // the cached rows stay.
    if (auto stored = cache::store_messages(cache, messages); !stored) {
        return stored;
    }
    return push_messages_to_sdk(cache, messages);
}

expected<void, cache::Error> push_messages_to_sdk(cache::CacheDb& cache,
                                                  std::span<const ChatMessage> messages) {
    if (auto pushed = sdk_migration::push_messages(cache, messages); !pushed) {
        // Wraps the store's error so that callers deal with a single error type for both
        // databases.
        return unexpected(cache::Error::wrapped(std::move(pushed.error())));
    }
    return {};
}

// Saves what came along with a page, then posts it. The events go out even without a cache or
// after a failed merge, so the display does not depend on the write.
void merge_page_extras(cache::CacheDb* cache, const ConversationKey& key,
                       std::vector<payload::MessageReaction> reactions,
                       std::vector<ReadCount> read_counts, EventSender& events) {
    if (!reactions.empty()) {
        if (cache) {
            // A page brings no sync cursor, so the merge gets 0 where sync_reactions_job passes
            // the cursor of its reply.
            auto store = open_account_sdk_store(*cache);
            auto merged = store ? store->merge_synced_reactions(key, reactions, 0)
                                : unexpected(std::move(store.error()));
            if (!merged) {
                post_cache_failure(events, std::move(merged.error()));
            }
        }
        post_event(events, std::make_unique<WorkerEvent::PageReactions>(key, std::move(reactions)));
    }
    if (!read_counts.empty()) {
        // The result can be ignored because a failed merge posts its own error. It has to run
        // before the next line moves the counts into the event.
        merge_read_counts(cache, key, read_counts, events);
        post_event(events, std::make_unique<WorkerEvent::ReadCounts>(key, std::move(read_counts)));
    }
}

// False means only that a write was tried and failed; having no cache or no counts is a success.
bool merge_read_counts(cache::CacheDb* cache, const ConversationKey& key,
                       std::span<const ReadCount> read_counts, EventSender& events) {
    if (cache == nullptr || read_counts.empty()) {
        return true;
    }
    std::vector<std::pair<std::string, std::uint64_t>> pairs;
    pairs.reserve(read_counts.size());
    for (const auto& c : read_counts) {
        pairs.emplace_back(c.message_id, c.count);
    }
    auto store = open_account_sdk_store(*cache);
    auto merged =
        store ? store->merge_read_receipt(key, pairs) : unexpected(std::move(store.error()));
    if (!merged) {
        post_cache_failure(events, std::move(merged.error()));
        return false;
    }
    return true;
}

// Safe to repeat for the same point: with 80 already cleared in the cache, a second call for 80
// returns without writing or posting. Without a cache there is nothing to compare with, and each
// call posts.
void apply_history_clear(cache::CacheDb* cache, EventSender& events, const ConversationKey& key,
                         std::optional<std::uint64_t> cleared_through) {
    if (!cleared_through) {
        return;
    }
    if (cache) {
        auto covered = cache::is_cleared_through(*cache, key, *cleared_through);
        if (covered && *covered) {
            return;
        }
        // If the cache cannot tell how far it is cleared, the error is reported and the clear is
        // not tried, yet the event below still goes out.
        if (!covered) {
            report_cache_error(unexpected(std::move(covered.error())), events);
        } else {
            auto cleared = cache::clear_history_through(*cache, key, *cleared_through);
            if (!cleared) {
                report_cache_error(unexpected(std::move(cleared.error())), events);
            }
        }
    }
    post_event(events, std::make_unique<WorkerEvent::HistoryCleared>(key, *cleared_through));
}

// Neither failure stops the deletion: read reports that could not be dropped and cache errors are
// posted, and the event is returned regardless. The caller has to post that event; the ids move
// into it last because both steps above use them.
EventPtr delete_messages_locally(cache::CacheDb* cache, ApiClient* api, EventSender& events,
                                 const ConversationKey& key, std::vector<std::string> message_ids) {
    if (api) {
        if (auto dropped = drop_read_reports(*api, key, message_ids); !dropped) {
            post_operation_failed(events, OperationScope::Read, std::move(dropped.error()));
        }
    }
    if (cache) {
        report_cache_error(cache::delete_message(*cache, key, message_ids), events);
    }
    return std::make_unique<WorkerEvent::MessagesDeletedLocally>(key, std::move(message_ids));
}

// The preview is written first and the push to the store runs only if that succeeded, so at most
// one error is reported. The update event is returned in either case, for the caller to post.
EventPtr store_message_change(cache::CacheDb* cache, EventSender& events, ChatMessage message) {
    if (cache) {
        auto changed = cache::set_conversation_preview(*cache, message);
        if (changed) {
            changed = push_messages_to_sdk(*cache, std::span(&message, 1));
        }
        report_cache_error(changed, events);
    }
    return std::make_unique<WorkerEvent::MessageUpdated>(std::move(message));
}

// Fetches reactions newer than a cursor, saves them, settles the account's own pending toggles and
// posts the result. Only a failed request makes it fail, and it then returns before touching
// `pending_toggles`; store failures are posted and the job goes on.
expected<void, std::string> sync_reactions_job(ApiClient& api, cache::CacheDb* cache,
                                               const ConversationKey& key,
                                               std::uint64_t request_cursor,
                                               PendingReactionToggles& pending_toggles,
                                               EventSender& events) {
    std::optional<ReactionSync> synced;
    if (cache) {
        auto store = open_account_sdk_store(*cache);
        auto stored_cursor =
            store ? store->reaction_sync_cursor(key) : unexpected(std::move(store.error()));
        // With no readable cursor the job falls through to the request below, which uses the
        // caller's cursor and saves nothing.
        if (!stored_cursor) {
            post_cache_failure(events, std::move(stored_cursor.error()));
        } else {
            auto reply = sync_reactions(api, key, *stored_cursor);
            if (!reply) {
                return unexpected(std::move(reply.error()));
            }
            // Skips a pointless write. With a stored cursor of 40, an empty reply at 40 changes
            // nothing, but an empty reply at 45 is still merged to move the cursor on.
            if (!reply->reactions.empty() || reply->cursor != *stored_cursor) {
                if (auto merged =
                        store->merge_synced_reactions(key, reply->reactions, reply->cursor);
                    !merged) {
                    post_cache_failure(events, std::move(merged.error()));
                }
            }
            synced = std::move(*reply);
        }
    }
    // Reached without a reply only if there is no cache or its cursor could not be read; a failed
    // request has already returned.
    if (!synced) {
        auto reply = sync_reactions(api, key, request_cursor);
        if (!reply) {
            return unexpected(std::move(reply.error()));
        }
        synced = std::move(*reply);
    }
    std::vector<std::string> settled;
    // Has to run before the reactions are moved into the event below.
    if (auto toggles = pending_toggles.find(key); toggles != pending_toggles.end()) {
        for (const auto& reaction : synced->reactions) {
            if (reaction.uid != api.uid()) {
                continue;
            }
            auto toggle = toggles->second.find(reaction.message_id);
            // A toggle is settled only by an own reaction with a higher seq than the one noted for
            // it: noted at 12, a reaction at 12 leaves it pending and one at 13 settles it.
            // Erasing it keeps a later reaction to the same message from settling it twice.
            if (toggle != toggles->second.end() && toggle->second < reaction.seq) {
                settled.push_back(reaction.message_id);
                toggles->second.erase(toggle);
            }
        }
        // Drops the conversation's entry with its last toggle, so that empty entries do not pile
        // up.
        if (toggles->second.empty()) {
            pending_toggles.erase(toggles);
        }
    }
    post_event(events, std::make_unique<WorkerEvent::ReactionsSynced>(
                           key, std::move(synced->reactions), synced->cursor));
    // Sent after ReactionsSynced, so the synced reactions are queued ahead of the notice for each
    // settled message.
    for (auto& message_id : settled) {
        post_event(events, std::make_unique<WorkerEvent::ReactionsChanged>(
                               key, std::move(message_id), std::nullopt));
    }
    return {};
}

}  // namespace mirvok::core

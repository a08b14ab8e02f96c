// The steps that walk a list another operation returned and turn it into a map, a set, a shorter
// list or queue entries. A step keeps no state: it consumes its input (what it does not pass on
// is released) and writes into a target its caller owns. Every step keeps list order.
//
// The calls a step makes into other subsystems are passed in:
// - `cache` of the visibility steps: `is_cleared_through(key, seq)` and
//   `is_message_deleted(key, id)`, each giving `expected<bool, E>`. Only these steps fail, with
//   the first error of either test, and then return nothing of their list;
// - the clock and the request maker of `push_timed_entries`, the presence reader of
//   `extend_presence_items`, the key of an entry of `find_entry_for_conversation`.
// Rows are read by member: conversation rows by `key` and `title`, history-clear rows by
// `conversation` and `through_seq`, pending stream ends by `conversation`, `message_id`, `seq`.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mirvok-core/payload/server_records.hpp"
#include "mirvok/chat_message.hpp"
#include "mirvok/json_text.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::payload {

using ConversationKeySet = std::unordered_set<ConversationKey>;
using ConversationTitleMap = std::unordered_map<ConversationKey, std::string>;
using ConversationNumberMap = std::unordered_map<ConversationKey, std::int64_t>;

inline constexpr std::size_t kLocalSearchHitLimit = 20;

// The items that neither a history clear covers (a sequence of 0 is never covered, so the cache
// is not asked) nor a local delete removed; `locate(item)` gives the item's conversation, id
// and sequence. Items are tested one at a time; the delete test runs only after the clear test
// answered no.
template <class Item, class Cache, class Locate>
auto keep_visible(std::vector<Item> items, Cache& cache, Locate&& locate)
    -> expected<std::vector<Item>,
                typename decltype(cache.is_cleared_through(std::declval<const ConversationKey&>(),
                                                           std::uint64_t{}))::error_type> {
    std::vector<Item> visible;
    for (Item& item : items) {
        const auto [key, id, seq] = locate(item);
        if (seq != 0) {
            const auto cleared = cache.is_cleared_through(key, seq);
            if (!cleared) {
                return unexpected(cleared.error());
            }
            if (*cleared) {
                continue;
            }
        }
        const auto deleted = cache.is_message_deleted(key, id);
        if (!deleted) {
            return unexpected(deleted.error());
        }
        if (!*deleted) {
            visible.push_back(std::move(item));
        }
    }
    return visible;
}

template <class Cache>
auto keep_visible_cached_messages(std::vector<ChatMessage> messages, Cache& cache) {
    return keep_visible(std::move(messages), cache, [](const ChatMessage& m) {
        return std::tuple<const ConversationKey&, std::string_view, std::uint64_t>(m.conversation,
                                                                                   m.id, m.seq);
    });
}

template <class Cache>
auto keep_visible_message_refs(std::vector<PinnedMessageRef> refs,
                               const ConversationKey& conversation, Cache& cache) {
    return keep_visible(std::move(refs), cache, [&](const PinnedMessageRef& r) {
        return std::tuple<const ConversationKey&, std::string_view, std::uint64_t>(
            conversation, r.message_id, r.message_seq);
    });
}

template <class Cache>
auto keep_visible_search_hits(std::vector<MessageSearchHit> hits, Cache& cache) {
    return keep_visible(std::move(hits), cache, [](const MessageSearchHit& h) {
        return std::tuple<const ConversationKey&, std::string_view, std::uint64_t>(
            h.conversation, h.message_id, h.message_seq);
    });
}

// Inserts every key that neither set to leave out holds.
void add_conversation_keys_except(std::vector<ConversationKey> keys,
                                  const ConversationKeySet& first_excluded,
                                  const ConversationKeySet& second_excluded,
                                  ConversationKeySet& target);

// Appends one entry per row at the back of `deferred`: the instant `now()` read for that row and
// `load_stream_message(conversation, message_id, seq, attempt 0)`.
template <class Row, class Queue, class Now, class LoadStreamMessage>
void push_timed_entries(std::vector<Row> rows, Queue& deferred, Now&& now,
                        LoadStreamMessage&& load_stream_message) {
    for (Row& row : rows) {
        auto due = now();
        deferred.push_back(
            {std::move(due), load_stream_message(std::move(row.conversation),
                                                 std::move(row.message_id), row.seq, 0u)});
    }
}

// Each row puts its title under its key; a later equal key replaces the earlier title.
template <class Row>
void extend_conversation_title_map(std::vector<Row> rows, ConversationTitleMap& titles) {
    for (Row& row : rows) {
        titles.insert_or_assign(std::move(row.key), std::move(row.title));
    }
}

// At most `limit` hits made from the messages at the front of `messages`, which are removed from
// it; the title is the map's title of the conversation, else its channel id.
std::vector<MessageSearchHit> take_search_hits(std::vector<ChatMessage>& messages,
                                               std::size_t limit,
                                               const ConversationTitleMap& titles);

// Hands each element of the friend-record array, in order, to `parse_contact_presence`.
template <class PresenceMap, class ParseContactPresence>
void extend_presence_items(const JsonValue& friends, PresenceMap& presence,
                           ParseContactPresence&& parse_contact_presence) {
    if (!friends.is_array()) {
        return;
    }
    for (const JsonValue& element : friends) {
        parse_contact_presence(presence, element);
    }
}

// The first entry whose `key_of(entry)` equals `conversation`.
template <class Entry, class KeyOf>
std::optional<Entry> find_entry_for_conversation(std::vector<Entry> entries,
                                                 const ConversationKey& conversation,
                                                 KeyOf&& key_of) {
    for (Entry& entry : entries) {
        if (key_of(entry) == conversation) {
            return std::move(entry);
        }
    }
    return std::nullopt;
}

// The ids that `queued` did not hold yet, in list order; each is added to it.
std::vector<std::int64_t> push_new_message_ids(const std::vector<std::int64_t>& ids,
                                               std::unordered_set<std::int64_t>& queued);

// Each row puts its cleared-through sequence under its conversation; a later equal key replaces
// the earlier number.
template <class Row>
void extend_conversation_number_map(std::vector<Row> rows, ConversationNumberMap& cleared) {
    for (Row& row : rows) {
        cleared.insert_or_assign(std::move(row.conversation), row.through_seq);
    }
}

}  // namespace mirvok::core::payload

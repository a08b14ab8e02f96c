// History pages served from the account's store when it provably equals the cache.
//
// A store page is served only after the import finished (its marker), with no pending entry
// touching the page (the conversation's clear or an id of the cache page) and with the same
// (id, seq) list as the cache page; the check reads in a deferred transaction of its own, or in
// the caller's when one is open. Otherwise the page's pending entries are flushed and the check
// tried once more; then the page is rebuilt in the store under "BEGIN IMMEDIATE" from its reads
// to its COMMIT; the cache's own page is the last resort. Readers never fail because of the store.
//
// The readers take the account store from the caller's `KeptAccountStore`, so that a thread that
// keeps one (the history thread) opens the store once for its life instead of once per page; the
// forms without one keep a store for the call alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/cache/error.hpp"
#include "mirvok-core/cache/kept_account_store.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::sdk_migration {

// Served: the store page with the read counts of the account's own messages; none: not served.
expected<std::optional<VisibleHistoryPage>, std::string> load_history_page_from_sdk(
    cache::CacheDb& cache, KeptAccountStore& store, const ConversationKey& conversation,
    std::uint64_t before_seq);
expected<std::optional<VisibleHistoryPage>, std::string> load_history_page_from_sdk(
    cache::CacheDb& cache, const ConversationKey& conversation, std::uint64_t before_seq);
// The same for a caller that has just found the import marker (`imported_store_path`): the
// marker is not tested again.
expected<std::optional<VisibleHistoryPage>, std::string> load_history_page_from_imported_sdk(
    cache::CacheDb& cache, KeptAccountStore& store, const ConversationKey& conversation,
    std::uint64_t before_seq);
std::optional<std::vector<ChatMessage>> read_history_page_via_sdk(
    cache::CacheDb& cache, KeptAccountStore& store, const ConversationKey& conversation,
    std::uint64_t before_seq);
expected<std::vector<ChatMessage>, std::string> rebuild_history_page_in_sdk(
    cache::CacheDb& cache, KeptAccountStore& store, const ConversationKey& conversation,
    std::uint64_t before_seq);

expected<std::vector<ChatMessage>, cache::Error> load_latest_history_page(
    cache::CacheDb& cache, KeptAccountStore& store, const ConversationKey& conversation);
expected<std::vector<ChatMessage>, cache::Error> load_latest_history_page(
    cache::CacheDb& cache, const ConversationKey& conversation);
// before_seq 0 gives an empty page without reading anything.
expected<std::vector<ChatMessage>, cache::Error> load_history_page_before(
    cache::CacheDb& cache, KeptAccountStore& store, const ConversationKey& conversation,
    std::uint64_t before_seq);
expected<std::vector<ChatMessage>, cache::Error> load_history_page_before(
    cache::CacheDb& cache, const ConversationKey& conversation, std::uint64_t before_seq);

// Same length, and each pair agrees in id, seq, sender, sent time, edited flag and the content
// the store keeps for it.
bool history_pages_equal(std::span<const ChatMessage> a, std::span<const ChatMessage> b);
// A store page without read counts; before_seq 0 is the newest page.
expected<std::vector<ChatMessage>, std::string> read_visible_history_page(
    SdkStore& store, const ConversationKey& conversation, std::uint32_t before_seq);
// Whether the account (or, when given, the one conversation) has pending entries.
expected<bool, cache::Error> sdk_history_dirty_exists(cache::CacheDb& cache,
                                                      const ConversationKey* conversation);

// The account's store path when the import marker is there: none without a usable cache file
// name or without the marker.
expected<std::optional<std::string>, std::string> imported_store_path(cache::CacheDb& cache);

}  // namespace mirvok::core::sdk_migration

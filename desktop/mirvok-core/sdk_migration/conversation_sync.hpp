// The conversation list mirrored into the account's store.
//
// The cache's marker `sdk_conversation_current` says the store's snapshot equals the account's
// `conversation_v1` rows; any change of those rows clears it. `sync_conversations_to_sdk`
// pushes the list when the marker is missing or the store file is, and answers with the list as
// the store then holds it; a marked account only reads the store. Without a usable cache file
// name (an in-memory cache) every operation here answers nothing and touches nothing. Each
// operation works through `open_store` when the caller hands in its open store of the account
// (which stays open), else it opens the store for its own duration and closes it before it
// returns; a push holds
// an IMMEDIATE transaction of the cache around the store call, so the marker and the removed
// pending-history entries last only when the store took the snapshot and read it back.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/records/conversations.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

using ConversationList = std::vector<ConversationSummary>;

expected<std::optional<ConversationList>, std::string> sync_conversations_to_sdk(
    cache::CacheDb& cache, SdkStore* open_store = nullptr);
// With no message list at all a current account is only read back; with a list (also an empty
// one) the snapshot is pushed with the records of those messages that the store may hold. A
// server page's acknowledgement, when given, goes to the store in the same store transaction.
expected<std::optional<ConversationList>, std::string> sync_conversation_snapshot_to_sdk(
    cache::CacheDb& cache, std::optional<std::span<const ChatMessage>> messages,
    const ConversationPageAck* ack = nullptr, SdkStore* open_store = nullptr);
// The push, only when the account's store file exists; the list is dropped.
expected<void, std::string> sync_sdk_conversations_if_present(cache::CacheDb& cache,
                                                              SdkStore* open_store = nullptr);

expected<bool, cache::Error> sdk_conversation_is_current(cache::Connection& db,
                                                         const cache::CacheDb& cache);
// Inside the caller's transaction; gives the rows inserted (0 or 1).
expected<std::int64_t, cache::Error> mark_sdk_conversation_current(cache::Connection& db,
                                                                   const cache::CacheDb& cache);

}  // namespace mirvok::core

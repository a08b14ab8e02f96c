// Carrying the cache's history clears, local deletes and pending entries into the account's store.
//
// Every push runs in one "BEGIN IMMEDIATE" transaction of the cache: the store is written first
// (one export call, its own transaction), then the covered `sdk_history_dirty` entries are
// deleted, then COMMIT. A failure rolls back, so no entry goes unless the COMMIT succeeded, and
// the next push writes the same change again, which the store takes as harmless. A cache without
// a usable file name, or an account whose store file does not exist yet, is left alone with
// success. All but `push_message_batch` open the store for the call and close it on every path.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/cache/error.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::sdk_migration {

inline constexpr std::string_view kClearOutOfRangeText = "历史清空序号超出 SDK 协议范围";
inline constexpr std::size_t kFlushLimit = 256;

// Raises the store's boundary to the larger of the stored clear and `through_seq`. A clear of 0
// is nothing to push; one beyond 32 bits is refused and its entry stays.
expected<void, cache::Error> push_history_clear(cache::CacheDb& cache,
                                                const ConversationKey& conversation,
                                                std::uint64_t through_seq);
// Hides the ids that are positive numbers and recorded as deleted; other ids keep their entries.
expected<void, cache::Error> push_message_delete(cache::CacheDb& cache,
                                                 const ConversationKey& conversation,
                                                 std::span<const std::string> ids);
// Up to 256 pending entries of the conversation in one replay: the clear, then deleted ids,
// then the ids of the page before `before_seq` (0: the newest page), then the rest, each group by
// id text. Every selected entry goes.
expected<void, std::string> flush_channel_history(cache::CacheDb& cache,
                                                  const ConversationKey& conversation,
                                                  std::uint64_t before_seq);

using MessagePair = std::pair<ConversationKey, std::string>;
// One import batch through the caller's open store; the store stays open.
expected<void, std::string> push_message_batch(cache::CacheDb& cache, SdkStore& store,
                                               std::span<const MessagePair> pairs);

}  // namespace mirvok::core::sdk_migration

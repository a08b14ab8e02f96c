// Keeping the store's conversation snapshot equal to `conversation_v1` after a cache write.
//
// `sync_sdk_after_write` pushes the whole list (when the store file exists and the marker is
// stale) after a write that changed rows, through the caller's open store of the account when it
// hands one in. The guarded writes (and a read position, unread.hpp) change one conversation in a
// BEGIN IMMEDIATE transaction and then, when the snapshot was current, patch that one entry of
// the store's snapshot in a second IMMEDIATE transaction that holds the cache's write lock while
// the store is patched and the marker written. "PRAGMA data_version" read in both tells whether
// another connection committed in between; if so, as when the marker was stale, the store file
// is missing or the store has no entry for the conversation (code 6), the whole list is pushed.
// A failed patch or push is returned while the cache write stays committed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::cache {

inline constexpr std::string_view kNoCacheDirectoryText = "无法定位会话缓存目录";

expected<void, Error> sync_sdk_after_write(CacheDb& cache, std::uint64_t changed_rows,
                                           SdkStore* open_store = nullptr);

// Read inside a write's transaction before it changes rows: what the patch after its commit
// needs to know whether it may patch.
struct SnapshotGuard {
    bool was_current = false;
    std::int64_t data_version = 0;
};
expected<SnapshotGuard, Error> read_snapshot_guard(CacheDb& cache);

// Runs after the write's commit and before the patch; tests commit on another connection there.
using AfterGuardedWrite = std::function<void()>;

// The store value: -1 removes the entry, else the entry's unread count.
expected<void, Error> delete_conversation_guarded(CacheDb& cache,
                                                  const ConversationKey& conversation,
                                                  std::int64_t value,
                                                  const AfterGuardedWrite& after_write = {});
expected<void, Error> mark_group_disbanded_guarded(CacheDb& cache, const ConversationKey& group,
                                                   std::int64_t value,
                                                   const AfterGuardedWrite& after_write = {});
expected<void, Error> set_unread_guarded(CacheDb& cache, const ConversationKey& conversation,
                                         std::int64_t value,
                                         const AfterGuardedWrite& after_write = {});

// Patches through the caller's open store of the account when it hands one in.
expected<void, std::string> patch_sdk_conversation_snapshot(CacheDb& cache,
                                                            const ConversationKey& conversation,
                                                            std::int64_t value, bool was_current,
                                                            std::int64_t data_version,
                                                            SdkStore* open_store = nullptr);

}  // namespace mirvok::core::cache

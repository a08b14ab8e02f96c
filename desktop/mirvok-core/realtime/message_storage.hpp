// The message-storage thread, which writes received messages into the account's cache before
// the window sees them, and the unread-snapshot step of the real-time loop.
//
// store_incoming_messages is the thread's body. It takes a message and at most 31 more that are
// already waiting (it never waits once a batch has begun; an `OpenCache` or a `StorageDrain`
// closes the batch and is taken next), writes them in one transaction and sends back one result
// per batch: a `MessageReceived` (120) per newly stored message, in batch order. A failed batch
// is written message by message; a message that still fails gives `OperationFailed` (135)
// {"cache", text} and then its 120, so the user sees it all the same. Without a cache every
// message comes back unwritten. Each result carries the generation of the last `OpenCache`
// taken (0 before any). A failed `OpenCache` keeps the open cache only when it names the same
// server and account; another account's messages never land in the previous account's files.
// A `StorageDrain` is released once everything queued before it is written, which ends its
// waiter's receive. The thread owns its cache and account store; once its queue is closed and
// drained it closes them and returns.
//
// apply_unread_snapshot_job runs on the real-time thread with the loop's own cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "mirvok-core/outbox/local_cache.hpp"
#include "mirvok-core/threads/queues.hpp"
#include "mirvok/chat_message.hpp"
#include "mirvok/unread_snapshot.hpp"

namespace mirvok::core {

inline constexpr std::size_t kStorageQueueCapacity = 256;
inline constexpr std::size_t kStorageBatchLimit = 32;

// Open, or switch to, this account's cache.
struct OpenCache {
    std::string server;
    std::string account;
    std::uint64_t generation = 0;
};

// Answered, by releasing `written`, once the items queued before it are written.
struct StorageDrain {
    Sender<std::monostate> written;
};

using StorageItem = std::variant<ChatMessage, OpenCache, StorageDrain>;

struct StorageResult {
    std::uint64_t generation = 0;
    std::vector<EventPtr> events;
};

using StorageSender = Sender<StorageItem>;
using StorageReceiver = Receiver<StorageItem>;
using StorageResultSender = Sender<StorageResult>;
using StorageResultReceiver = Receiver<StorageResult>;

void store_incoming_messages(StorageReceiver items, StorageResultSender results);

// Posts `UnreadSnapshotApplied` (116) with the values as stored, nothing when the cache kept its
// own, or the values as received when no cache is open.
void apply_unread_snapshot_job(outbox::LocalCache* local, EventSender& events,
                               const ConversationKey& conversation, const UnreadSnapshot& snapshot);

}  // namespace mirvok::core

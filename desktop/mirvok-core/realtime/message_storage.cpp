/*
 * Stores incoming messages in batches and turns the outcome into events for the window.
 * store_incoming_messages pulls items off the queue and passes them to a Storage, which holds the
 * open cache and the generation that each result is stamped with. An OpenCache command changes
 * both, so messages and commands must be handled in queue order. apply_unread_snapshot_job shares
 * none of that state: it works on the cache its caller passes in and posts its events directly.
 */
#include "mirvok-core/realtime/message_storage.hpp"

#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "mirvok-core/cache/error.hpp"
#include "mirvok-core/outbox/local_cache.hpp"
#include "mirvok-core/synced_cache/ingest.hpp"
#include "mirvok-core/synced_cache/unread.hpp"

namespace mirvok::core {

namespace {

EventPtr cache_failed(std::string text) {
    return std::make_unique<WorkerEvent::OperationFailed>(std::move(text), OperationScope::Cache);
}

EventPtr received(ChatMessage message) {
    return std::make_unique<WorkerEvent::MessageReceived>(std::move(message));
}

// What the thread owns between items.
class Storage {
  public:
    explicit Storage(StorageResultSender results) : results_(std::move(results)) {}

    // The generation changes before the open is tried, so a failure is reported under the new
    // command's generation, not the previous one.
    void open(OpenCache command) {
        generation_ = command.generation;
        auto opened = outbox::open_local_cache(command.server, command.account);
        if (opened) {
            local_.reset();  // the previous account's cache, store and library go first
            local_.emplace(std::move(*opened));
            return;
        }
        // With account A open, a failed command for B closes A's cache and later messages pass
        // through unwritten; a failed command for A itself leaves it in use.
        if (local_ &&
            !(local_->cache.server == command.server && local_->cache.account == command.account)) {
            local_.reset();
        }
        std::vector<EventPtr> events;
        events.push_back(cache_failed(std::move(opened.error())));
        send(std::move(events));
    }

    void write(std::vector<ChatMessage> batch) {
        std::vector<EventPtr> events;
        events.reserve(batch.size());
        if (!local_) {
            for (ChatMessage& message : batch) {
                events.push_back(received(std::move(message)));
            }
        } else if (auto results = cache::ingest_message_batch(*local_, batch)) {
            // Results are matched to messages by position, so ingest must give one per message in
            // batch order. A batch with only known messages leaves events empty, and then nothing
            // is sent.
            for (std::size_t i = 0; i < batch.size(); ++i) {
                if ((*results)[i].is_new) {
                    events.push_back(received(std::move(batch[i])));
                }
            }
        } else {
            write_one_by_one(batch, events);
        }
        if (!events.empty()) {
            send(std::move(events));
        }
    }

  private:
    // A batch can fail after its cache rows were committed (the store refused), so a row found
    // here may be one the batch wrote: every message stored now is shown, so that none is lost.
    void write_one_by_one(std::vector<ChatMessage>& batch, std::vector<EventPtr>& events) {
        // Each message gets a span of its own, so one that fails does not keep the others from
        // being written.
        for (ChatMessage& message : batch) {
            auto result =
                cache::ingest_message_batch(*local_, std::span<const ChatMessage>(&message, 1));
            if (!result) {
                events.push_back(cache_failed(cache::sqlite_error_text(std::move(result.error()))));
                events.push_back(received(std::move(message)));
            } else if ((*result)[0].stored) {
                events.push_back(received(std::move(message)));
            }
        }
    }

    void send(std::vector<EventPtr> events) {
        // A loop that has gone away takes nothing; the events are dropped.
        (void)results_.try_send(
            StorageResult{.generation = generation_, .events = std::move(events)});
    }

    StorageResultSender results_;
    std::uint64_t generation_ = 0;
    // Empty until an open succeeds and after a failed switch; write then passes every message on.
    std::optional<outbox::LocalCache> local_;
};

}  // namespace

void store_incoming_messages(StorageReceiver items, StorageResultSender results) {
    Storage storage(std::move(results));
    // An item already taken off the queue that could not join the batch; the next pass handles it
    // before receiving again.
    std::optional<StorageItem> held;
    while (true) {
        std::optional<StorageItem> item = std::exchange(held, std::nullopt);
        if (!item) {
            item = items.receive();
        }
        if (!item) {
            break;
        }
        if (auto* command = std::get_if<OpenCache>(&*item)) {
            storage.open(std::move(*command));
            continue;
        }
        if (std::holds_alternative<StorageDrain>(*item)) {
            continue;  // everything before it is written; the drop answers it
        }
        std::vector<ChatMessage> batch;
        batch.reserve(kStorageBatchLimit);
        // The two other alternatives were dealt with above, so std::get finds a message here; a
        // new alternative in StorageItem would need its own branch first.
        batch.push_back(std::get<ChatMessage>(std::move(*item)));
        while (batch.size() < kStorageBatchLimit) {
            auto more = items.try_receive();
            if (!more) {
                break;
            }
            if (!std::holds_alternative<ChatMessage>(*more)) {
                // For a queue of message 1, message 2, OpenCache, message 3, the batch is 1 and 2,
                // the command waits here, and 3 is written after the switch.
                held = std::move(*more);
                break;
            }
            batch.push_back(std::get<ChatMessage>(std::move(*more)));
        }
        storage.write(std::move(batch));
    }
}

void apply_unread_snapshot_job(outbox::LocalCache* local, EventSender& events,
                               const ConversationKey& conversation,
                               const UnreadSnapshot& snapshot) {
    if (local == nullptr) {
        post_event(events,
                   std::make_unique<WorkerEvent::UnreadSnapshotApplied>(conversation, snapshot));
        return;
    }
    SdkStore* store = local->sdk_store ? &*local->sdk_store : nullptr;
    // Two layers come back: the outer one holds a cache error, the inner one is empty when there
    // is nothing to announce.
    auto applied = cache::apply_unread_snapshot(local->cache, store, conversation, snapshot);
    if (!applied) {
        post_event(events, cache_failed(cache::sqlite_error_text(std::move(applied.error()))));
        return;
    }
    if (!*applied) {
        return;
    }
    // The cursors as stored, which never move backwards.
    auto cursors = cache::load_unread_snapshot(local->cache.connection, local->cache, conversation);
    if (!cursors) {
        post_event(events, cache_failed(cache::sqlite_error_text(std::move(cursors.error()))));
        return;
    }
    post_event(events, std::make_unique<WorkerEvent::UnreadSnapshotApplied>(
                           conversation, UnreadSnapshot{.unread = **applied,
                                                        .last_seq = cursors->first,
                                                        .read_to = cursors->second}));
}

}  // namespace mirvok::core

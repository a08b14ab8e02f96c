// What the real-time thread owns while `realtime::run` runs: its inputs, the one client, the
// account's cache, the message-storage thread's ends and the bookkeeping of sends, groups,
// timers and connection requests. Only the real-time thread touches it; nothing here is
// shared. `waiting` holds a command taken early to learn whether one is queued; it is the next
// one handled.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "mirvok-core/cache/error.hpp"
#include "mirvok-core/outbox/local_cache.hpp"
#include "mirvok-core/realtime/im_client.hpp"
#include "mirvok-core/realtime/loop_clock.hpp"
#include "mirvok-core/realtime/message_storage.hpp"
#include "mirvok-core/realtime/outbox_flush.hpp"
#include "mirvok-core/threads/queues.hpp"
#include "mirvok-core/threads/threads.hpp"

namespace mirvok::core::realtime {

// A stream-message load waiting for its instant.
struct TimedLoad {
    LoopInstant due;
    ConversationKey conversation;
    std::string message_id;
    std::uint64_t message_seq = 0;
    std::uint64_t attempt = 0;
};

struct Loop {
    Loop(RealtimeStart start, LoopClock& clock, ImClient client, EventSender sdk_sender,
         SdkEventReceiver sdk_events);

    // Posts to the worker's event queue; a refused event is dropped.
    void post(EventPtr event);
    template <class Event, class... Args>
    void post_new(Args&&... args) {
        post(std::make_unique<Event>(std::forward<Args>(args)...));
    }
    void fail(OperationScope scope, std::string text);

    // The optional request queues: a queue handed over without a sender is missing.
    RequestSender* main_requests();
    RequestSender* group_status_requests();
    RequestSender* read_requests();

    // Takes the next command into `waiting` when none is there yet; false when none is queued.
    bool command_waiting();

    // Something may have queued an outbox item or made one takeable: the next flush asks the
    // store again.
    void outbox_may_have_changed() {
        outbox_settled = false;
        outbox_ready = true;
    }

    RealtimeStart inputs;
    LoopClock& clock;
    std::optional<ImClient> client;
    EventSender sdk_sender;  // what the outbox flush posts its own results into
    SdkEventReceiver sdk_events;
    std::optional<RealtimeCommand> waiting;

    std::optional<StorageSender> storage;
    StorageResultReceiver storage_results;
    std::jthread storage_thread;
    std::uint64_t storage_generation = 0;

    std::optional<outbox::LocalCache> cache;
    std::optional<ImEndpoint> endpoint;
    std::int32_t state = 0;
    bool polling = false;
    bool online = false;
    bool connection_lost = false;  // since the last pending-send expiry

    // Set when the flush found no item to take; every command, every library event, every flush
    // that did something and every expiry clears it. While set, the flush asks the store only
    // once per `kOutboxRecheck` (sends.hpp), for writers outside the loop.
    bool outbox_settled = false;
    LoopInstant outbox_asked_at{};
    // Set while the next flush may well send: the outbox may have changed since the last flush,
    // or that flush sent an item. The pass then polls without waiting first, so that a queued
    // text does not sit out a whole poll before it goes out.
    bool outbox_ready = false;

    std::deque<PendingSend> pending_sends;
    std::deque<PendingSend> expired_sends;
    // In-flight outbox entries that no acknowledgement can answer any more may be waiting:
    // those of an earlier run and the sends of a connection that is gone. Only the service's
    // history tells whether it stored them; a sync of it begun at `settle_from` or later sees
    // every one. Absent while the loop is not yet online again after such a loss.
    bool unanswered_sends = false;
    std::optional<LoopInstant> settle_from;
    ConversationSet disbanded_groups;
    ConversationSet known_groups;
    ConversationSet queued_groups;
    ReadReceiptFlags read_receipts;
    std::deque<TimedLoad> timed_requests;

    std::optional<LoopInstant> group_check_at;
    std::optional<LoopInstant> read_report_at;
    std::optional<LoopInstant> reconnect_at;
    std::uint64_t group_generation = 0;
    bool connect_wanted = false;
    bool connect_posted = false;
    bool reconnect_posted = false;
    std::vector<EventPtr> switch_events;
};

// A failure of the cache, reported under its scope.
void fail_cache(Loop& loop, cache::Error failure);

}  // namespace mirvok::core::realtime

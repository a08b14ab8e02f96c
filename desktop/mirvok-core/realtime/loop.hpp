// `realtime::run`: the body of the real-time thread. It owns the run's one `ImClient` from its
// first step to its last, the open account's `LocalCache` and the message-storage thread it
// starts itself. Other threads reach it only through the command queue; it answers with events,
// with requests to the main, group-status and read-state queues, and on the reply channels that
// three commands carry.
//
// Each pass takes one command (waiting for one only while it does not poll; read positions
// queued one behind the other are taken together, with one store sync), then, while it
// polls and no further command waits, polls the client for up to 20 ms, handles what the
// callbacks posted, runs its timers and, online with an account open, checks groups and sends
// at most one outbox item; it polls without waiting while one may go out, and pauses for
// `kPassPause` unless an item went out or, with sends awaiting their acknowledgement before or
// after it, the poll did anything. It returns once the command queue is closed and every
// command in it was handled, after releasing, in this order, the storage thread (drained and
// joined), its bookkeeping, the cache, the endpoint and the storage results, the client with its
// library, and finally its queue ends and the completion sender. A client that cannot be created
// ends it at once with a "connect" failure.
#pragma once

#include <memory>
#include <string>

#include "mirvok-core/realtime/loop_clock.hpp"
#include "mirvok-core/threads/threads.hpp"

namespace mirvok::core::realtime {

inline constexpr std::int32_t kPollTimeoutMs = 20;
inline constexpr std::chrono::milliseconds kPassPause{5};

// What tests replace: the clock, and the library file (libtazu.so beside the program when
// empty).
struct LoopSeams {
    LoopClock* clock = nullptr;
    std::string library_path;
};

void run(RealtimeStart start, LoopSeams seams = {});

}  // namespace mirvok::core::realtime

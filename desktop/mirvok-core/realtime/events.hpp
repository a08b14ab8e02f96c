// What the real-time loop does with the events the library's callbacks posted, with the
// message-storage thread's results and with the stream-message loads it keeps for the main
// dispatch loop.
//
// Most events go on to the window unchanged; some change the cache first. A received message
// is never dropped: it goes to the storage thread, waiting while that queue is full, or, once
// the thread has stopped, straight to the window after a "cache" failure. Timed loads keep
// their order; a full main queue keeps the entry first in line, a closed one drops them all.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "mirvok-core/realtime/loop_state.hpp"

namespace mirvok::core::realtime {

inline constexpr std::string_view kStorageStoppedText = "消息入库线程已停止";
inline constexpr std::uint64_t kStoreFailedAttempt = 6;
inline constexpr std::chrono::seconds kStoreFailedDelay{30};

// Waits for the back-off of a stream load's `attempt` (0 counts as 1).
std::chrono::milliseconds stream_backoff(std::uint64_t attempt);

// After each poll: the events kept by a line switch, then every queued SDK event.
void handle_sdk_events(Loop& loop);
// After each command: posts the results made for the open account; earlier accounts' are
// dropped.
void drain_storage_results(Loop& loop);
// After each poll: posts the due stream loads to the main queue.
void post_timed_requests(Loop& loop);

void store_streamed_message(Loop& loop, RealtimeCommand::StoreStreamedMessage command);
void retry_stream_message(Loop& loop, RealtimeCommand::RetryStreamMessage command);
void stream_message_gone(Loop& loop, RealtimeCommand::StreamMessageGone command);

}  // namespace mirvok::core::realtime

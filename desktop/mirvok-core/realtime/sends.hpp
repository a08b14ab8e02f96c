// The real-time loop's sends: putting messages into the outbox, cancelling and retrying them,
// the one-item outbox flush, acknowledgements, their time-out and the confirmation of sends
// whose acknowledgement was lost.
//
// At most `kMaxPendingSends` sends wait for their acknowledgement; an overdue one moves to the
// expired list, which keeps the newest `kMaxExpiredSends`, where a late acknowledgement still
// finds it. The sends of a connection that is gone are no longer tracked: nothing can
// acknowledge them. An untracked send stays in flight until the service's history settles it
// (`settle_unanswered_sends`: confirmed by the sync's confirmations, else failed) or until a
// retry or a cancel finds it: it is then failed first, so that the user's action works on it.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

#include "mirvok-core/realtime/loop_state.hpp"

namespace mirvok::core::realtime {

inline constexpr std::size_t kMaxPendingSends = 4;
inline constexpr std::size_t kMaxExpiredSends = 64;
inline constexpr std::chrono::milliseconds kFlushErrorPause{250};
inline constexpr std::chrono::seconds kOutboxRecheck{1};

inline constexpr std::string_view kGroupEndedText = "群聊已结束";
inline constexpr std::string_view kQueueUnavailableText = "发送队列不可用";
inline constexpr std::string_view kNotCancellableText = "消息已提交或已移除";
inline constexpr std::string_view kOfflineRetryText = "网络未连接，请联网后重试";
inline constexpr std::string_view kNotRetryableText = "这条消息无法再次发送";
inline constexpr std::string_view kDoneText = "done";

void send_text(Loop& loop, RealtimeCommand::SendText command);
void enqueue_message(Loop& loop, RealtimeCommand::EnqueueMessage command);
void enqueue_prepared(Loop& loop, RealtimeCommand::EnqueuePrepared command);
void cancel_outbox_message(Loop& loop, const RealtimeCommand::CancelOutboxMessage& command);
void retry_outbox_message(Loop& loop, const RealtimeCommand::RetryOutboxMessage& command);
void confirm_submitted(Loop& loop, RealtimeCommand::ConfirmSubmitted command);

// One flush: online, no command waiting, an account open and fewer than 4 sends pending.
// After an answer of no queued item it asks the store again only once the outbox may have
// changed (`Loop::outbox_may_have_changed`) or `kOutboxRecheck` has passed. True when an item
// went out.
bool flush_one(Loop& loop);
void handle_send_ack(Loop& loop, const WorkerEvent::SendAck& ack);
void expire_pending_sends(Loop& loop);
// Gives up every pending send with `DeliveryFlags` and forgets the expired ones.
void abandon_pending_sends(Loop& loop);
// In-flight entries that no acknowledgement can answer wait: a sync begun at `from` or later
// settles them, or, when absent, one begun once the loop is online again.
void note_unanswered_sends(Loop& loop, std::optional<LoopInstant> from);
// After a sync of the open account begun late enough for every such entry, each in-flight entry
// the loop does not track is failed and reported as a refused `MessageSent`.
void settle_unanswered_sends(Loop& loop, const RealtimeCommand::SettleUnansweredSends& command);

}  // namespace mirvok::core::realtime

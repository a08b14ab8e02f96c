// The real-time loop's road from the outbox to the wire and back, and the hand-over of synced own
// messages to the loop for confirmation.
//
// - flush_outbox: sends at most the oldest queued item. A held conversation has all its queued
//   items failed instead; an item someone else claimed first is left alone; a channel id or
//   content that cannot be a C string fails the item and posts `MessageSent` (127) {0, id, 0,
//   false} into the SDK-event queue; a refused send puts the item back in the queue. Returns the
//   `PendingSend` of a sent item, nothing when nothing went out, or a failure text. With
//   `queue_empty`, tells whether nothing went out because no queued item could be taken (after
//   a held conversation or an item claimed elsewhere, others may still be queued).
// - find_pending_send: removes the first entry with that client seq, first queue first.
// - needs_group_status_check: a group in neither set.
// - fail_outbox_send: while offline, a freshly queued entry fails at once and its copy shows so.
// These run on the real-time thread. confirm_synced_sends runs on a worker thread, never on the
// real-time thread that answers it, and waits at most `wait` for the answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "mirvok-core/messages/channel_history.hpp"
#include "mirvok-core/outbox/local_cache.hpp"
#include "mirvok-core/realtime/im_client.hpp"
#include "mirvok-core/threads/queues.hpp"
#include "mirvok/chat_message.hpp"
#include "mirvok/message_detail.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kConfirmQueueBusyText = "消息确认队列暂不可用";
inline constexpr std::string_view kConfirmTimeoutText = "消息确认超时";
inline constexpr std::chrono::seconds kConfirmWait{3};

// One sent outbox item awaiting its acknowledgement.
struct PendingSend {
    ConversationKey conversation;
    std::string text;                       // the body as stored in the outbox
    std::optional<std::string> attachment;  // the payload's media key
    std::optional<MessageDetail> detail;    // read from the payload
    std::chrono::steady_clock::time_point sent_at;
    std::uint32_t outbox_id = 0;
    std::uint32_t client_seq = 0;    // what the acknowledgement carries back
    std::uint16_t content_type = 1;  // the payload's type; 1 without a payload that parses
};

using ConversationSet = std::unordered_set<ConversationKey>;
// A person conversation's read-receipt setting, as the loop was told it.
using ReadReceiptFlags = std::unordered_map<ConversationKey, std::uint8_t>;

// `held`: conversations whose queued items fail instead of going out. `known_groups`, when
// given, are the only groups whose items may be taken.
expected<std::optional<PendingSend>, std::string> flush_outbox(
    outbox::LocalCache& local, realtime::ImClient& client, EventSender& sdk_events,
    const ConversationSet& held, const ConversationSet* known_groups,
    const ReadReceiptFlags& read_receipts, bool* queue_empty = nullptr);

std::optional<PendingSend> find_pending_send(std::uint32_t client_seq,
                                             std::deque<PendingSend>& first,
                                             std::deque<PendingSend>& second);

bool needs_group_status_check(const ConversationKey& key, const ConversationSet& first,
                              const ConversationSet& second);

expected<ChatMessage, std::string> fail_outbox_send(outbox::LocalCache& local, ChatMessage message,
                                                    bool connected);

// Offers the messages the table knows, with their numbers, to the loop as one
// `ConfirmSubmitted` and returns its answer.
expected<void, std::string> confirm_synced_sends(
    RealtimeSender& commands, std::span<const ChatMessage> messages,
    const OwnClientMsgNos& own_client_msg_nos,
    std::chrono::steady_clock::duration wait = kConfirmWait);

}  // namespace mirvok::core

/*
 * Takes queued outbox items to the client and synced messages to the loop, reporting failures as
 * text. flush_outbox claims an item before sending it; afterwards the item is marked failed,
 * released, or described by a PendingSend. The caller keeps those entries in two queues, from
 * which find_pending_send takes one back by the client seq that client.send returned.
 * confirm_synced_sends works across threads instead: it posts a command and blocks on a reply
 * queue made for that one answer.
 */
#include "mirvok-core/realtime/outbox_flush.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "mirvok-core/outbox/outbox.hpp"
#include "mirvok-core/payload/detail.hpp"
#include "mirvok-core/payload/media.hpp"
#include "mirvok-core/payload/preview.hpp"
#include "mirvok-core/text_boundary.hpp"
#include "mirvok/json_text.hpp"
#include "mirvok/payload_type.hpp"

namespace mirvok::core {

namespace {

unexpected<std::string> cache_failure(cache::Error error) {
    return unexpected(cache::sqlite_error_text(std::move(error)));
}

// A null pointer means no restriction on groups, while an empty set gives an empty list, which
// lets no group item through.
std::optional<std::vector<ConversationKey>> as_list(const ConversationSet* groups) {
    if (groups == nullptr) {
        return std::nullopt;
    }
    return std::vector<ConversationKey>(groups->begin(), groups->end());
}

// Anything but a person conversation gets 1. A person conversation gets its recorded setting, or 0
// while none is recorded.
std::uint8_t send_flag(const ConversationKey& conversation, const ReadReceiptFlags& read_receipts) {
    if (conversation.kind != kPersonConversation) {
        return 1;
    }
    const auto found = read_receipts.find(conversation);
    return found == read_receipts.end() ? 0 : found->second;
}

// The iterator holds only until the deque is next changed.
std::optional<std::deque<PendingSend>::iterator> position_of(std::uint32_t client_seq,
                                                             std::deque<PendingSend>& queue) {
    const auto found = std::ranges::find(queue, client_seq, &PendingSend::client_seq);
    if (found == queue.end()) {
        return std::nullopt;
    }
    return found;
}

}  // namespace

expected<std::optional<PendingSend>, std::string> flush_outbox(
    outbox::LocalCache& local, realtime::ImClient& client, EventSender& sdk_events,
    const ConversationSet& held, const ConversationSet* known_groups,
    const ReadReceiptFlags& read_receipts, bool* queue_empty) {
    auto next = outbox::next_queued(local, as_list(known_groups));
    if (!next) {
        return cache_failure(std::move(next.error()));
    }
    // Set before the hold and claim checks, so it is false when an item was found but not sent.
    if (queue_empty != nullptr) {
        *queue_empty = !*next;
    }
    if (!*next) {
        return std::optional<PendingSend>();
    }
    outbox::QueuedOutboxItem item = std::move(**next);

    if (held.contains(item.conversation)) {
        if (auto failed = outbox::fail_queued_channel(local, item.conversation); !failed) {
            return cache_failure(std::move(failed.error()));
        }
        return std::optional<PendingSend>();
    }

    // Claiming comes before the send so that two senders cannot both put the same item on the
    // wire.
    auto claim = outbox::claim(local, item.id);
    if (!claim) {
        return unexpected(std::move(claim.error()));
    }
    if (!claim->claimed) {
        return std::optional<PendingSend>();
    }

    // A payload that does not parse still goes out as stored; it only gives no type or detail.
    std::optional<JsonValue> payload;
    if (item.wire) {
        if (auto parsed = parse_json_str(*item.wire)) {
            payload = std::move(*parsed);
        }
    }

    // A reference into item, so item.body may be moved out only after the send.
    const std::string& content = item.wire ? *item.wire : item.body;
    if (!to_c_string(item.conversation.channel_id) || !to_c_string(content)) {
        // The item is already claimed here, so it must be marked failed or it would stay claimed.
        // The event carries zeros because no message id or sequence number was ever given.
        if (auto failed = outbox::mark_failed(local, item.id); !failed) {
            return cache_failure(std::move(failed.error()));
        }
        post_event(sdk_events, std::make_unique<WorkerEvent::MessageSent>(0, item.id, 0, false));
        return std::optional<PendingSend>();
    }

    // A view into claim, which has to outlive the send.
    const std::optional<std::string_view> number =
        claim->client_msg_no ? std::optional<std::string_view>(*claim->client_msg_no)
                             : std::nullopt;
    auto sent =
        client.send(item.conversation.channel_id, item.conversation.kind, content,
                    item.wire ? realtime::SendContent::Payload : realtime::SendContent::Text,
                    number, send_flag(item.conversation, read_receipts));
    // When the release fails too, the caller gets the cache error and not the send error.
    if (!sent) {
        if (auto released = outbox::release(local, item.id); !released) {
            return cache_failure(std::move(released.error()));
        }
        return unexpected(std::move(sent.error()));
    }

    PendingSend pending{.conversation = std::move(item.conversation),
                        .text = std::move(item.body),
                        .attachment = std::nullopt,
                        .detail = std::nullopt,
                        .sent_at = std::chrono::steady_clock::now(),
                        .outbox_id = item.id,
                        .client_seq = *sent,
                        .content_type = type_number(PayloadType::Text)};
    if (payload) {
        pending.attachment = payload::payload_media_key(*payload);
        pending.detail = payload::parse_message_detail(*payload);
        pending.content_type = type_number(payload::payload_type(*payload));
    }
    return std::optional<PendingSend>(std::move(pending));
}

std::optional<PendingSend> find_pending_send(std::uint32_t client_seq,
                                             std::deque<PendingSend>& first,
                                             std::deque<PendingSend>& second) {
    for (std::deque<PendingSend>* queue : {&first, &second}) {
        if (const auto found = position_of(client_seq, *queue)) {
            // Moved out before the erase, which invalidates the iterator.
            PendingSend entry = std::move(**found);
            queue->erase(*found);
            return entry;
        }
    }
    return std::nullopt;
}

bool needs_group_status_check(const ConversationKey& key, const ConversationSet& first,
                              const ConversationSet& second) {
    return key.kind == kGroupConversation && !first.contains(key) && !second.contains(key);
}

expected<ChatMessage, std::string> fail_outbox_send(outbox::LocalCache& local, ChatMessage message,
                                                    bool connected) {
    // An online message, or one without an outbox id, comes back unchanged. Otherwise the outbox
    // is updated first, so the copy is not marked failed when the stored entry could not be.
    if (connected || !message.outbox_id) {
        return message;
    }
    if (auto failed = outbox::mark_failed(local, *message.outbox_id); !failed) {
        return cache_failure(std::move(failed.error()));
    }
    message.mark_send_failed();
    return message;
}

expected<void, std::string> confirm_synced_sends(RealtimeSender& commands,
                                                 std::span<const ChatMessage> messages,
                                                 const OwnClientMsgNos& own_client_msg_nos,
                                                 std::chrono::steady_clock::duration wait) {
    if (own_client_msg_nos.empty()) {
        return {};
    }
    std::vector<std::pair<ChatMessage, std::string>> confirmations;
    // Messages are matched by id and copied, because the loop handles them on its own thread,
    // possibly after this call has returned.
    for (const ChatMessage& message : messages) {
        if (const auto found = own_client_msg_nos.find(message.id);
            found != own_client_msg_nos.end()) {
            confirmations.emplace_back(message, found->second);
        }
    }
    if (confirmations.empty()) {
        return {};
    }
    auto [reply, answer] = bounded<expected<void, std::string>>(1);
    // Fixed before the post, so the time spent posting counts towards the wait.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    if (!post_realtime_command(
            commands, RealtimeCommand{RealtimeCommand::ConfirmSubmitted{
                          .reply = std::move(reply), .messages = std::move(confirmations)}})) {
        return unexpected(std::string(kConfirmQueueBusyText));
    }
    auto answered = answer.receive_until(deadline);
    // Giving up does not withdraw the command: the loop may still carry it out later.
    if (!answered) {
        return unexpected(std::string(kConfirmTimeoutText));
    }
    // The outer layer said whether an answer came; this is the loop's own success or failure.
    return std::move(*answered);
}

}  // namespace mirvok::core

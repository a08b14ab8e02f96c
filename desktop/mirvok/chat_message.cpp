/*
 * Implements the state changes of a message: edit, recall, merge with a newer copy, and the way
 * from unsent copy to confirmed message. The outbox number and the two send flags describe an
 * unsent copy, and confirm() clears them together as it sets the service identity. That changes
 * how is_same_message compares the message, from outbox number to id and sequence.
 */
#include "mirvok/chat_message.hpp"

#include <utility>

namespace mirvok {

bool is_recalled(std::uint16_t content_type, std::string_view text) {
    const PayloadType type{content_type};
    // The placeholder counts only with type None, so a user's ordinary text message with the same
    // words is no recall.
    return type == PayloadType::Recalled || (type == PayloadType::None && text == kRecalledText);
}

std::string_view delivery_state_text(DeliveryState state) {
    switch (state) {
        case DeliveryState::Waiting:
            return kDeliveryWaitingText;
        case DeliveryState::Failed:
            return kDeliveryFailedText;
        case DeliveryState::Unknown:
            return kDeliveryUnknownText;
    }
    return kDeliveryWaitingText;
}

void ChatMessage::apply_edit_or_recall(std::optional<std::string_view> new_text) {
    if (new_text) {
        // An edit of a recalled message ends here too, since its type is no longer Text.
        if (PayloadType{content_type} == PayloadType::Text) {
            text = *new_text;
            edited = true;
        }
        return;
    }
    // The text and the type None must be set together, as is_recalled() needs both to recognise a
    // recall applied here.
    text = kRecalledText;
    edited = false;
    content_type = type_number(PayloadType::None);
    attachment.reset();
    detail.reset();
    bot_keyboard.reset();
    group_invite.reset();
}

void ChatMessage::merge_edit_or_recall(const ChatMessage& newer) {
    if (is_recalled()) {
        return;
    }
    // Goes on only for a recall or a first edit; a copy already marked edited keeps its text when
    // another edit arrives.
    if (!newer.is_recalled() && !(newer.edited && !edited)) {
        return;
    }
    text = newer.text;
    content_type = newer.content_type;
    edited = newer.edited;
    attachment = newer.attachment;
    detail = newer.detail;
    group_invite = newer.group_invite;
}

DeliveryState ChatMessage::delivery_state() const {
    if (!send_failed) {
        return DeliveryState::Waiting;
    }
    return send_uncertain ? DeliveryState::Unknown : DeliveryState::Failed;
}

void ChatMessage::mark_send_failed() {
    send_failed = true;
    send_uncertain = false;
}

void ChatMessage::mark_delivery_uncertain() {
    send_failed = true;
    send_uncertain = true;
}

void ChatMessage::confirm(std::string service_id, std::uint64_t service_seq) {
    id = std::move(service_id);
    seq = service_seq;
    outbox_id.reset();
    send_failed = false;
    send_uncertain = false;
}

bool is_same_message(const ChatMessage& first, const ChatMessage& second) {
    if (!first.conversation.equals(second.conversation)) {
        return false;
    }
    // Unsent copies all have an empty id and sequence 0, so comparing those would make every
    // unsent message of a conversation the same.
    if (second.outbox_id) {
        return first.outbox_id == second.outbox_id;
    }
    // A first message that still has an outbox number never matches a confirmed one.
    return !first.outbox_id && first.id == second.id && first.seq == second.seq;
}

ChatMessage unsent_outbox_copy(std::uint32_t outbox_id, ConversationKey conversation,
                               std::string body, std::uint8_t state, std::string own_user_id) {
    ChatMessage message;
    message.outbox_id = outbox_id;
    message.conversation = std::move(conversation);
    message.sender = std::move(own_user_id);
    message.text = std::move(body);
    message.content_type = type_number(PayloadType::Text);
    // State 0 reads as Waiting, 1 as Unknown because an entry in flight may have arrived, and 2 as
    // Failed, like any other value.
    message.send_failed = state != 0;
    message.send_uncertain = state == 1;
    return message;
}

}  // namespace mirvok

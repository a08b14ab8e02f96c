/*
 * Reads a conversation's pins and flips the pin of one message. The reader turns each server
 * record, with the messages sent beside it, into a pin, sorts the pins and strips them down to
 * refs. Flipping uses that reader twice, first to learn the present state and then to return what
 * the service holds afterwards; no list is kept between calls.
 */
#include "mirvok-core/messages/pins.hpp"

#include <algorithm>

#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok-core/payload/message_id.hpp"

namespace mirvok::core {

expected<std::vector<payload::PinnedMessageRef>, std::string> sync_pinned_messages(
    ApiClient& client, const ConversationKey& key) {
    JsonValue body = JsonValue::object();
    body["channel_id"] = key.channel_id;
    body["channel_type"] = key.kind;
    body["version"] = 0;
    auto reply = client.post_json("message/pinned/sync", body);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    const JsonValue* records = payload::json_member(*reply, "pinned_messages");
    if (!records || !records->is_array()) {
        return unexpected(std::string(kPinnedFormatText));
    }
    const auto messages = payload::json_array_field(*reply, "messages");
    std::vector<payload::PinnedMessage> pins;
    for (const JsonValue& record : *records) {
        // A record that yields no pin is dropped by itself; the others are still listed.
        if (auto pin = payload::pinned_message_from_json(messages, record)) {
            pins.push_back(std::move(*pin));
        }
    }
    std::ranges::stable_sort(
        pins, [](const payload::PinnedMessage& a, const payload::PinnedMessage& b) {
            // Pins given as (version, seq) = (5, 99), (7, 10), (7, 30) come out as (7, 30), (7,
            // 10), (5, 99): seq only decides between equal versions.
            return a.version != b.version ? a.version > b.version : a.message_seq > b.message_seq;
        });
    std::vector<payload::PinnedMessageRef> listed;
    listed.reserve(pins.size());
    for (payload::PinnedMessage& pin : pins) {
        listed.push_back({std::move(pin.message_id), std::move(pin.text), pin.message_seq});
    }
    return listed;
}

expected<std::vector<payload::PinnedMessageRef>, std::string> pin_message(
    ApiClient& client, const ChatMessage& message, bool pin) {
    const std::uint8_t kind = message.conversation.kind;
    if ((kind != kPersonConversation && kind != kGroupConversation) ||
        !payload::decimal_message_id(message.id) || message.seq == 0) {
        return unexpected(std::string(kCannotPinText));
    }
    auto current = sync_pinned_messages(client, message.conversation);
    if (!current) {
        return current;
    }
    const bool pinned = std::ranges::any_of(
        *current, [&](const payload::PinnedMessageRef& p) { return p.message_id == message.id; });
    // A toggle sent for a message already in the wanted state would undo it.
    if (pinned == pin) {
        return current;
    }
    JsonValue body = JsonValue::object();
    body["channel_id"] = message.conversation.channel_id;
    body["channel_type"] = kind;
    body["message_id"] = message.id;
    body["message_seq"] = message.seq;
    if (auto reply = client.post_json("message/pinned", body); !reply) {
        return unexpected(std::move(reply.error()));
    }
    // An error here arrives after the pin has changed. Calling again with the same `pin` does not
    // flip it back, because the state is compared first.
    return sync_pinned_messages(client, message.conversation);
}

}  // namespace mirvok::core

// What the real-time client tests share: an `ImClient` made from a library beside the test
// program with its SDK-event queue, a polling loop that gathers the events as the real-time loop
// would take them, and one-line descriptions of events ("108 c-1/1 m1,m3") for exact tables.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mirvok-core/library_loader.hpp"
#include "mirvok-core/realtime/im_client.hpp"
#include "mirvok/message_detail_json.hpp"

namespace mirvok::core::realtime {

using namespace std::chrono_literals;
using Events = std::vector<std::unique_ptr<WorkerEvent>>;

// Falls back to the bare file name when the program's directory cannot be found. The failure is
// already recorded by then, and the caller still gets a string to load.
inline std::string beside(const std::string& file) {
    auto path = program_sibling_path(file);
    EXPECT_TRUE(path) << path.error();
    return path.value_or(file);
}

// Gives a fixed identity, so a test changes only the field it is about and can compare the rest
// with known values such as "user-1".
inline ImEndpoint tcp_endpoint(std::uint16_t port) {
    return {.tcp_host = "127.0.0.1",
            .ws_urls = {},
            .uid = "user-1",
            .token = "token-1",
            .device_id = "device-1",
            .tcp_port = port};
}

// No TCP line: only the WebSocket addresses.
inline ImEndpoint ws_endpoint(std::vector<std::string> urls) {
    // Built from the TCP endpoint so that user, token and device stay the same. A test can then
    // change the kind of line without changing who signs in.
    ImEndpoint endpoint = tcp_endpoint(0);
    endpoint.tcp_host = "";
    endpoint.ws_urls = std::move(urls);
    return endpoint;
}

inline std::string key_text(const ConversationKey& key) {
    return key.channel_id + "/" + std::to_string(key.kind);
}

// The kind number and the fields a test compares: conversations as "id/kind".
inline std::string describe(const WorkerEvent& event) {
    std::string out = std::to_string(static_cast<int>(event.kind()));
    // Puts the space before the part, so a field with empty text still leaves its space at that
    // place.
    const auto add = [&out](const std::string& part) { out += " " + part; };
    if (const auto* e = as<WorkerEvent::BotAnswerText>(event)) {
        add(e->answer_key);
        add(e->text);
    } else if (const auto* e = as<WorkerEvent::ConversationRemoved>(event)) {
        add(key_text(e->conversation));
    } else if (const auto* e = as<WorkerEvent::AvatarChanged>(event)) {
        add(key_text(e->subject));
    } else if (const auto* e = as<WorkerEvent::AvatarVersionChanged>(event)) {
        add(key_text(e->subject));
        add(std::to_string(e->version));
    } else if (const auto* e = as<WorkerEvent::GroupNameChanged>(event)) {
        add(key_text(e->group));
    } else if (const auto* e = as<WorkerEvent::GroupProfileChanged>(event)) {
        add(key_text(e->group));
    } else if (const auto* e = as<WorkerEvent::GroupMemberMuted>(event)) {
        add(key_text(e->group));
        add(e->member_uid);
        add(std::to_string(e->mute_until));
    } else if (const auto* e = as<WorkerEvent::GroupMemberStateChanged>(event)) {
        add(key_text(e->group));
    } else if (const auto* e = as<WorkerEvent::ConnectionState>(event)) {
        // For example, kind 84 with state 3 becomes "84 3", the line that the connection tests
        // wait for.
        add(std::to_string(e->state));
    } else if (const auto* e = as<WorkerEvent::PinnedMessagesSyncRequested>(event)) {
        add(key_text(e->conversation));
    } else if (const auto* e = as<WorkerEvent::ReactionsSyncRequested>(event)) {
        add(key_text(e->conversation));
    } else if (const auto* e = as<WorkerEvent::ConversationRefreshHint>(event)) {
        add(key_text(e->conversation));
    } else if (const auto* e = as<WorkerEvent::HistoryStateChanged>(event)) {
        add(key_text(e->conversation));
    } else if (const auto* e = as<WorkerEvent::MessagesDeleted>(event)) {
        add(key_text(e->conversation));
        // The ids are joined into one field, with a comma only from the second on: m1 and m3 give
        // "m1,m3". An event without ids ends in a space after the conversation.
        std::string ids;
        for (const std::string& id : e->message_ids) {
            ids += (ids.empty() ? "" : ",") + id;
        }
        add(ids);
    } else if (const auto* e = as<WorkerEvent::HistoryCleared>(event)) {
        add(key_text(e->conversation));
        add(std::to_string(e->cleared_through));
    } else if (const auto* e = as<WorkerEvent::ReadCursorUpdated>(event)) {
        add(key_text(e->conversation));
        add(std::to_string(e->unread));
    } else if (const auto* e = as<WorkerEvent::UnreadSnapshotApplied>(event)) {
        add(key_text(e->conversation));
        // Three numbers in one field, in the order unread, last, read: 2 unread with last 9 and
        // read to 7 gives "2/9/7".
        add(std::to_string(e->snapshot.unread) + "/" + std::to_string(e->snapshot.last_seq) + "/" +
            std::to_string(e->snapshot.read_to));
    } else if (const auto* e = as<WorkerEvent::MessageReceived>(event)) {
        add(key_text(e->message.conversation));
        add(e->message.id);
    } else if (const auto* e = as<WorkerEvent::PendingMessages>(event)) {
        add(key_text(e->pending.message.conversation));
        add(e->pending.message.id);
        add(e->pending.message.text);
    } else if (const auto* e = as<WorkerEvent::StreamMessage>(event)) {
        add(key_text(e->conversation));
        add(e->message_id);
    } else if (const auto* e = as<WorkerEvent::StreamEnded>(event)) {
        add(key_text(e->conversation));
        add(e->message_id);
        add(std::to_string(e->message_seq));
    } else if (const auto* e = as<WorkerEvent::SendAck>(event)) {
        // Four numbers in fixed order. An acknowledgement for sequence 4 with message 70, message
        // sequence 12 and reason 1 adds " 4 70 12 1".
        add(std::to_string(e->client_seq));
        add(std::to_string(e->message_id));
        add(std::to_string(e->message_seq));
        add(std::to_string(e->reason));
    } else if (const auto* e = as<WorkerEvent::RealtimeUnavailable>(event)) {
        add(e->unavailable ? "true" : "false");
    } else if (const auto* e = as<WorkerEvent::DeliveryFlags>(event)) {
        add(std::to_string(e->outbox_id));
    } else if (const auto* e = as<WorkerEvent::OutboxListChanged>(event)) {
        add(std::to_string(e->outbox_id));
    } else if (const auto* e = as<WorkerEvent::MessageQueued>(event)) {
        add(key_text(e->message.conversation));
        // The dash stands in for a missing id, so the text and the state after it keep their
        // places.
        add(e->message.outbox_id ? std::to_string(*e->message.outbox_id) : "-");
        add(e->message.text);
        add(e->message.send_failed ? "failed" : "waiting");
    } else if (const auto* e = as<WorkerEvent::MessageSent>(event)) {
        add(std::to_string(e->message_id));
        add(std::to_string(e->outbox_id));
        add(std::to_string(e->message_seq));
        add(e->accepted ? "accepted" : "refused");
    } else if (const auto* e = as<WorkerEvent::SendRejected>(event)) {
        add(key_text(e->conversation));
        add(std::to_string(e->reason));
    } else if (const auto* e = as<WorkerEvent::OperationFailed>(event)) {
        add(std::string(label(e->scope)));
        add(e->message);
    } else if (const auto* e = as<WorkerEvent::OutboxMessageCancelled>(event)) {
        add(key_text(e->conversation));
        add(std::to_string(e->outbox_id));
    } else if (const auto* e = as<WorkerEvent::OutboxRetrying>(event)) {
        add(key_text(e->conversation));
        add(std::to_string(e->outbox_id));
    } else if (const auto* e = as<WorkerEvent::OutboxSendFailed>(event)) {
        add(key_text(e->conversation));
        add(std::to_string(e->outbox_id));
        add(e->text);
    } else if (const auto* e = as<WorkerEvent::MessagesStored>(event)) {
        // Only the number of messages is shown. A test that cares about their contents has to look
        // at the event itself.
        add(std::to_string(e->messages.size()));
    } else if (const auto* e = as<WorkerEvent::PendingMessageConfirmed>(event)) {
        add(key_text(e->message.conversation));
        add(e->message.id);
    } else if (const auto* e = as<WorkerEvent::GroupLeft>(event)) {
        add(key_text(e->group));
        add(std::to_string(e->action));
    } else if (const auto* e = as<WorkerEvent::UnreadCleared>(event)) {
        add(key_text(e->conversation));
    } else if (const auto* e = as<WorkerEvent::UnreadClearFailed>(event)) {
        add(key_text(e->conversation));
    }
    return out;
}

// Keeps the order of arrival. The pointers are dereferenced unchecked, so the list must hold no
// null entry.
inline std::vector<std::string> describe_all(const Events& events) {
    std::vector<std::string> lines;
    for (const auto& event : events) {
        lines.push_back(describe(*event));
    }
    return lines;
}

// The fields a received message takes from its payload, in one line.
inline std::string payload_fields(const ChatMessage& m) {
    return "type=" + std::to_string(m.content_type) + " text=" + m.text +
           " attachment=" + m.attachment.value_or("-") + " invite=" + m.group_invite.value_or("-") +
           " detail=" + (m.detail ? serialize_message_detail_json(*m.detail) : "-") +
           " keyboard=" + (m.bot_keyboard ? serialize_bot_keyboard_json(*m.bot_keyboard) : "-");
}

// False for events of other kinds, so it can serve directly as a stop condition on a mixed stream.
inline bool is_state(const WorkerEvent& event, std::int32_t state) {
    const auto* e = as<WorkerEvent::ConnectionState>(event);
    return e != nullptr && e->state == state;
}

// A client of the library file `library` with the receiving end of its SDK-event queue.
struct Harness {
    // Declared before the client and therefore destroyed after it: events that the client still
    // sends while it goes down find their queue alive.
    SdkEventReceiver events;
    // Stays empty when creation failed. The polling helpers dereference it unchecked, so tests
    // assert it first.
    std::optional<ImClient> client;

    explicit Harness(const std::string& library = "libtazu.so") {
        auto [sender, receiver] = unbounded<std::unique_ptr<WorkerEvent>>();
        events = std::move(receiver);
        // The sender is moved in and no copy stays here. Once the client has gone, the receiver
        // can therefore report that the queue has ended.
        auto made = ImClient::create_from(beside(library), std::move(sender));
        EXPECT_TRUE(made) << made.error();
        if (made) {
            client.emplace(std::move(*made));
        }
    }

    // What is waiting, without polling.
    Events take() {
        Events taken;
        // Stops in the same way on an empty queue and on one whose senders are gone; a caller who
        // needs the difference must ask the receiver itself.
        while (auto event = events.try_receive()) {
            taken.push_back(std::move(*event));
        }
        return taken;
    }

    // Polls and gathers events until `stop(last event)` holds or `limit` passes.
    template <class Stop>
    Events poll_until(Stop stop, std::chrono::milliseconds limit = 5s) {
        Events seen;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            // The client's I/O moves on only while it is polled, so a test that merely slept would
            // see nothing happen.
            client->poll(5);
            while (auto event = events.try_receive()) {
                seen.push_back(std::move(*event));
                // Returns at the first match and leaves later events in the queue for the next
                // call or for `take`.
                if (stop(*seen.back())) {
                    return seen;
                }
            }
        }
        return seen;
    }

    // Polls for `span`, gathering everything.
    Events poll_for(std::chrono::milliseconds span) {
        // The condition never holds, so the whole span is used. That is what a test needs to show
        // that nothing arrives.
        return poll_until([](const WorkerEvent&) { return false; }, span);
    }

    // Connects and polls until the library reports connected; the states seen, in order.
    std::vector<std::string> connect(const ImEndpoint& endpoint) {
        const auto connected = client->connect(endpoint);
        // A refused connect is recorded but does not stop the function, which then polls until the
        // default limit of 5 s. Tests that expect a refusal call the client directly.
        EXPECT_TRUE(connected) << connected.error();
        // Events of other kinds are described as well, so a comparison with an exact list also
        // notices those.
        return describe_all(
            poll_until([](const WorkerEvent& e) { return is_state(e, QV_STATE_CONNECTED); }));
    }
};

}  // namespace mirvok::core::realtime

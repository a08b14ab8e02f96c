/*
 * Keeps the connection of one real-time loop as a small state machine held in Loop. connect and
 * switch_line start the client on an endpoint; the states it reports then pass through
 * handle_connection_state, which updates the loop, forwards the event and notes when a fresh
 * endpoint is needed. The last two functions run after each poll and turn those notes into
 * requests to the main dispatch loop. A failed post leaves its note set, so the next poll tries
 * again.
 */
#include "mirvok-core/realtime/connection.hpp"

#include <utility>

#include "mirvok-core/realtime/reason_texts.hpp"
#include "mirvok-core/realtime/sends.hpp"

namespace mirvok::core::realtime {

namespace {

// Relies on the numeric order of the library's states: each value between the bounds, both
// included, counts as connecting.
bool connecting(std::int32_t state) {
    return state >= QV_STATE_CONNECTING && state <= QV_STATE_RECONNECTING;
}

std::optional<std::string> current_media_base(ImClient& client) {
    std::optional<std::string> base;
    client.context().with_media_base([&base](std::string_view text) { base = std::string(text); });
    return base;
}

bool post_connect(Loop& loop) {
    RequestSender* main = loop.main_requests();
    return main != nullptr && post_request(*main, std::make_unique<WorkerRequest::Connect>());
}

// Makes the group check and the read report due at once, and clears the request flags so that the
// next outage can ask for an endpoint again.
void comes_online(Loop& loop) {
    const LoopInstant now = loop.clock.now();
    if (loop.main_requests() != nullptr) {
        loop.post_new<WorkerEvent::RealtimeUnavailable>(false);
    }
    if (transport::HostTransport* installed = loop.client->transport()) {
        installed->mark_established();
    }
    loop.known_groups.clear();
    loop.queued_groups.clear();
    loop.group_check_at = now;
    loop.read_report_at = now;
    ++loop.group_generation;
    loop.reconnect_at.reset();
    if (loop.unanswered_sends && !loop.settle_from) {
        loop.settle_from = now;  // a sync begun from here reaches the service over a live path
    }
    loop.connect_wanted = false;
    loop.connect_posted = false;
    loop.reconnect_posted = false;
}

// The fallback of a failed line switch: the previous endpoint again, or nothing.
void return_to_previous_line(Loop& loop, std::optional<std::string> saved_base) {
    loop.client->context().set_media_base(std::move(saved_base));
    loop.switch_events.clear();
    // The drain must follow the close and precede the new connect: it discards what the abandoned
    // line had queued, so that those events are not taken for the old endpoint's.
    loop.client->close();
    while (loop.sdk_events.try_receive()) {
    }
    if (loop.endpoint && loop.client->connect(*loop.endpoint)) {
        loop.polling = true;
        return;
    }
    loop.post_new<WorkerEvent::ConnectionState>(0);
    loop.post_new<WorkerEvent::RealtimeUnavailable>(true);
    loop.polling = false;
    loop.state = 0;
}

}  // namespace

void connect(Loop& loop, const ImEndpoint& endpoint, bool with_api_base) {
    // While connecting to A, a request for B goes ahead either way. Once online at A, it goes
    // ahead only with an API base.
    const bool same = loop.endpoint == endpoint;
    const bool ignored = with_api_base ? same && (loop.online || connecting(loop.state))
                                       : loop.online || (connecting(loop.state) && same);
    if (ignored) {
        return;
    }
    auto connected = loop.client->connect(endpoint);
    if (!connected) {
        loop.fail(OperationScope::Connect, std::move(connected.error()));
        // Reporting state 0 through the normal path clears loop.online, so a later connected state
        // runs comes_online again. loop.endpoint keeps its old value.
        if (loop.client->dropped_session()) {
            handle_connection_state(loop, std::make_unique<WorkerEvent::ConnectionState>(0), 0);
        }
        return;
    }
    abandon_pending_sends(loop);
    loop.endpoint = endpoint;
    loop.polling = true;
}

void switch_line(Loop& loop, RealtimeCommand::SwitchLine command) {
    const std::string new_base = command.api_base.href();
    if (loop.online && loop.endpoint == command.endpoint) {
        if (command.reply.try_send(expected<void, std::string>())) {
            if (command.commit.receive()) {
                loop.client->context().set_media_base(new_base);
            }
        }
        return;
    }
    std::optional<std::string> saved_base = current_media_base(*loop.client);
    // Set before connecting, because messages received during the switch already have their media
    // URLs rewritten to this base.
    loop.client->context().set_media_base(new_base);
    abandon_pending_sends(loop);
    expected<void, std::string> outcome = loop.client->connect(command.endpoint);
    if (outcome) {
        outcome = loop.client->await_line_switch(loop.sdk_events, loop.inputs.commands,
                                                 loop.switch_events,
                                                 [&clock = loop.clock] { return clock.now(); });
    }
    // Read before `outcome` is moved into the reply. The commit is awaited only after a successful
    // switch whose reply was delivered.
    const bool done = outcome.has_value();
    const bool delivered = command.reply.try_send(std::move(outcome)).has_value();
    if (done && delivered && command.commit.receive()) {
        loop.endpoint = command.endpoint;
        loop.polling = true;
    } else {
        return_to_previous_line(loop, std::move(saved_base));
    }
    // Cleared on both paths, so that the next connected state, even one kept in switch_events,
    // runs comes_online.
    loop.online = false;
}

void handle_connection_state(Loop& loop, EventPtr event, std::int32_t state) {
    loop.state = state;
    switch (state) {
        case QV_STATE_CONNECTED:
            if (!loop.online) {
                comes_online(loop);
            }
            break;
        case QV_STATE_RECONNECTING:
            loop.read_report_at.reset();
            // Armed once per outage: repeated reconnecting reports do not push the deadline back.
            if (loop.main_requests() != nullptr && !loop.reconnect_posted && !loop.reconnect_at) {
                loop.reconnect_at = loop.clock.now() + kReconnectGrace;
            }
            break;
        case QV_STATE_CLOSED:
            loop.read_report_at.reset();
            loop.reconnect_at.reset();
            break;
        default:
            loop.read_report_at.reset();
            break;
    }
    loop.post(std::move(event));
    // Needs loop.online as it was before this state, so the flag is updated last.
    if (loop.online && state != QV_STATE_CONNECTED) {
        loop.connection_lost = true;
    }
    if (state == QV_STATE_RECONNECTING || state == QV_STATE_CLOSED) {
        if (const auto text = reason_text(loop.client->last_reason())) {
            loop.fail(OperationScope::ImConnection, std::string(*text));
        }
    }
    if (state == QV_STATE_CLOSED && loop.main_requests() != nullptr) {
        const std::uint8_t reason = loop.client->last_reason();
        // Both reasons lead to a connect request, but only failed authentication also marks
        // real-time as unavailable.
        if (reason == kReasonAuthFailed) {
            loop.post_new<WorkerEvent::RealtimeUnavailable>(true);
        }
        if ((reason == kReasonAuthFailed || reason == kReasonKickedOut) && !loop.connect_posted) {
            loop.connect_wanted = true;
        }
    }
    loop.online = state == QV_STATE_CONNECTED;
}

void post_connect_request(Loop& loop) {
    if (loop.connect_wanted && post_connect(loop)) {
        loop.connect_wanted = false;
        loop.connect_posted = true;
    }
}

void check_reconnect_deadline(Loop& loop) {
    // With the 5 s grace, a drop at 100 s posts nothing at 104 s and posts from 105 s on. The
    // unavailable event waits until the request is accepted.
    if (!loop.reconnect_at || loop.clock.now() < *loop.reconnect_at) {
        return;
    }
    if (post_connect(loop)) {
        loop.post_new<WorkerEvent::RealtimeUnavailable>(true);
        loop.reconnect_posted = true;
        loop.reconnect_at.reset();
    }
}

}  // namespace mirvok::core::realtime

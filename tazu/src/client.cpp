/*
 * Turns what the session reports into calls of the handle's callbacks. The session calls a lambda,
 * which lets the text-stream table see states, messages and events first, then builds the C record
 * on the stack and passes it on.
 */
#include "client.hpp"

#include "client_records.hpp"

namespace qv {

std::int32_t exported_state(net::SessionState state) {
    // Values outside 1 to 5 collapse to 0, so 3 stays 3 while 6 gives 0.
    const auto value = static_cast<std::int32_t>(state);
    return value >= 1 && value <= 5 ? value : 0;
}

namespace {

template <class Callback, class Record>
void report(const CallbackSlot<Callback>& slot, const Record& record) {
    // The slot is read at report time, so a callback registered after connecting still takes
    // effect.
    if (slot.function != nullptr) {
        const auto c_record = to_c_record(record);
        slot.function(&c_record, slot.user_data);
    }
}

}  // namespace

void connect_adapters(qv_client& client, net::Session& session) {
    qv_client* c = &client;
    session.set_on_state([c](net::SessionState state) {
        c->streams.on_session_state(state);
        if (c->on_state.function != nullptr) {
            c->on_state.function(exported_state(state), c->on_state.user_data);
        }
    });
    session.set_on_message([c](const net::IncomingMessage& message) {
        c->streams.track_message(message);
        // Tracking came first, so a non-persisted message withheld here is still known to the
        // stream table.
        if (!c->persistent_only || !message.not_persisted) {
            report(c->on_message, message);
        }
    });
    session.set_on_game(
        [c](const net::IncomingGameMessage& message) { report(c->on_game, message); });
    session.set_on_cmd([c](const net::IncomingCmd& message) { report(c->on_cmd, message); });
    session.set_on_event([c](const proto::EventPacket& event) {
        c->streams.on_text_stream_event(event);
        report(c->on_event, event);
    });
    session.set_on_sub([c](const net::SubResult& result) { report(c->on_sub, result); });
    session.set_on_sendack([c](const net::SendResult& result) { report(c->on_sendack, result); });
}

}  // namespace qv

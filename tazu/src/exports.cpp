// The exported functions of libtazu.so. Nothing but result values leaves them: every failure
// raised inside is caught here.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string_view>
#include <thread>
#include <type_traits>

#include "client.hpp"
#include "external_connection.hpp"
#include "net/resolving_connection.hpp"
#include "proto/packets.hpp"

using qv::BusyScope;
using qv::net::Session;

// The record layouts are part of the interface.
static_assert(offsetof(qv_connect_options, port) == 8 &&
              offsetof(qv_connect_options, device_kind) == 40 &&
              offsetof(qv_connect_options, connect_value) == 48 &&
              sizeof(qv_connect_options) == 56);
static_assert(offsetof(qv_message, channel_type) == 16 && offsetof(qv_message, message_id) == 24 &&
              offsetof(qv_message, message_seq) == 32 && offsetof(qv_message, payload) == 40 &&
              offsetof(qv_message, setting_bit7) == 48 &&
              offsetof(qv_message, client_msg_no) == 56 && offsetof(qv_message, timestamp) == 64 &&
              offsetof(qv_message, stream) == 72 && sizeof(qv_message) == 80);
static_assert(offsetof(qv_game_message, action) == 40 &&
              offsetof(qv_game_message, schema_version) == 56 &&
              offsetof(qv_game_message, setting_bit7) == 60 &&
              offsetof(qv_game_message, client_msg_no) == 64 &&
              offsetof(qv_game_message, timestamp) == 72 && sizeof(qv_game_message) == 80);
static_assert(offsetof(qv_cmd_message, cmd) == 40 && offsetof(qv_cmd_message, sign) == 56 &&
              offsetof(qv_cmd_message, timestamp) == 72 && sizeof(qv_cmd_message) == 80);
static_assert(offsetof(qv_event, number) == 16 && offsetof(qv_event, data) == 24 &&
              offsetof(qv_event, data_len) == 32 && sizeof(qv_event) == 40);
static_assert(offsetof(qv_sub_result, channel_type) == 8 &&
              offsetof(qv_sub_result, subscribe) == 9 && offsetof(qv_sub_result, reason) == 10 &&
              sizeof(qv_sub_result) == 16);
static_assert(offsetof(qv_send_ack, message_id) == 8 && offsetof(qv_send_ack, message_seq) == 16 &&
              offsetof(qv_send_ack, reason) == 20 && sizeof(qv_send_ack) == 24);
static_assert(offsetof(qv_transport, connect) == 8 && offsetof(qv_transport, close) == 32 &&
              sizeof(qv_transport) == 40);

namespace {

constexpr std::int32_t kMaxExternalWaitMs = 10;
// With a caller transport, the poll asks it again after a quarter of the time the stream has
// been quiet (at least this long), so an answer that follows a send or a report is taken within
// a fraction of its own delay, while an idle stream is asked only every 10 ms.
constexpr auto kMinTransportWait = std::chrono::microseconds(20);
constexpr int kQuietShare = 4;
// While SENDACKs are awaited, for this long after the stream moved, the poll asks again at once,
// only yielding the processor in between: with the sleeping steps an answer waited some 80
// microseconds on average before it was taken, a third of a loopback round of sends. Received
// data that no send waits for is left to gather instead, so that one pump takes it together and
// its acknowledgements go out together.
constexpr auto kEagerWindow = std::chrono::microseconds(500);

std::string_view text_or_empty(const char* text) {
    return text == nullptr ? std::string_view() : text;
}

// The shape every request shares: a handle with a session and the required texts, `busy` put
// back afterwards, and 0 for anything that failed, also inside.
template <class Request>
auto run_request(qv_client* client, bool arguments_present, Request&& request) {
    using Result = typename std::invoke_result_t<Request&, Session&>::value_type;
    if (client == nullptr || !client->session || !arguments_present) {
        return Result{};
    }
    BusyScope busy(*client);
    try {
        const auto outcome = request(*client->session);
        return outcome ? *outcome : Result{};
    } catch (...) {
        return Result{};
    }
}

template <class Slot, class Callback>
void store(qv_client* client, Slot qv_client::*slot, Callback callback, void* user_data) {
    if (client != nullptr) {
        client->*slot = {callback, user_data};
    }
}

// qv_poll with a caller transport: what is queued is taken at once; otherwise the wait is spent
// until the dispatcher or the transport reports something. While SENDACKs are awaited and the
// stream moved a moment ago, the transport is asked again at once (see kEagerWindow); after
// that, with a wake-up descriptor the dispatcher sleeps on it, and without one the wait goes in
// steps (see kQuietShare) that ask the transport again. A poll with time to wait asks once more
// after it even when the thread ran so late that none was left: what came in meanwhile is this
// poll's.
bool poll_with_transport(qv_client& client, std::int32_t timeout_ms) {
    using Clock = std::chrono::steady_clock;
    qv::net::EpollDispatcher& dispatcher = *client.dispatcher;
    qv::ExternalConnection& external = *client.external;
    const std::int32_t wait_ms = std::clamp(timeout_ms, 0, kMaxExternalWaitMs);
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(wait_ms);
    bool worked = dispatcher.poll(0);
    worked = external.pump() || worked;
    const bool answers_awaited = client.session && client.session->awaits_sendacks();
    bool asked_again = wait_ms == 0;
    for (Clock::time_point now = Clock::now(); !worked && (now < end || !asked_again);
         now = Clock::now()) {
        const Clock::duration quiet = external.quiet_for(now);
        if (answers_awaited && quiet < kEagerWindow) {
            std::this_thread::yield();
            worked = dispatcher.poll(0);
        } else if (client.wakeup) {
            const auto left =
                std::max(std::chrono::duration_cast<std::chrono::milliseconds>(end - now),
                         std::chrono::milliseconds::zero());
            if (left.count() == 0 && asked_again) {
                break;
            }
            // A closed stream's transport is not asked, so its descriptor is not waited on.
            if (external.is_open()) {
                client.wakeup->arm();
            }
            worked = dispatcher.poll(static_cast<std::int32_t>(left.count()));
        } else {
            const Clock::duration step = std::min<Clock::duration>(
                std::max<Clock::duration>(quiet / kQuietShare, kMinTransportWait), end - now);
            const auto step_ms = std::chrono::duration_cast<std::chrono::milliseconds>(step);
            if (step_ms.count() > 0) {
                // Due timers end the wait too.
                worked = dispatcher.poll(static_cast<std::int32_t>(step_ms.count()));
            } else {
                // Below the dispatcher's millisecond, whose timers are not due yet either.
                std::this_thread::sleep_for(step);
                worked = dispatcher.poll(0);
            }
        }
        worked = external.pump() || worked;
        asked_again = true;
    }
    return worked;
}

// Ends a session without any report reaching the caller.
void close_quietly(Session& session) {
    session.set_on_state({});
    session.close();
}

}  // namespace

extern "C" {

const char* qv_version(void) {
    return "1.0.0";
}

uint8_t qv_proto_version(void) {
    return qv::proto::kProtocolVersion;
}

qv_client* qv_client_create(void) {
    try {
        auto client = std::make_unique<qv_client>();
        auto dispatcher = qv::net::EpollDispatcher::create();
        if (!dispatcher) {
            return nullptr;
        }
        client->dispatcher = std::move(*dispatcher);
        client->connection = qv::net::make_resolving_connection(*client->dispatcher);
        return client.release();
    } catch (...) {
        return nullptr;
    }
}

void qv_client_destroy(qv_client* client) {
    if (client == nullptr || client->busy) {
        return;
    }
    {
        BusyScope busy(*client);
        try {
            if (client->session) {
                client->session->set_on_sub({});
                close_quietly(*client->session);
            } else {
                client->connection->close();
            }
        } catch (...) {
        }
    }
    delete client;
}

qv_err qv_client_connect(qv_client* client, const qv_connect_options* options) {
    if (client == nullptr || options == nullptr || options->host == nullptr ||
        options->uid == nullptr || options->token == nullptr) {
        return QV_ERR_INVALID_ARG;
    }
    if (client->busy) {
        return QV_ERR_BUSY;
    }
    BusyScope busy(*client);
    try {
        qv::net::SessionOptions copied;
        copied.host = options->host;
        copied.port = options->port;
        copied.uid = options->uid;
        copied.token = options->token;
        copied.device_id = text_or_empty(options->device_id);
        copied.device_kind = options->device_kind == 0 ? 2 : options->device_kind;
        copied.connect_value = options->connect_value;

        auto session = std::make_unique<Session>(*client->connection, *client->dispatcher, copied);
        if (client->session) {
            close_quietly(*client->session);  // its pending subscriptions are still reported
        }
        client->streams.clear();
        client->session = std::move(session);
        qv::connect_adapters(*client, *client->session);
        client->session->start();
        return QV_OK;
    } catch (...) {
        return QV_ERR_INTERNAL;
    }
}

void qv_client_close(qv_client* client) {
    if (client == nullptr || !client->session || client->busy) {
        return;
    }
    BusyScope busy(*client);
    try {
        client->session->close();
    } catch (...) {
    }
}

qv_err qv_client_set_transport(qv_client* client, const qv_transport* transport) {
    if (client == nullptr || (transport != nullptr &&
                              (transport->connect == nullptr || transport->send == nullptr ||
                               transport->poll_read == nullptr || transport->close == nullptr))) {
        return QV_ERR_INVALID_ARG;
    }
    if (client->busy) {
        return QV_ERR_BUSY;
    }
    BusyScope busy(*client);
    try {
        std::unique_ptr<qv::net::Connection> connection;
        qv::ExternalConnection* external = nullptr;
        if (transport != nullptr) {
            auto carried = std::make_unique<qv::ExternalConnection>(*transport);
            external = carried.get();
            connection = std::move(carried);
        } else {
            connection = qv::net::make_resolving_connection(*client->dispatcher);
        }
        if (client->session) {
            close_quietly(*client->session);
            client->session.reset();
        }
        client->wakeup.reset();  // it belonged to the transport being replaced
        client->connection = std::move(connection);
        client->external = external;
        return QV_OK;
    } catch (...) {
        return QV_ERR_INTERNAL;
    }
}

qv_err qv_client_set_transport_wakeup(qv_client* client, int32_t fd) {
    if (client == nullptr || client->external == nullptr || fd < -1) {
        return QV_ERR_INVALID_ARG;
    }
    if (client->busy) {
        return QV_ERR_BUSY;
    }
    try {
        client->wakeup.reset();  // first: the same descriptor may be named again
        if (fd >= 0) {
            auto watched = qv::TransportWakeup::watch(*client->dispatcher, fd);
            if (!watched) {
                return QV_ERR_INVALID_ARG;
            }
            client->wakeup = std::move(*watched);
        }
        return QV_OK;
    } catch (...) {
        return QV_ERR_INTERNAL;
    }
}

int32_t qv_poll(qv_client* client, int32_t timeout_ms) {
    if (client == nullptr || client->busy) {
        return 0;
    }
    BusyScope busy(*client);
    try {
        const bool worked = client->external != nullptr ? poll_with_transport(*client, timeout_ms)
                                                        : client->dispatcher->poll(timeout_ms);
        return worked ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int32_t qv_client_state(qv_client* client) {
    if (client == nullptr || !client->session) {
        return 0;
    }
    return qv::exported_state(client->session->state());
}

uint8_t qv_client_last_reason(qv_client* client) {
    return client != nullptr && client->session ? client->session->last_reason() : 0;
}

void qv_client_on_state(qv_client* client, qv_state_cb callback, void* user_data) {
    store(client, &qv_client::on_state, callback, user_data);
}

void qv_client_on_message(qv_client* client, qv_message_cb callback, void* user_data) {
    store(client, &qv_client::on_message, callback, user_data);
    if (client != nullptr) {
        client->persistent_only = false;
    }
}

void qv_client_on_persistent_message(qv_client* client, qv_message_cb callback, void* user_data) {
    store(client, &qv_client::on_message, callback, user_data);
    if (client != nullptr) {
        client->persistent_only = true;
    }
}

void qv_client_on_game(qv_client* client, qv_game_cb callback, void* user_data) {
    store(client, &qv_client::on_game, callback, user_data);
}

void qv_client_on_cmd(qv_client* client, qv_cmd_cb callback, void* user_data) {
    store(client, &qv_client::on_cmd, callback, user_data);
}

void qv_client_on_event(qv_client* client, qv_event_cb callback, void* user_data) {
    store(client, &qv_client::on_event, callback, user_data);
}

void qv_client_on_sub(qv_client* client, qv_sub_cb callback, void* user_data) {
    store(client, &qv_client::on_sub, callback, user_data);
}

void qv_client_on_sendack(qv_client* client, qv_sendack_cb callback, void* user_data) {
    store(client, &qv_client::on_sendack, callback, user_data);
}

void qv_client_on_text_stream(qv_client* client, qv_text_stream_cb callback, void* user_data) {
    if (client != nullptr) {
        client->streams.set_callback(callback, user_data);
    }
}

uint32_t qv_client_send_content(qv_client* client, const char* channel_id, uint8_t channel_type,
                                const char* payload, uint8_t setting_bit7) {
    return run_request(client, channel_id != nullptr && payload != nullptr, [&](Session& s) {
        return s.send_payload(channel_id, channel_type, payload, setting_bit7 != 0, {});
    });
}

uint32_t qv_client_send_content_with_id(qv_client* client, const char* channel_id,
                                        uint8_t channel_type, const char* payload,
                                        uint8_t setting_bit7, const char* client_msg_no) {
    const bool present = channel_id != nullptr && payload != nullptr && client_msg_no != nullptr &&
                         client_msg_no[0] != '\0';
    return run_request(client, present, [&](Session& s) {
        return s.send_payload(channel_id, channel_type, payload, setting_bit7 != 0, client_msg_no);
    });
}

uint32_t qv_client_send_text(qv_client* client, const char* channel_id, uint8_t channel_type,
                             const char* text, uint8_t setting_bit7) {
    return run_request(client, channel_id != nullptr && text != nullptr, [&](Session& s) {
        return s.send_text(channel_id, channel_type, text, setting_bit7 != 0);
    });
}

uint32_t qv_client_send_cmd(qv_client* client, const char* channel_id, uint8_t channel_type,
                            const char* cmd, const char* param) {
    return run_request(client, channel_id != nullptr && cmd != nullptr, [&](Session& s) {
        return s.send_cmd(channel_id, channel_type, cmd, text_or_empty(param));
    });
}

uint32_t qv_client_send_game(qv_client* client, const char* channel_id, uint8_t channel_type,
                             const char* action, const char* data, uint8_t setting_bit7) {
    return run_request(client, channel_id != nullptr && action != nullptr, [&](Session& s) {
        return s.send_game(channel_id, channel_type, action, text_or_empty(data),
                           setting_bit7 != 0);
    });
}

uint8_t qv_client_subscribe(qv_client* client, const char* channel_id, uint8_t channel_type,
                            const char* param) {
    return run_request(client, channel_id != nullptr, [&](Session& s) {
        return s.subscribe(channel_id, channel_type, text_or_empty(param));
    });
}

uint8_t qv_client_unsubscribe(qv_client* client, const char* channel_id, uint8_t channel_type) {
    return run_request(client, channel_id != nullptr,
                       [&](Session& s) { return s.unsubscribe(channel_id, channel_type); });
}

}  // extern "C"

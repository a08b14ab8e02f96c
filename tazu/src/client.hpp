// The object behind a qv_client handle: it owns the dispatcher, the connection (the library's
// TCP connection or the caller's transport), at most one session and the text-stream table, and
// turns the session's records into the exported callbacks.
//
// `busy` is set while an exported call that can run callbacks is in progress; a call that finds
// it set came from inside a callback and is refused or runs in its restricted form.
#pragma once

#include <cstdint>
#include <memory>

#include "external_connection.hpp"
#include "net/connection.hpp"
#include "net/epoll_dispatcher.hpp"
#include "net/session.hpp"
#include "tazu.h"
#include "text_stream_table.hpp"
#include "transport_wakeup.hpp"

template <class Callback>
struct CallbackSlot {
    Callback function = nullptr;
    void* user_data = nullptr;
};

// Members are destroyed in reverse order: text streams, session, the transport's wake-up,
// connection, dispatcher.
struct qv_client {
    std::unique_ptr<qv::net::EpollDispatcher> dispatcher;
    std::unique_ptr<qv::net::Connection> connection;
    qv::ExternalConnection* external = nullptr;   // the connection, when the caller carries it
    std::unique_ptr<qv::TransportWakeup> wakeup;  // the caller transport's descriptor, if named
    std::unique_ptr<qv::net::Session> session;
    bool busy = false;

    CallbackSlot<qv_state_cb> on_state;
    CallbackSlot<qv_message_cb> on_message;
    bool persistent_only = false;
    CallbackSlot<qv_game_cb> on_game;
    CallbackSlot<qv_cmd_cb> on_cmd;
    CallbackSlot<qv_event_cb> on_event;
    CallbackSlot<qv_sub_cb> on_sub;
    CallbackSlot<qv_sendack_cb> on_sendack;
    qv::TextStreamTable streams;
};

namespace qv {

// Sets `busy` for its lifetime and puts back what it found.
class BusyScope {
  public:
    explicit BusyScope(qv_client& client) : client_(client), saved_(client.busy) {
        client.busy = true;
    }
    ~BusyScope() { client_.busy = saved_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    qv_client& client_;
    bool saved_;
};

// A session state as the exported interface gives it: 1 to 5, and 0 for Idle or anything else.
std::int32_t exported_state(net::SessionState state);

// Routes the session's seven outputs to the handle's callback slots.
void connect_adapters(qv_client& client, net::Session& session);

}  // namespace qv

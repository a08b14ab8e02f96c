// The protocol engine of one connection to the messaging service.
//
// It connects, runs the CONNECT/CONNACK handshake with a fresh X25519 key pair per attempt,
// keeps the connection alive with the heartbeat, reconnects with back-off after failures (not
// after a final reason or `close`), sends content, commands, game messages and subscriptions,
// and decrypts and acknowledges incoming messages (the callback returns before the ACK goes).
// It owns no thread: every method and every callback runs on the thread that polls the
// dispatcher, callbacks synchronously inside the session's own processing. Callbacks may call
// the session's methods (a send, `close`) but must not set callbacks or destroy the session.
// Completions and timers of abandoned attempts are recognised by a generation counter and do
// nothing. A session is not reused after `Closed`.
//
// A failing random generator throws std::runtime_error("drbg seed failed") out of the method or
// poll that drew from it; texts that cannot be encoded are reported as a RequestError.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "net/connection.hpp"
#include "net/dispatcher.hpp"
#include "net/heartbeat.hpp"
#include "net/reconnect.hpp"
#include "net/session_records.hpp"
#include "proto/frame.hpp"
#include "proto/key_agreement.hpp"
#include "proto/packets.hpp"
#include "std_compat/expected.hpp"

namespace qv::net {

// Heartbeat and back-off values in force for a session; the defaults are the protocol's.
struct SessionTiming {
    std::uint64_t heartbeat_interval_ms = 30000;
    std::uint64_t pong_timeout_ms = 10000;
    BackoffSettings backoff;
    RandomSource random_source;  // empty: the per-thread default source
};

enum class RequestError : std::uint8_t {
    text_too_long,  // a text field above 32,767 bytes
    invalid_utf8,   // a text that its JSON envelope cannot carry
};

// 0 when nothing was sent (not connected, or an invalid client message number).
using SendOutcome = mirvok::expected<std::uint32_t, RequestError>;
// false when nothing was sent (not connected).
using SubOutcome = mirvok::expected<bool, RequestError>;

using SendCallback = std::function<void(const SendResult&)>;
using SubCallback = std::function<void(const SubResult&)>;

class Session {
  public:
    inline static constexpr std::int64_t kConnectDeadlineMs = 10000;
    inline static constexpr std::int64_t kRequestTimeoutMs = 10000;

    Session(Connection& connection, Dispatcher& dispatcher, SessionOptions options,
            SessionTiming timing = {});
    // Cancels every timer without calling any callback.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void set_on_state(std::function<void(SessionState)> callback);
    void set_on_message(std::function<void(const IncomingMessage&)> callback);
    void set_on_game(std::function<void(const IncomingGameMessage&)> callback);
    void set_on_cmd(std::function<void(const IncomingCmd&)> callback);
    void set_on_event(std::function<void(const proto::EventPacket&)> callback);
    void set_on_sub(std::function<void(const SubResult&)> callback);
    void set_on_sendack(std::function<void(const SendResult&)> callback);

    // Starts the first attempt; only from `Idle`.
    void start();
    // Ends the session for good: no reconnection, pending requests fail with reason 0.
    void close();

    SendOutcome send_content(std::string_view channel_id, std::uint8_t channel_type,
                             std::string_view content, bool setting_bit7, SendCallback callback,
                             bool flag1, std::string_view client_msg_no);
    // `client_msg_no` is empty (one is generated) or 32 characters of 0-9 and a-f.
    SendOutcome send_payload(std::string_view channel_id, std::uint8_t channel_type,
                             std::string_view payload, bool setting_bit7,
                             std::string_view client_msg_no, SendCallback callback = {});
    SendOutcome send_text(std::string_view channel_id, std::uint8_t channel_type,
                          std::string_view text, bool setting_bit7, SendCallback callback = {});
    SendOutcome send_cmd(std::string_view channel_id, std::uint8_t channel_type,
                         std::string_view cmd, std::string_view param, SendCallback callback = {});
    SendOutcome send_game(std::string_view channel_id, std::uint8_t channel_type,
                          std::string_view action, std::string_view data, bool setting_bit7,
                          SendCallback callback = {});
    SubOutcome send_sub(std::string_view channel_id, std::uint8_t channel_type,
                        proto::SubAction action, std::string_view param, SubCallback callback);
    SubOutcome subscribe(std::string_view channel_id, std::uint8_t channel_type,
                         std::string_view param, SubCallback callback = {});
    SubOutcome unsubscribe(std::string_view channel_id, std::uint8_t channel_type,
                           SubCallback callback = {});

    SessionState state() const { return state_; }
    // Sends of this connection whose SENDACK has not come yet.
    bool awaits_sendacks() const { return unanswered_sends_ > 0; }
    std::uint8_t last_reason() const { return last_reason_; }

  private:
    struct PendingSend {
        std::uint32_t client_seq = 0;
        SendCallback callback;
        TimerId timer = 0;
    };
    struct PendingSub {
        std::string sub_no;
        SubResult result;
        SubCallback callback;
        TimerId timer = 0;
    };

    // Moves to `next`, telling `on_state` on a change; false when a callback moved it on.
    bool enter(SessionState next);
    void begin_connect();
    void on_connected(bool ok);
    void on_data(ByteSpan bytes);
    void dispatch(const proto::Frame& frame);
    void handle_connack(const proto::FixedHeader& header, proto::ByteView body);
    void handle_message(const proto::FixedHeader& header, proto::ByteView body);
    void handle_disconnect(std::uint8_t reason);
    void write_frame(const proto::Bytes& frame);
    void heartbeat_traffic();
    void cancel_connect_timer();
    void complete_pending_send(std::uint32_t client_seq, const SendResult& result);
    void complete_pending_sub(const std::string& sub_no, std::uint8_t reason);
    void fail_all_pending();

    Connection& connection_;
    Dispatcher& dispatcher_;
    SessionOptions options_;
    SessionTiming timing_;

    std::function<void(SessionState)> on_state_;
    std::function<void(const IncomingMessage&)> on_message_;
    std::function<void(const IncomingGameMessage&)> on_game_;
    std::function<void(const IncomingCmd&)> on_cmd_;
    std::function<void(const proto::EventPacket&)> on_event_;
    std::function<void(const SubResult&)> on_sub_;
    std::function<void(const SendResult&)> on_sendack_;

    std::uint32_t client_seq_counter_ = 0;
    std::list<PendingSend> pending_sends_;
    std::size_t unanswered_sends_ = 0;
    std::uint32_t subscription_counter_ = 0;
    std::list<PendingSub> pending_subs_;
    SessionState state_ = SessionState::Idle;
    TimerId connect_timer_ = 0;
    std::uint64_t generation_ = 0;
    proto::FrameBuffer receive_buffer_;
    proto::KeyPair key_pair_;
    std::string session_key_;
    std::string session_iv_;
    std::unique_ptr<Heartbeat> heartbeat_;
    std::unique_ptr<Reconnect> reconnect_;
    bool user_closed_ = false;
    std::uint8_t last_reason_ = 0;
};

}  // namespace qv::net

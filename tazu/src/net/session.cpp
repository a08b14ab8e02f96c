#include "net/session.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <utility>

#include "proto/envelopes.hpp"
#include "proto/message_sign.hpp"
#include "proto/payload_cipher.hpp"
#include "proto/random.hpp"

namespace qv::net {

namespace {

using proto::PacketType;
using proto::ReasonCode;

constexpr std::uint8_t kLocalFailure = static_cast<std::uint8_t>(ReasonCode::LocalFailure);

bool is_client_msg_no(std::string_view text) {
    return text.empty() || (text.size() == 32 && std::ranges::all_of(text, [](char c) {
                                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                            }));
}

// The wire carries unsigned seconds; widening keeps times after 2038 positive.
std::int64_t widen_timestamp(std::uint32_t seconds) {
    return static_cast<std::int64_t>(seconds);
}

std::int32_t narrow_schema_version(std::int64_t version) {
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(version, std::numeric_limits<std::int32_t>::max()));
}

// Which packets each state reads; every other packet is skipped undecoded. Only `Handshaking`
// and `Connected` read at all. CONNECT, SEND, ACK, SUB and type 0 are read in no state, nor is
// PINGREQ: the service's pings get no answer.
struct Accepted {
    PacketType type;
    bool in_handshaking;
    bool in_connected;
};
constexpr std::array kAccepted{
    //       packet                  Handshaking  Connected
    Accepted{PacketType::Connack, true, false},   Accepted{PacketType::Sendack, true, true},
    Accepted{PacketType::Message, true, true},    Accepted{PacketType::Pingresp, true, true},
    Accepted{PacketType::Disconnect, true, true}, Accepted{PacketType::Suback, true, true},
    Accepted{PacketType::Event, false, true},
};

bool accepts(SessionState state, std::uint8_t type) {
    const auto row = std::ranges::find_if(
        kAccepted, [type](const Accepted& a) { return static_cast<std::uint8_t>(a.type) == type; });
    if (row == kAccepted.end()) {
        return false;
    }
    return state == SessionState::Handshaking
               ? row->in_handshaking
               : state == SessionState::Connected && row->in_connected;
}

}  // namespace

Session::Session(Connection& connection, Dispatcher& dispatcher, SessionOptions options,
                 SessionTiming timing)
    : connection_(connection),
      dispatcher_(dispatcher),
      options_(std::move(options)),
      timing_(std::move(timing)) {}

Session::~Session() {
    cancel_connect_timer();
    for (const PendingSend& pending : pending_sends_) {
        dispatcher_.cancel(pending.timer);
    }
    for (const PendingSub& pending : pending_subs_) {
        dispatcher_.cancel(pending.timer);
    }
    // The connection outlives the session; its handlers point here, so an open attempt ends.
    if (state_ == SessionState::Connecting || state_ == SessionState::Handshaking ||
        state_ == SessionState::Connected) {
        connection_.close();
    }
}

void Session::set_on_state(std::function<void(SessionState)> callback) {
    on_state_ = std::move(callback);
}
void Session::set_on_message(std::function<void(const IncomingMessage&)> callback) {
    on_message_ = std::move(callback);
}
void Session::set_on_game(std::function<void(const IncomingGameMessage&)> callback) {
    on_game_ = std::move(callback);
}
void Session::set_on_cmd(std::function<void(const IncomingCmd&)> callback) {
    on_cmd_ = std::move(callback);
}
void Session::set_on_event(std::function<void(const proto::EventPacket&)> callback) {
    on_event_ = std::move(callback);
}
void Session::set_on_sub(std::function<void(const SubResult&)> callback) {
    on_sub_ = std::move(callback);
}
void Session::set_on_sendack(std::function<void(const SendResult&)> callback) {
    on_sendack_ = std::move(callback);
}

bool Session::enter(SessionState next) {
    if (state_ != next) {
        state_ = next;
        if (on_state_) {
            on_state_(next);
        }
    }
    return state_ == next;
}

void Session::start() {
    if (state_ != SessionState::Idle) {
        return;
    }
    user_closed_ = false;
    if (!reconnect_) {
        reconnect_ =
            std::make_unique<Reconnect>(dispatcher_, timing_.backoff, timing_.random_source);
    }
    begin_connect();
}

void Session::close() {
    if (state_ == SessionState::Closed) {
        return;
    }
    ++generation_;
    user_closed_ = true;
    cancel_connect_timer();
    if (heartbeat_) {
        heartbeat_->stop();
    }
    if (reconnect_) {
        reconnect_->cancel();
    }
    connection_.close();
    enter(SessionState::Closed);
    fail_all_pending();
}

void Session::begin_connect() {
    cancel_connect_timer();
    const std::uint64_t generation = ++generation_;
    key_pair_ = proto::generate_x25519_keypair();
    // The previous connection's key must not read what arrives before this attempt's CONNACK.
    session_key_.clear();
    session_iv_.clear();
    receive_buffer_ = proto::FrameBuffer();
    if (!enter(SessionState::Connecting)) {
        return;
    }
    connect_timer_ = dispatcher_.schedule(kConnectDeadlineMs, [this, generation] {
        if (generation_ == generation) {
            connect_timer_ = 0;
            handle_disconnect(kLocalFailure);
        }
    });
    connection_.connect(options_.host, options_.port, [this, generation](bool ok) {
        if (generation_ == generation) {
            on_connected(ok);
        }
    });
}

void Session::on_connected(bool ok) {
    if (!ok) {
        handle_disconnect(kLocalFailure);
        return;
    }
    enter(SessionState::Handshaking);
    connection_.start_reading([this](ByteSpan bytes) { on_data(bytes); },
                              [this] { handle_disconnect(kLocalFailure); });
    if (state_ != SessionState::Handshaking) {
        return;
    }
    proto::ConnectPacket connect;
    connect.version = proto::kProtocolVersion;
    connect.device_kind = options_.device_kind;
    connect.device_id = options_.device_id;
    connect.uid = options_.uid;
    connect.token = options_.token;
    connect.connect_value = static_cast<std::uint64_t>(options_.connect_value);
    connect.client_key = proto::encode_public_key(key_pair_.public_key);
    proto::Bytes frame;
    try {
        proto::encode_connect(connect, frame);
    } catch (const std::length_error&) {
        // Options that cannot be encoded can never be accepted: this attempt fails locally.
        handle_disconnect(kLocalFailure);
        return;
    }
    write_frame(frame);
}

void Session::on_data(ByteSpan bytes) {
    receive_buffer_.append(bytes);
    while (state_ == SessionState::Handshaking || state_ == SessionState::Connected) {
        const proto::FrameResult next = receive_buffer_.next_frame();
        if (next.status == proto::FrameStatus::need_more) {
            return;
        }
        if (next.status == proto::FrameStatus::malformed) {
            handle_disconnect(kLocalFailure);
            return;
        }
        dispatch(next.frame);
    }
}

void Session::dispatch(const proto::Frame& frame) {
    const proto::FixedHeader& header = frame.header;
    if (!accepts(state_, header.type)) {
        return;
    }
    switch (static_cast<PacketType>(header.type)) {
        case PacketType::Connack:
            handle_connack(header, frame.body);
            return;
        case PacketType::Sendack: {
            heartbeat_traffic();
            unanswered_sends_ -= unanswered_sends_ > 0 ? 1 : 0;
            const auto decoded = proto::decode_sendack(header, frame.body);
            if (!decoded.ok) {
                return;
            }
            const SendResult result{decoded.packet.client_seq, decoded.packet.message_id,
                                    decoded.packet.message_seq,
                                    static_cast<std::uint8_t>(decoded.packet.reason)};
            complete_pending_send(result.client_seq, result);
            if (on_sendack_) {
                on_sendack_(result);
            }
            return;
        }
        case PacketType::Message:
            heartbeat_traffic();
            handle_message(header, frame.body);
            return;
        case PacketType::Pingresp:
            if (heartbeat_) {
                heartbeat_->on_pong();
            }
            return;
        case PacketType::Disconnect: {
            const auto decoded = proto::decode_disconnect(header, frame.body);
            handle_disconnect(decoded.ok ? static_cast<std::uint8_t>(decoded.packet.reason)
                                         : kLocalFailure);
            return;
        }
        case PacketType::Suback: {
            heartbeat_traffic();
            const auto decoded = proto::decode_suback(header, frame.body);
            if (decoded.ok) {
                complete_pending_sub(decoded.packet.sub_no,
                                     static_cast<std::uint8_t>(decoded.packet.reason));
            }
            return;
        }
        case PacketType::Event: {
            const auto decoded = proto::decode_event(header, frame.body);
            if (!decoded.ok) {
                return;
            }
            heartbeat_traffic();
            if (on_event_) {
                on_event_(decoded.packet);
            }
            return;
        }
        default:  // read in no state (kAccepted)
            return;
    }
}

void Session::handle_connack(const proto::FixedHeader& header, proto::ByteView body) {
    const auto decoded = proto::decode_connack(header, body, proto::kProtocolVersion);
    const auto reason = static_cast<std::uint8_t>(decoded.packet.reason);
    if (!decoded.ok) {
        // A body cut off after an accepting reason byte has no key: that is no acceptance.
        handle_disconnect(decoded.packet.reason == ReasonCode::Success ? kLocalFailure : reason);
        return;
    }
    if (decoded.packet.reason != ReasonCode::Success) {
        handle_disconnect(reason);
        return;
    }
    std::optional<std::string> key =
        proto::agree_session_key(key_pair_.private_key, decoded.packet.server_key);
    if (!key) {
        handle_disconnect(kLocalFailure);
        return;
    }
    session_key_ = std::move(*key);
    session_iv_ = decoded.packet.server_iv;
    cancel_connect_timer();
    if (!enter(SessionState::Connected)) {
        return;
    }
    reconnect_->reset();
    heartbeat_ = std::make_unique<Heartbeat>(connection_, dispatcher_,
                                             timing_.heartbeat_interval_ms, timing_.pong_timeout_ms,
                                             [this] { handle_disconnect(kLocalFailure); });
    heartbeat_->start();
}

void Session::handle_message(const proto::FixedHeader& header, proto::ByteView body) {
    const auto decoded = proto::decode_message(header, body);
    if (!decoded.ok) {
        return;  // neither delivered nor acknowledged
    }
    const proto::MessagePacket& m = decoded.packet;
    const std::uint64_t generation = generation_;
    // Before this attempt's CONNACK there is no key; an empty one would still decrypt (as zeros).
    const proto::DecryptResult plain =
        session_key_.empty() ? proto::DecryptResult{}
                             : proto::decrypt_payload(m.payload, session_key_, session_iv_);
    if (plain.ok) {
        const proto::PayloadType type = proto::read_payload_type(plain.plain);
        if (type.ok && type.value == proto::kGamePayloadType) {
            const auto game = proto::parse_game_payload(plain.plain);
            if (game.ok && on_game_) {
                on_game_(IncomingGameMessage{m.from_uid, m.channel_id, m.channel_type, m.message_id,
                                             m.message_seq, game.payload.action, game.payload.data,
                                             narrow_schema_version(game.payload.schema_version),
                                             m.setting_bit7(), m.client_msg_no,
                                             widen_timestamp(m.timestamp)});
            }
        } else if (type.ok && type.value == proto::kCommandPayloadType) {
            const auto command = proto::parse_command_payload(plain.plain);
            if (command.ok && on_cmd_) {
                on_cmd_(IncomingCmd{m.from_uid, m.channel_id, m.channel_type, m.message_id,
                                    m.message_seq, command.payload.cmd, command.payload.param,
                                    command.payload.sign, m.client_msg_no,
                                    widen_timestamp(m.timestamp)});
            }
        } else if (on_message_) {
            on_message_(IncomingMessage{m.from_uid, m.channel_id, m.channel_type, m.message_id,
                                        m.message_seq, plain.plain, m.setting_bit7(),
                                        m.client_msg_no, widen_timestamp(m.timestamp), m.stream(),
                                        m.setting_bit5(), m.not_persisted()});
        }
    }
    if (generation_ != generation) {
        return;  // a callback ended this connection; there is nobody left to acknowledge to
    }
    proto::Bytes frame;
    proto::encode_ack(proto::AckPacket{m.message_id, m.message_seq}, frame);
    write_frame(frame);
}

void Session::handle_disconnect(std::uint8_t reason) {
    if (state_ == SessionState::Reconnecting || state_ == SessionState::Closed) {
        return;
    }
    ++generation_;
    unanswered_sends_ = 0;
    cancel_connect_timer();
    if (heartbeat_) {
        heartbeat_->stop();
    }
    connection_.close();
    last_reason_ = reason;
    if (user_closed_ || proto::ends_session(static_cast<ReasonCode>(reason))) {
        reconnect_->cancel();
    } else {
        if (!enter(SessionState::Reconnecting)) {
            return;
        }
        if (reconnect_->schedule([this] { begin_connect(); })) {
            fail_all_pending();
            return;
        }
    }
    enter(SessionState::Closed);
    fail_all_pending();
}

void Session::write_frame(const proto::Bytes& frame) {
    connection_.send(frame, [this, generation = generation_](bool ok) {
        if (!ok && generation_ == generation) {
            handle_disconnect(kLocalFailure);
        }
    });
}

void Session::heartbeat_traffic() {
    if (heartbeat_) {
        heartbeat_->on_traffic();
    }
}

void Session::cancel_connect_timer() {
    if (connect_timer_ != 0) {
        dispatcher_.cancel(connect_timer_);
        connect_timer_ = 0;
    }
}

SendOutcome Session::send_content(std::string_view channel_id, std::uint8_t channel_type,
                                  std::string_view content, bool setting_bit7,
                                  SendCallback callback, bool flag1,
                                  std::string_view client_msg_no) {
    if (state_ != SessionState::Connected) {
        return 0;
    }
    const std::uint32_t client_seq = ++client_seq_counter_;
    proto::SendPacket packet;
    packet.setting = setting_bit7 ? proto::kSettingBit7 : 0;
    packet.client_seq = client_seq;
    packet.client_msg_no =
        client_msg_no.empty() ? proto::random_hex(16) : std::string(client_msg_no);
    packet.channel_id = channel_id;
    packet.channel_type = channel_type;
    proto::seal_send(packet, content, session_key_, session_iv_);
    proto::Bytes frame;
    try {
        proto::encode_send(packet, flag1, frame);
    } catch (const std::length_error&) {
        return mirvok::unexpected(RequestError::text_too_long);
    }
    if (callback) {
        PendingSend& pending = pending_sends_.emplace_back();
        pending.client_seq = client_seq;
        pending.callback = std::move(callback);
        pending.timer = dispatcher_.schedule(kRequestTimeoutMs, [this, client_seq] {
            complete_pending_send(client_seq, SendResult{client_seq, 0, 0, kLocalFailure});
        });
    }
    write_frame(frame);
    ++unanswered_sends_;
    return client_seq;
}

SendOutcome Session::send_payload(std::string_view channel_id, std::uint8_t channel_type,
                                  std::string_view payload, bool setting_bit7,
                                  std::string_view client_msg_no, SendCallback callback) {
    if (!is_client_msg_no(client_msg_no)) {
        return 0;
    }
    return send_content(channel_id, channel_type, payload, setting_bit7, std::move(callback), true,
                        client_msg_no);
}

SendOutcome Session::send_text(std::string_view channel_id, std::uint8_t channel_type,
                               std::string_view text, bool setting_bit7, SendCallback callback) {
    const std::optional<std::string> payload = proto::build_text_payload(text);
    if (!payload) {
        return mirvok::unexpected(RequestError::invalid_utf8);
    }
    return send_content(channel_id, channel_type, *payload, setting_bit7, std::move(callback), true,
                        {});
}

SendOutcome Session::send_cmd(std::string_view channel_id, std::uint8_t channel_type,
                              std::string_view cmd, std::string_view param, SendCallback callback) {
    const std::optional<std::string> payload =
        proto::build_command_payload({std::string(cmd), std::string(param), {}});
    if (!payload) {
        return mirvok::unexpected(RequestError::invalid_utf8);
    }
    return send_content(channel_id, channel_type, *payload, false, std::move(callback), false, {});
}

SendOutcome Session::send_game(std::string_view channel_id, std::uint8_t channel_type,
                               std::string_view action, std::string_view data, bool setting_bit7,
                               SendCallback callback) {
    const std::optional<std::string> payload =
        proto::build_game_payload({std::string(action), std::string(data), 1});
    if (!payload) {
        return mirvok::unexpected(RequestError::invalid_utf8);
    }
    return send_content(channel_id, channel_type, *payload, setting_bit7, std::move(callback), true,
                        {});
}

SubOutcome Session::send_sub(std::string_view channel_id, std::uint8_t channel_type,
                             proto::SubAction action, std::string_view param,
                             SubCallback callback) {
    if (state_ != SessionState::Connected) {
        return false;
    }
    const std::string random_part = proto::random_hex(4);
    ++subscription_counter_;
    proto::SubPacket packet;
    packet.sub_no = "s" + std::to_string(subscription_counter_) + "-" + random_part;
    packet.channel_id = channel_id;
    packet.channel_type = channel_type;
    packet.action = action;
    packet.param = param;
    proto::Bytes frame;
    try {
        proto::encode_sub(packet, frame);
    } catch (const std::length_error&) {
        return mirvok::unexpected(RequestError::text_too_long);
    }
    PendingSub& pending = pending_subs_.emplace_back();
    pending.sub_no = packet.sub_no;
    pending.result = SubResult{packet.channel_id, channel_type,
                               action == proto::SubAction::subscribe, kLocalFailure};
    pending.callback = std::move(callback);
    pending.timer = dispatcher_.schedule(kRequestTimeoutMs, [this, sub_no = packet.sub_no] {
        complete_pending_sub(sub_no, kLocalFailure);
    });
    write_frame(frame);
    return true;
}

SubOutcome Session::subscribe(std::string_view channel_id, std::uint8_t channel_type,
                              std::string_view param, SubCallback callback) {
    return send_sub(channel_id, channel_type, proto::SubAction::subscribe, param,
                    std::move(callback));
}

SubOutcome Session::unsubscribe(std::string_view channel_id, std::uint8_t channel_type,
                                SubCallback callback) {
    return send_sub(channel_id, channel_type, proto::SubAction::unsubscribe, {},
                    std::move(callback));
}

void Session::complete_pending_send(std::uint32_t client_seq, const SendResult& result) {
    const auto found = std::ranges::find(pending_sends_, client_seq, &PendingSend::client_seq);
    if (found == pending_sends_.end()) {
        return;
    }
    PendingSend pending = std::move(*found);
    pending_sends_.erase(found);
    dispatcher_.cancel(pending.timer);
    pending.callback(result);
}

void Session::complete_pending_sub(const std::string& sub_no, std::uint8_t reason) {
    const auto found = std::ranges::find(pending_subs_, sub_no, &PendingSub::sub_no);
    if (found == pending_subs_.end()) {
        return;
    }
    PendingSub pending = std::move(*found);
    pending_subs_.erase(found);
    dispatcher_.cancel(pending.timer);
    pending.result.reason = reason;
    if (pending.callback) {
        pending.callback(pending.result);
    }
    if (on_sub_) {
        on_sub_(pending.result);
    }
}

void Session::fail_all_pending() {
    std::list<PendingSend> sends = std::exchange(pending_sends_, {});
    std::list<PendingSub> subs = std::exchange(pending_subs_, {});
    for (const PendingSend& pending : sends) {
        dispatcher_.cancel(pending.timer);
    }
    for (const PendingSub& pending : subs) {
        dispatcher_.cancel(pending.timer);
    }
    for (PendingSend& pending : sends) {
        pending.callback(SendResult{pending.client_seq, 0, 0, kLocalFailure});
    }
    for (PendingSub& pending : subs) {
        if (pending.callback) {
            pending.callback(pending.result);
        }
        if (on_sub_) {
            on_sub_(pending.result);
        }
    }
}

}  // namespace qv::net

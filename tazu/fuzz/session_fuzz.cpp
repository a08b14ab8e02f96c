// Feeds a session that has completed its handshake with what a service might send: raw stream
// bytes, MESSAGEs sealed with the agreed key around arbitrary payloads, and in between time
// passing, sends, subscriptions, the peer closing and reconnections. The input is a list of
// steps, each an action byte, a length byte and that many bytes.
//
// Whatever arrives, the session must not fail loudly, must report only changes of state, must
// hand over messages and events only while `Connected`, and must stay `Closed` once closed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "net/epoll_dispatcher.hpp"
#include "net/session.hpp"
#include "testing/fake_connection.hpp"
#include "testing/fake_realtime_peer.hpp"
#include "testing/virtual_clock.hpp"

namespace {

using namespace qv;
using net::SessionState;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

class Harness {
  public:
    Harness()
        : dispatcher_(net::EpollDispatcher::create(clock_).value()),
          session_(connection_, *dispatcher_,
                   net::SessionOptions{"10.0.0.1", 5100, "user-1", "token-1", "device-1", 2, 0},
                   timing()) {
        session_.set_on_state([this](SessionState state) {
            check(state != last_state_);
            check(last_state_ != SessionState::Closed);
            last_state_ = state;
        });
        session_.set_on_message([this](const net::IncomingMessage&) { delivered(); });
        session_.set_on_game([this](const net::IncomingGameMessage&) { delivered(); });
        session_.set_on_cmd([this](const net::IncomingCmd&) { delivered(); });
        session_.set_on_event([this](const proto::EventPacket&) { delivered(); });
        session_.set_on_sub([](const net::SubResult&) {});
        session_.set_on_sendack([](const net::SendResult&) {});
    }

    bool start() {
        session_.start();
        advance_attempt();
        advance_attempt();
        return session_.state() == SessionState::Connected;
    }

    void step(std::uint8_t action, std::string_view bytes) {
        switch (action % 8) {
            case 0:
            case 1:
                deliver(bytes);
                break;
            case 2: {
                proto::Bytes frame;
                peer_->message({.message_id = bytes.size(), .payload = std::string(bytes)}, frame);
                deliver(frame);
                break;
            }
            case 3:
                clock_.advance_ms(static_cast<std::int64_t>(bytes.size()) * 500 + 1);
                dispatcher_->poll(0);
                break;
            case 4:
                (void)session_.send_text("c-1", 1, bytes, false);
                break;
            case 5:
                (void)session_.subscribe("c-1", 2, bytes);
                break;
            case 6:
                connection_.peer_close();
                break;
            default:
                advance_attempt();
                break;
        }
    }

  private:
    static net::SessionTiming timing() {
        net::SessionTiming timing;
        timing.random_source = [] { return 0.5; };
        return timing;
    }

    void delivered() { check(session_.state() == SessionState::Connected); }

    void deliver(std::string_view bytes) {
        connection_.deliver({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    }
    void deliver(const proto::Bytes& bytes) { connection_.deliver(bytes); }

    // Opens the stream of a pending attempt; once it is open, a fresh service side answers its
    // CONNECT. In between, MESSAGEs still come sealed with the previous connection's key.
    void advance_attempt() {
        if (session_.state() == SessionState::Connecting) {
            connection_.complete_connect(true);
            return;
        }
        if (session_.state() != SessionState::Handshaking) {
            return;
        }
        peer_ = std::make_unique<testing::FakeRealtimePeer>();
        for (int round = 0; round < 4; ++round) {
            proto::Bytes answers;
            for (const proto::Bytes& frame : connection_.take_sent()) {
                peer_->receive(frame, answers);
            }
            if (answers.empty() || !connection_.deliver(answers)) {
                return;
            }
        }
    }

    testing::VirtualClock clock_;
    std::unique_ptr<net::EpollDispatcher> dispatcher_;
    testing::FakeConnection connection_;
    std::unique_ptr<testing::FakeRealtimePeer> peer_ =
        std::make_unique<testing::FakeRealtimePeer>();
    SessionState last_state_ = SessionState::Idle;
    net::Session session_;  // last: goes before what its callbacks touch
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Harness harness;
    if (!harness.start()) {
        std::abort();  // the fake service always accepts the first handshake
    }
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::uint8_t action = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        harness.step(action,
                     std::string_view(reinterpret_cast<const char*>(data + at + 2), length));
        at += 2 + length;
    }
    return 0;
}

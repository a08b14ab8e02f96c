/*
 * Serves scripted real-time peers to WebSocket clients for tests. Each accepted stream becomes a
 * Client, whose read loop hands binary messages to its peer, gathers the answers and tells the
 * observers. Answers and pushes meet in one outgoing queue per client, which is written one
 * message at a time. Pushes, queries and drops lock the mutex that the read and write callbacks
 * also take, and pushes and drops leave the stream work to the line server's context by posting
 * it.
 */
#include "testing/fake_realtime_ws_server.hpp"

#include <boost/asio/post.hpp>
#include <deque>

#include "testing/line_server.hpp"

namespace qv::testing {

namespace {

// A threshold for flushing, not a cap on message size: the check runs between reads, so the
// message that goes out can be larger.
constexpr std::size_t kAnswersAtOnce = 16384;

}  // namespace

using mirvok::testing::LineKind;
using mirvok::testing::LineServer;
using mirvok::testing::ServerStream;

// State of one connection, held by the clients_ map and by every pending callback, so it outlives
// whichever of them ends first. The flags, queues and peer change only under the server's mutex.
struct FakeRealtimeWebSocketServer::Client {
    Client(std::shared_ptr<ServerStream> s, PeerScript script)
        : stream(std::move(s)), peer(std::move(script)) {}
    std::shared_ptr<ServerStream> stream;
    FakeRealtimePeer peer;
    std::deque<proto::Bytes> out;  // whole messages waiting to be written
    proto::Bytes answers;          // to the messages read since the last flush, in order
    // Target of the one read in progress; the next read starts only after the callback has
    // consumed it.
    std::vector<std::uint8_t> reading;
    // The message being written. It is replaced only when busy is false, so its bytes stay put
    // until the write's callback has run.
    proto::Bytes writing;
    bool busy = false;
    bool closed = false;
    bool flush_due = false;  // a flush waits for the reads of the messages already here
    // Completed reads since the last check; a check that finds zero knows that reading has paused.
    std::size_t reads_since_check = 0;
    std::size_t messages = 0;
    std::size_t sends_told = 0;  // sends handed to the observer
    bool sign_in_told = false;
};

// The accept callback keeps a plain pointer to the server. It stays valid when the unique_ptr is
// returned, because moving the pointer does not move the object.
std::expected<std::unique_ptr<FakeRealtimeWebSocketServer>, std::string>
FakeRealtimeWebSocketServer::start(WebSocketServiceOptions options) {
    std::unique_ptr<FakeRealtimeWebSocketServer> server(new FakeRealtimeWebSocketServer());
    // The script and observers are set before the line server starts, since a connection may be
    // accepted at once. The observers are not changed afterwards, which is why they can be called
    // without the lock.
    server->default_script_ = std::move(options.default_script);
    server->on_send_ = std::move(options.on_send);
    server->on_signed_in_ = std::move(options.on_signed_in);
    auto* raw = server.get();
    auto lines = LineServer::start(
        {options.tls ? LineKind::SecureWebSocket : LineKind::WebSocket,
         std::move(options.certificate_pem), std::move(options.key_pem), true, options.port},
        [raw](std::size_t index, std::shared_ptr<ServerStream> stream) {
            raw->accepted(index, std::move(stream));
        });
    if (!lines) {
        return std::unexpected(lines.error());
    }
    server->lines_ = std::move(*lines);
    return server;
}

// The line server is stopped before clients_ is cleared, because its callbacks use that map and
// this object. The map lets go of its streams while the line server object still exists.
FakeRealtimeWebSocketServer::~FakeRealtimeWebSocketServer() {
    if (lines_) {  // none when its start failed
        lines_->stop();
    }
    clients_.clear();
    lines_.reset();
}

void FakeRealtimeWebSocketServer::accepted(std::size_t index,
                                           std::shared_ptr<ServerStream> stream) {
    std::shared_ptr<Client> client;
    {
        const std::lock_guard lock(mutex_);
        // The script is chosen once, at accept. Setting one for this index later has no effect on
        // the connection.
        const auto script = scripts_.find(index);
        client = std::make_shared<Client>(
            std::move(stream), script != scripts_.end() ? script->second : default_script_);
        clients_[index] = client;
    }
    // Called after the lock is released, because the read callback takes the same non-recursive
    // mutex.
    read(index, client);
}

// One step of the read loop: the callback feeds the peer under the lock, copies out what the
// observers need, calls them unlocked, then starts the next read or closes the stream.
void FakeRealtimeWebSocketServer::read(std::size_t index, const std::shared_ptr<Client>& client) {
    client->stream->read(client->reading, [this, client, index](bool ok, bool text) {
        bool keep = ok && !text;
        std::vector<ReceivedContent> new_sends;
        proto::ConnectPacket connect;
        bool signed_in = false;
        {
            const std::lock_guard lock(mutex_);
            // After a drop, messages still arriving are neither counted nor given to the peer.
            if (keep && !client->closed) {
                ++client->messages;
                proto::Bytes answer;
                keep = client->peer.receive(client->reading, answer);
                client->answers.insert(client->answers.end(), answer.begin(), answer.end());
            }
            if (!keep) {
                client->closed = true;
            }
            const PeerRecord& record = client->peer.record();
            if (on_signed_in_ && !client->closed && !client->sign_in_told &&
                client->peer.handshaken() && record.connect) {
                client->sign_in_told = true;
                signed_in = true;
                connect = *record.connect;
            }
            // Only sends not yet reported are copied: with 3 told and 5 recorded, the last two go
            // out. This does not look at closed, so sends recorded from a message that ended the
            // connection are still reported.
            if (on_send_ && record.connect) {
                connect = *record.connect;
                new_sends.assign(
                    record.sends.begin() + static_cast<std::ptrdiff_t>(client->sends_told),
                    record.sends.end());
                client->sends_told = record.sends.size();
            }
        }
        // Sign-in is reported before the sends, so a CONNECT and a SEND arriving in one message
        // are told in that order. Calling an observer under the lock would deadlock as soon as it
        // pushed.
        if (signed_in) {
            on_signed_in_(index, connect);
        }
        for (const ReceivedContent& send : new_sends) {
            on_send_(index, connect, send);
        }
        if (!keep) {
            {
                const std::lock_guard lock(mutex_);
                queue_answers(*client);
            }
            flush(client);
            client->stream->close();
            return;
        }
        read(index, client);
        flush_once_reads_wait(client);
    });
}

// Under the lock: the answers gathered so far become one message, behind those waiting.
void FakeRealtimeWebSocketServer::queue_answers(Client& client) {
    // Without this test, a flush with nothing gathered would send an empty message.
    if (!client.answers.empty()) {
        client.out.push_back(std::exchange(client.answers, {}));
    }
}

// The answers to a burst of messages go out together, as one message, once the messages already
// received are read (a read that completes does so through the run time's queue, so a check
// queued behind it sees whether reading went on) or once they reach kAnswersAtOnce bytes, so that
// a sender that never pauses is still answered.
void FakeRealtimeWebSocketServer::flush_once_reads_wait(const std::shared_ptr<Client>& client) {
    {
        const std::lock_guard lock(mutex_);
        ++client->reads_since_check;
        // At most one check is pending per client. Later reads of the burst only raise the
        // counter, which the pending check will see.
        if (std::exchange(client->flush_due, true)) {
            return;
        }
    }
    boost::asio::post(lines_->context(), [this, client] { flush_when_reads_wait(client); });
}

// For a single message, the first check sees one read and posts itself again; the second sees none
// and sends the answers.
void FakeRealtimeWebSocketServer::flush_when_reads_wait(const std::shared_ptr<Client>& client) {
    {
        const std::lock_guard lock(mutex_);
        // The exchange stands first so that the counter is reset at every check, whatever the size
        // of the answers.
        if (std::exchange(client->reads_since_check, 0) > 0 &&
            client->answers.size() < kAnswersAtOnce) {
            // Posting while holding the lock is fine, as post never runs the handler inside the
            // call.
            boost::asio::post(lines_->context(), [this, client] { flush_when_reads_wait(client); });
            return;
        }
        client->flush_due = false;
        queue_answers(*client);
    }
    flush(client);
}

// On the server's thread: writes the next waiting message unless one is being written.
void FakeRealtimeWebSocketServer::flush(const std::shared_ptr<Client>& client) {
    {
        const std::lock_guard lock(mutex_);
        // An extra call does nothing: while a write is in progress, its callback calls flush again
        // and picks up whatever was queued meanwhile.
        if (client->busy || client->closed || client->out.empty()) {
            return;
        }
        client->busy = true;
        client->writing = std::move(client->out.front());
        client->out.pop_front();
    }
    client->stream->write(client->writing, false, [this, client](bool ok) {
        {
            const std::lock_guard lock(mutex_);
            client->busy = false;
            // After a failed write, the flush below stops at the closed test and the remaining
            // messages stay unsent.
            if (!ok) {
                client->closed = true;
            }
        }
        flush(client);
    });
}

// Common path of all pushes, callable from any thread. The peer encodes under the lock because the
// read callback uses it too. An index not yet accepted makes at() throw std::out_of_range; on a
// closed connection the message is queued but never written.
template <class Write>
void FakeRealtimeWebSocketServer::push(std::size_t index, Write write) {
    std::shared_ptr<Client> client;
    {
        const std::lock_guard lock(mutex_);
        client = clients_.at(index);
        queue_answers(*client);  // what was answered before goes first
        proto::Bytes message;
        write(client->peer, message);
        client->out.push_back(std::move(message));
    }
    boost::asio::post(lines_->context(), [this, client] { flush(client); });
}

// The lambda runs inside push, before it returns, so capturing the arguments by reference is sound
// here and in the pushes below.
void FakeRealtimeWebSocketServer::push_message(std::size_t index, const OutgoingMessage& message) {
    push(index, [&](FakeRealtimePeer& peer, proto::Bytes& out) { peer.message(message, out); });
}

void FakeRealtimeWebSocketServer::push_messages(std::size_t index,
                                                std::span<const OutgoingMessage> messages) {
    push(index, [&](FakeRealtimePeer& peer, proto::Bytes& out) {
        for (const OutgoingMessage& message : messages) {
            peer.message(message, out);
        }
    });
}

void FakeRealtimeWebSocketServer::push_stream(std::size_t index, const OutgoingMessage& message,
                                              std::vector<std::string> pieces) {
    push(index,
         [&](FakeRealtimePeer& peer, proto::Bytes& out) { peer.stream(message, pieces, out); });
}

void FakeRealtimeWebSocketServer::push_sendack(std::size_t index, std::uint32_t client_seq,
                                               std::uint64_t message_id, std::uint32_t message_seq,
                                               proto::ReasonCode reason) {
    push(index, [&](FakeRealtimePeer& peer, proto::Bytes& out) {
        peer.sendack(client_seq, message_id, message_seq, reason, out);
    });
}

std::vector<std::pair<std::size_t, std::string>> FakeRealtimeWebSocketServer::open_connections()
    const {
    const std::lock_guard lock(mutex_);
    std::vector<std::pair<std::size_t, std::string>> open;
    for (const auto& [index, client] : clients_) {
        if (!client->closed && client->peer.handshaken() && client->peer.record().connect) {
            open.emplace_back(index, client->peer.record().connect->uid);
        }
    }
    return open;
}

// The connection counts as closed as soon as this returns, though the stream itself is closed
// later on the server's thread. Waiting messages are discarded; one already being written is not
// recalled.
void FakeRealtimeWebSocketServer::drop(std::size_t index) {
    std::shared_ptr<Client> client;
    {
        const std::lock_guard lock(mutex_);
        client = clients_.at(index);
        client->closed = true;
        client->out.clear();
        client->answers.clear();
    }
    boost::asio::post(lines_->context(), [client] { client->stream->close(); });
}

void FakeRealtimeWebSocketServer::script_connection(std::size_t index, PeerScript script) {
    const std::lock_guard lock(mutex_);
    scripts_[index] = std::move(script);
}

std::uint16_t FakeRealtimeWebSocketServer::port() const {
    return lines_->port();
}

std::string FakeRealtimeWebSocketServer::url(const std::string& path) const {
    return lines_->url(path);
}

// Counts every connection accepted so far, closed ones included.
std::size_t FakeRealtimeWebSocketServer::connection_count() const {
    const std::lock_guard lock(mutex_);
    return clients_.size();
}

// Returns a copy and throws for an unknown index, unlike the queries below, which a test can poll
// before the connection arrives.
PeerRecord FakeRealtimeWebSocketServer::record(std::size_t index) const {
    const std::lock_guard lock(mutex_);
    return clients_.at(index)->peer.record();
}

std::size_t FakeRealtimeWebSocketServer::sends_received(std::size_t index) const {
    const std::lock_guard lock(mutex_);
    const auto it = clients_.find(index);
    return it != clients_.end() ? it->second->peer.record().sends.size() : 0;
}

std::size_t FakeRealtimeWebSocketServer::acks_received(std::size_t index) const {
    const std::lock_guard lock(mutex_);
    const auto it = clients_.find(index);
    return it != clients_.end() ? it->second->peer.record().acks.size() : 0;
}

bool FakeRealtimeWebSocketServer::handshaken(std::size_t index) const {
    const std::lock_guard lock(mutex_);
    const auto it = clients_.find(index);
    return it != clients_.end() && it->second->peer.handshaken();
}

// False also for an index not accepted yet, so false alone does not mean open.
bool FakeRealtimeWebSocketServer::closed(std::size_t index) const {
    const std::lock_guard lock(mutex_);
    const auto it = clients_.find(index);
    return it != clients_.end() && it->second->closed;
}

// A message the peer rejects is included, because it is counted before the peer sees it.
std::size_t FakeRealtimeWebSocketServer::messages_received(std::size_t index) const {
    const std::lock_guard lock(mutex_);
    const auto it = clients_.find(index);
    return it != clients_.end() ? it->second->messages : 0;
}

}  // namespace qv::testing

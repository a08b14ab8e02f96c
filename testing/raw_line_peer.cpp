/*
 * Each accepted connection runs two chains of callbacks side by side: read starts itself again
 * after every successful read, and next_step waits, performs one step and goes on once it is done.
 * The callbacks hold the connection by shared_ptr, so its buffers and timer live as long as they
 * are needed. What tests may ask for (received, ended, played) is written and read under the
 * peer's mutex, while step and the two buffers belong to the callbacks alone.
 */
#include "testing/raw_line_peer.hpp"

namespace mirvok::testing {

struct RawLinePeer::Connection {
    Connection(std::shared_ptr<ServerStream> s, boost::asio::io_context& context)
        : stream(std::move(s)), timer(context) {}
    std::shared_ptr<ServerStream> stream;
    boost::asio::steady_timer timer;
    std::size_t step = 0;
    std::vector<std::uint8_t> reading;
    std::vector<std::uint8_t> writing;
    std::vector<std::vector<std::uint8_t>> received;  // guarded by the peer's mutex
    bool ended = false;                               // guarded by the peer's mutex
    std::size_t played = 0;                           // guarded by the peer's mutex
};

std::expected<std::unique_ptr<RawLinePeer>, std::string> RawLinePeer::start(
    LineServerOptions options, std::vector<RawStep> script) {
    std::unique_ptr<RawLinePeer> peer(new RawLinePeer());
    peer->script_ = std::move(script);
    // The lambda keeps a plain pointer, which stays valid when the unique_ptr is moved to the
    // caller, because the peer itself does not move.
    auto* raw = peer.get();
    auto lines = LineServer::start(std::move(options),
                                   [raw](std::size_t index, std::shared_ptr<ServerStream> stream) {
                                       raw->accepted(index, std::move(stream));
                                   });
    if (!lines) {
        return std::unexpected(lines.error());
    }
    peer->lines_ = std::move(*lines);
    return peer;
}

RawLinePeer::~RawLinePeer() {
    if (lines_) {  // none when its start failed
        // The order matters: the server stops first, then the connections go, since their timers
        // use the io_context obtained from lines_, and only then lines_ itself.
        lines_->stop();
    }
    connections_.clear();
    lines_.reset();
}

std::vector<std::uint8_t> RawLinePeer::pattern(std::size_t size, std::size_t step) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // i * 7 alone repeats every 256 bytes; i / 251 shifts the repeats, so a lost or swapped
        // block shows. For step 0, byte 0 is 0 and byte 256 is 1; step 1 starts with 31.
        bytes[i] = static_cast<std::uint8_t>(i * 7 + step * 31 + i / 251);
    }
    return bytes;
}

std::size_t RawLinePeer::connections() const {
    const std::lock_guard lock(mutex_);
    return connections_.size();
}

std::vector<std::vector<std::uint8_t>> RawLinePeer::received(std::size_t index) const {
    const std::lock_guard lock(mutex_);
    // An unknown index gives the same empty result as a connection that has received nothing yet.
    if (index >= connections_.size()) {
        return {};
    }
    return connections_[index]->received;
}

bool RawLinePeer::ended(std::size_t index) const {
    const std::lock_guard lock(mutex_);
    return index < connections_.size() && connections_[index]->ended;
}

std::size_t RawLinePeer::played(std::size_t index) const {
    const std::lock_guard lock(mutex_);
    return index < connections_.size() ? connections_[index]->played : 0;
}

void RawLinePeer::accepted(std::size_t, std::shared_ptr<ServerStream> stream) {
    auto connection = std::make_shared<Connection>(std::move(stream), lines_->context());
    {
        const std::lock_guard lock(mutex_);
        connections_.push_back(connection);
    }
    read(connection);
    next_step(connection);
}

void RawLinePeer::read(const std::shared_ptr<Connection>& connection) {
    connection->stream->read(connection->reading, [this, connection](bool ok, bool) {
        {
            const std::lock_guard lock(mutex_);
            if (!ok) {
                connection->ended = true;
            } else if (connection->stream->is_websocket() || connection->received.empty()) {
                connection->received.push_back(connection->reading);
            } else {
                auto& joined = connection->received.front();
                joined.insert(joined.end(), connection->reading.begin(), connection->reading.end());
            }
        }
        // The bytes have been copied and the lock released, so the next read may reuse the buffer.
        if (ok) {
            read(connection);
        }
    });
}

void RawLinePeer::next_step(const std::shared_ptr<Connection>& connection) {
    if (connection->step >= script_.size()) {
        return;
    }
    const RawStep step = script_[connection->step];
    connection->timer.expires_after(step.delay);
    connection->timer.async_wait([this, connection, step](boost::system::error_code error) {
        if (error) {
            return;
        }
        const std::size_t number = connection->step++;
        // Runs when a step's write is done, so the next delay counts from there. A failed write
        // ends the script for this connection.
        auto then = [this, connection](bool ok) {
            if (ok) {
                {
                    const std::lock_guard lock(mutex_);
                    ++connection->played;
                }
                next_step(connection);
            }
        };
        switch (step.kind) {
            case RawStep::Kind::Binary:
            case RawStep::Kind::Text:
                connection->writing = pattern(step.size, number);
                if (step.kind == RawStep::Kind::Text) {
                    // WebSocket text must be valid UTF-8, which the pattern's bytes need not be.
                    connection->writing.assign(step.size, 'x');
                }
                connection->stream->write(connection->writing, step.kind == RawStep::Kind::Text,
                                          then);
                return;
            case RawStep::Kind::Ping:
                connection->stream->ping(then);
                return;
            case RawStep::Kind::Close:
                connection->stream->send_close(then);
                return;
            case RawStep::Kind::Fin:
                // There is no completion to wait for, so the script goes on directly and played
                // stays as it is: after Binary, Fin, Ping, step is 3 and played 2.
                connection->stream->shut_down_sending();
                next_step(connection);
                return;
        }
    });
}

}  // namespace mirvok::testing

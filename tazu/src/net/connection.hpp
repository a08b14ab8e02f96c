// A byte stream under the session: the library's TCP connection or a caller-supplied carriage.
//
// Completions and handlers run on the thread that polls the dispatcher. A completion may run
// before the call that started it returns (an attempt that fails at once). After `close`, and
// after a new `connect`, no completion or handler of the earlier stream is ever called.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace qv::net {

using ByteSpan = std::span<const std::uint8_t>;
using ConnectCompletion = std::function<void(bool open)>;
using SendCompletion = std::function<void(bool written)>;
using DataHandler = std::function<void(ByteSpan bytes)>;
using ClosedHandler = std::function<void()>;

class Connection {
  public:
    virtual ~Connection() = default;

    // Starts opening the stream; the completion reports whether it opened.
    virtual void connect(std::string_view host, std::uint16_t port, ConnectCompletion done) = 0;
    // Writes the whole block (valid only during the call); true only when every byte went out.
    // Blocks are written in the order they were handed over.
    virtual void send(ByteSpan bytes, SendCompletion done) = 0;
    // From now on received bytes go to `on_data` in order (the span is valid only during that
    // call); `on_closed` runs once when the peer ends the stream or reading fails.
    virtual void start_reading(DataHandler on_data, ClosedHandler on_closed) = 0;
    // Ends the stream and silently drops whatever is outstanding; harmless when nothing is open.
    virtual void close() = 0;
};

}  // namespace qv::net

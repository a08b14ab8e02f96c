// One line attempt of a race: after index × stagger it resolves the host (a literal address is
// used as it is), connects to the addresses in turn with Nagle's algorithm off, and for a
// WebSocket line runs TLS ("wss": the system's trusted roots, SNI, host-name check, no pin) and
// the opening handshake (only Host, Upgrade, Connection, Sec-WebSocket-Version and
// Sec-WebSocket-Key; no subprotocol, no extension). The whole procedure has one time limit.
//
// `done` runs once on the strand with the connection, or with none when a step failed or the
// limit passed; never after `cancel`, which drops whatever the attempt had opened.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "mirvok-core/transport/line_connection.hpp"
#include "mirvok-core/transport/transport_options.hpp"

namespace mirvok::core::transport {

using LineDone = std::function<void(std::optional<ConnectedLine>)>;

class LineAttempt {
  public:
    virtual ~LineAttempt() = default;
    // On the strand.
    virtual void cancel() = 0;
};

// Call on the strand.
std::shared_ptr<LineAttempt> connect_line(const Strand& strand, TransportLine line,
                                          std::size_t index, const TransportOptions& options,
                                          LineDone done);

}  // namespace mirvok::core::transport

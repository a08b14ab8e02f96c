// The I/O pump of a won connection: a reader that turns received bytes into `Data` events of at
// most 16,384 bytes and a writer that writes queued frames (one binary message each on a
// WebSocket) and reports `SendDone` after each. Both wait for queue room or a frame by a
// wake-up on the strand, never by blocking. The pump ends when either loop ends.
//
// A TCP reader ends at the peer's FIN (after forwarding what came before it) or an error; a
// WebSocket reader ends at a text or close message, a message above 8,388,608 bytes or an
// error; pings are answered by the WebSocket layer and, like pongs and empty messages, are not
// data. Server data must start within the first-read limit of the pump's start.
//
// Every piece of data the library takes may make it send an acknowledgement frame, so the reader
// also waits while queued events and unwritten frames together reach most of the frame queue:
// a burst of received messages then cannot fill it with their acknowledgements.
#pragma once

#include <functional>
#include <memory>

#include "mirvok-core/transport/line_connection.hpp"
#include "mirvok-core/transport/transport_event.hpp"
#include "mirvok-core/transport/transport_options.hpp"

namespace mirvok::core::transport {

class IoPump {
  public:
    virtual ~IoPump() = default;
    // On the strand: drops the connection (a TCP socket first shuts its writes down). `ended`
    // does not run after it.
    virtual void stop() = 0;
};

// Call on the strand. `ended` runs once on the strand when the reader or the writer ended.
std::shared_ptr<IoPump> start_pump(const Strand& strand, LineConnection connection,
                                   std::shared_ptr<EventQueue> events,
                                   std::shared_ptr<FrameQueue> frames,
                                   const TransportOptions& options, std::function<void()> ended);

}  // namespace mirvok::core::transport

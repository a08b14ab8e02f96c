// What a connection task reports to the host transport, and the frames it writes for it.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "mirvok-core/transport/line_queue.hpp"
#include "mirvok-core/transport/transport_line.hpp"

namespace mirvok::core::transport {

// Sent once per attempt, before any other event.
struct Connected {
    TransportLine line;
};
// 1 to 16,384 bytes received, in order.
struct Data {
    std::vector<std::uint8_t> bytes;
};
// The oldest frame not yet reported has been written; one per frame, in queue order.
struct SendDone {};

using TransportEvent = std::variant<Connected, Data, SendDone>;

// One protocol write of 1 to 8,388,608 bytes.
using Frame = std::vector<std::uint8_t>;

inline constexpr std::size_t kEventCapacity = 64;
inline constexpr std::size_t kFrameCapacity = 32;
inline constexpr std::size_t kDataPiece = 16384;
inline constexpr std::size_t kLargestFrame = 8388608;

using EventQueue = LineQueue<TransportEvent>;
using FrameQueue = LineQueue<Frame>;

}  // namespace mirvok::core::transport

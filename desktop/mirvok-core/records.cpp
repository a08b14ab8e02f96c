#include "mirvok-core/records.hpp"

#include <ostream>

namespace mirvok::core {

void PrintTo(const ImEndpoint&, std::ostream* os) { *os << "ImEndpoint"; }

void PrintTo(const RedPacketSendRequest&, std::ostream* os) { *os << "RedPacketSendRequest"; }

}  // namespace mirvok::core

/*
 * Prints a fixed name, so the payment password stays out of test output.
 */
#include "mirvok-core/records/wallet.hpp"

#include <ostream>

namespace mirvok::core {

void PrintTo(const RedPacketSendRequest&, std::ostream* os) {
    *os << "RedPacketSendRequest";
}

}  // namespace mirvok::core

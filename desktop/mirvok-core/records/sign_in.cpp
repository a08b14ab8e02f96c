/*
 * Prints the endpoint as a fixed name, so its token stays out of test output.
 */
#include "mirvok-core/records/sign_in.hpp"

#include <ostream>

namespace mirvok::core {

void PrintTo(const ImEndpoint&, std::ostream* os) {
    *os << "ImEndpoint";
}

}  // namespace mirvok::core

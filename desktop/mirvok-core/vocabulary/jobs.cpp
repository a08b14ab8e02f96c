#include "mirvok-core/vocabulary/jobs.hpp"

#include <ostream>

namespace mirvok::core {

void PrintTo(const LoginSession&, std::ostream* os) {
    *os << "LoginSession";
}

}  // namespace mirvok::core

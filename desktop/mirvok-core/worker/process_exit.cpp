#include "mirvok-core/worker/process_exit.hpp"

#include <openssl/crypto.h>

namespace mirvok::core {

void keep_shared_state_until_exit() {
    // Fails only when OpenSSL cannot allocate, and then its first use fails with its own text.
    (void)OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

}  // namespace mirvok::core

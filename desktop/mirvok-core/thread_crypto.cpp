/*
 * Stops OpenSSL for the calling thread only; other threads keep theirs.
 */
#include "mirvok-core/thread_crypto.hpp"

#include <openssl/crypto.h>

namespace mirvok::core {

void release_thread_crypto_state() {
    OPENSSL_thread_stop();
}

}  // namespace mirvok::core

// OpenSSL's state for the calling thread (its error queue above all), released at once rather than
// as the thread ends. For threads whose end nobody waits for: Qt's pool threads are detached, and
// the application's wait for the pool returns before they have ended, so state they kept was freed
// only when a thread's end beat OpenSSL's own clean-up at process exit, and leaked otherwise. The
// next OpenSSL call on the thread sets it up again.
#pragma once

namespace mirvok::core {

void release_thread_crypto_state();

}  // namespace mirvok::core

// What a program running a worker does before it starts one.
//
// The worker's threads are detached, so one may still be inside an HTTPS exchange when `main`
// returns. OpenSSL would then free its process-wide state in its exit handler under that thread;
// this turns the handler off (the system reclaims the memory at exit anyway).
#pragma once

namespace mirvok::core {

void keep_shared_state_until_exit();

}  // namespace mirvok::core

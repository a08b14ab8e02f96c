// The two QR poll threads: each takes the newest waiting poll from the shared slot, asks the
// service once on a fresh client without sign-in and paces its answer, so that the window's next
// ask does not come too soon.
//
// Pacing counts from the poll's start on the given clock, and sleeps on it: `Waiting`, and a
// `Scanned` the job already knew of, are answered no sooner than 500 ms after the start; a first
// `Scanned` at once; `NetworkError` after a sleep of 750 ms whatever the poll took; the rest at
// once. An error text is answered as `Failed`. The answer carries the job's generation. A thread
// ends once the slot has no sender left (the job or answer at hand is dropped) or the event
// queue refuses an answer.
#pragma once

#include <chrono>

#include "mirvok-core/realtime/loop_clock.hpp"

namespace mirvok::core {

struct QrPollStart;

inline constexpr std::chrono::milliseconds kQrPollPace{500};
inline constexpr std::chrono::milliseconds kQrNetworkErrorPause{750};

// On the process's steady clock.
void run_qr_poll_worker(QrPollStart start);
void run_qr_poll_worker_on(QrPollStart start, realtime::LoopClock& clock);

}  // namespace mirvok::core

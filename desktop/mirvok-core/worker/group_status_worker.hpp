// `run_group_status_worker`: the body of the group-status thread, started at sign-in. For each
// request 37 of the real-time loop it checks, with a client of its own (rebuilt when the sign-in
// slot holds another credentials reference), which groups with queued sends can still receive
// them, and hands the result back with the request's connection number, waiting only while the
// real-time queue is full.
//
// Any other request, or the end of its queue or of the real-time queue, ends the thread. A client
// that cannot be built drops the request silently. A 401 met while the slot still holds the
// client's credentials sets the session stop flag, posts request 36 on the main queue and sends
// no result; the thread keeps serving (it never reads the stop flag).
#pragma once

#include "mirvok-core/threads/threads.hpp"

namespace mirvok::core {

void run_group_status_worker(GroupStatusStart start);

}  // namespace mirvok::core

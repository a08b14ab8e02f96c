// Whether a thread of this process is blocked in one of some system calls, as the kernel reports
// it in /proc/self/task/<tid>/syscall (a running thread reports none): the condition a test waits
// on when what it checks happens while another thread waits, and nothing else shows the wait.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <string>

namespace mirvok::testing {

inline bool thread_blocked_in(pid_t thread, std::initializer_list<long> calls) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long call = -1;
    in >> call;
    return in && std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Asleep in a pause (a retry's or a busy handler's).
inline bool thread_sleeping(pid_t thread) {
    return thread_blocked_in(thread, {SYS_nanosleep, SYS_clock_nanosleep});
}

}  // namespace mirvok::testing

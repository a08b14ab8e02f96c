// Starts `count` child processes that run `body(i)` at the same moment (they wait on a pipe
// that the parent closes once all are forked) and exit with what it returns; gives each
// child's exit status in order, -1 for one that did not exit normally.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace mirvok::testing {

template <class Body>
std::vector<int> run_processes_together(int count, Body body) {
    int gate[2];
    if (::pipe(gate) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            (void)!::read(gate[0], &c, 1);
            ::_exit(body(i));  // the body's own objects are gone by now; _exit runs no more
        }
        if (pid < 0) {
            ADD_FAILURE() << "fork failed";
            break;
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    std::vector<int> statuses;
    for (const pid_t pid : children) {
        int status = 0;
        const bool exited = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status);
        statuses.push_back(exited ? WEXITSTATUS(status) : -1);
    }
    return statuses;
}

}  // namespace mirvok::testing

// Child starts of this test program (main.cpp runs them): "--relaunch-child <mode> <dir> <name>".
// Spawned with exec, never a bare fork, so that a child inherits no descriptor of ours.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace mirvok::app::testing {

struct Child {
    pid_t pid = -1;
    int out = -1;  // the child's standard output

    // The next line the child writes ("" at its end).
    std::string read_line() const {
        std::string line;
        char c;
        while (::read(out, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }
    // Its exit code; -1 when it did not exit normally.
    int wait() {
        int status = 0;
        const bool exited = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status);
        if (out >= 0) {
            ::close(out);
            out = -1;
        }
        return exited ? WEXITSTATUS(status) : -1;
    }
};

inline Child spawn_child(const std::string& mode, const std::filesystem::path& dir,
                         const std::string& name) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    std::vector<std::string> args = {"/proc/self/exe", "--relaunch-child", mode, dir.string(),
                                     name};
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    Child child;
    if (::posix_spawn(&child.pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ) != 0) {
        child.pid = -1;
    }
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    child.out = pipe_fds[0];
    return child;
}

inline int run_child(const std::string& mode, const std::filesystem::path& dir,
                     const std::string& name) {
    return spawn_child(mode, dir, name).wait();
}

}  // namespace mirvok::app::testing

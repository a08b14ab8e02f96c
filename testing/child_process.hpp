// Starting a program as a child of a test or benchmark: its arguments (the first names the
// program, looked up on PATH when it has no slash), exactly the environment given, and each
// standard stream listed redirected to a descriptor of the caller or a file. -1 when it cannot
// start.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace mirvok::testing {

struct ChildStream {
    int target;     // STDIN_FILENO, STDOUT_FILENO or STDERR_FILENO
    int from = -1;  // a descriptor of the caller's, duplicated onto `target`; or else
    std::filesystem::path file = "/dev/null";  // opened with `flags` (mode 0600)
    int flags = O_WRONLY;
};

// "KEY=value" entries of an environment.
inline std::vector<std::string> environment_entries(const std::map<std::string, std::string>& env) {
    std::vector<std::string> entries;
    for (const auto& [key, value] : env) {
        entries.push_back(key + "=" + value);
    }
    return entries;
}

inline pid_t spawn_child(std::vector<std::string> args, std::vector<std::string> env,
                         const std::vector<ChildStream>& streams) {
    if (args.empty()) {
        return -1;
    }
    std::vector<char*> argv, envp;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    for (const ChildStream& stream : streams) {
        if (stream.from >= 0) {
            ::posix_spawn_file_actions_adddup2(&actions, stream.from, stream.target);
        } else {
            ::posix_spawn_file_actions_addopen(&actions, stream.target, stream.file.c_str(),
                                               stream.flags, 0600);
        }
    }
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid = -1;
    }
    ::posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace mirvok::testing

// The test program, which is also the child process of the relaunch tests:
//   signal          one start: exit 0 signalled, 1 first (released at once), 2 error
//   hold            a first start that prints "first" and waits to be killed
//   hold-as-nobody  the same under uid 65534
//   hold-spawn      a first start that starts "sleep 30", prints its pid and ends unreleased
//   nobody-connect  connects to the socket as uid 65534: exit 0 connected, 3 not
#include <gtest/gtest.h>
#include <spawn.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QApplication>

#include <cstdio>
#include <cstring>
#include <string>
#include <variant>

#include "mirvok-app/relaunch.hpp"

namespace {

bool become_nobody() {
    return ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

int run_child_mode(const std::string& mode, const std::string& dir, const std::string& name) {
    if (mode == "nobody-connect") {
        if (!become_nobody()) {
            return 4;
        }
        const std::string path = dir + "/" + name + ".sock";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            return 3;
        }
        const char byte = 1;
        (void)!::send(fd, &byte, 1, MSG_NOSIGNAL);
        ::close(fd);
        return 0;
    }
    if (mode == "hold-as-nobody" && !become_nobody()) {
        return 4;
    }
    auto outcome = mirvok::app::acquire_relaunch_event(dir, name);
    if (!outcome) {
        std::fprintf(stderr, "%s\n", outcome.error().c_str());
        return 2;
    }
    if (std::holds_alternative<mirvok::app::RelaunchSignalled>(*outcome)) {
        return 0;
    }
    if (mode == "signal") {
        return 1;
    }
    if (mode == "hold-spawn") {
        pid_t pid = -1;
        char sleep_name[] = "sleep";
        char seconds[] = "30";
        char* argv[] = {sleep_name, seconds, nullptr};
        if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) != 0) {
            return 5;
        }
        std::printf("%d\n", pid);
        std::fflush(stdout);
        ::_exit(0);  // ends still holding the claim, as a crash would
    }
    std::printf("first\n");
    std::fflush(stdout);
    for (;;) {
        ::pause();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--relaunch-child") {
        return run_child_mode(argv[2], argv[3], argv[4]);
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);  // for the wake task's notifier
    return RUN_ALL_TESTS();
}

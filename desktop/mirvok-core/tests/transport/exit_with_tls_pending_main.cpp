// Exiting while the run time's threads release a TLS connection. Each child of this program
// starts a "wss" attempt to a peer that takes the connection and never answers the TLS
// handshake, forks a grandchild that exits through the exit handlers (it has none of the run
// time's threads), then returns from `main` and drops the attempt from an exit handler that runs
// just before OpenSSL's: a run-time thread then releases the attempt's TLS context while OpenSSL
// frees its process-wide state, unless the run time stops first. The overlap is a matter of
// timing, so several children try it at once. Every child must end with 0 and write nothing to
// its standard error (the sanitizers' reports go there).

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/transport/host_transport.hpp"
#include "net/unique_fd.hpp"
#include "testing/child_process.hpp"
#include "testing/temp_dir.hpp"
#include "testing/wait_until.hpp"

namespace {

using namespace std::chrono_literals;
using mirvok::core::transport::HostTransport;
using mirvok::core::transport::WebSocket;
using qv::net::UniqueFd;

constexpr std::string_view kChildFlag = "--exit-with-tls-pending";
constexpr int kChildren = 12;
constexpr auto kDeadline = 60s;
constexpr int kPeerDeadlineMs = 10000;

int fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

bool readable(int fd) {
    pollfd one{fd, POLLIN, 0};
    return ::poll(&one, 1, kPeerDeadlineMs) == 1;
}

// The exit status of `child` once it ended by the deadline, -1 when it did not exit normally;
// a child still running then is killed.
int exit_status(pid_t child, std::chrono::milliseconds deadline) {
    int status = 0;
    const bool ended = mirvok::testing::wait_until(
        [&] { return ::waitpid(child, &status, WNOHANG) == child; }, deadline);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Owned by the exit handler that drops it.
HostTransport* pending_at_exit = nullptr;

bool forked_child = false;

}  // namespace

// LeakSanitizer's check at exit scans the stacks of the threads it knows of; a forked child has
// only one of them, so whatever the others hold would count as leaked there.
extern "C" int __lsan_is_turned_off() {
    return forked_child ? 1 : 0;
}

namespace {

int exit_with_tls_pending() {
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!listener.valid() ||
        ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener.get(), 1) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return fail("no loopback listener");
    }
    // A host name, so that the attempt also goes through a name lookup.
    pending_at_exit = new HostTransport(
        {WebSocket{"wss://localhost:" + std::to_string(ntohs(address.sin_port)) + "/im"}});
    if (pending_at_exit->connect() != 1) {
        return fail("the transport did not start");
    }
    if (!readable(listener.get())) {
        return fail("the attempt never connected");
    }
    // Kept open, so that the handshake stays pending until the drop.
    static UniqueFd peer(::accept(listener.get(), nullptr, nullptr));
    char hello[4096];
    if (!peer.valid() || !readable(peer.get()) || ::read(peer.get(), hello, sizeof hello) <= 0) {
        return fail("no TLS handshake began");
    }

    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
        forked_child = true;
        std::exit(0);
    }
    if (grandchild < 0 || exit_status(grandchild, 10s) != 0) {
        return fail("a child forked beside the run time did not exit cleanly");
    }

    // OpenSSL registered its exit handler when the attempt made its TLS context: this one runs
    // before it.
    if (std::atexit([] { delete pending_at_exit; }) != 0) {
        return fail("no exit handler");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && argv[1] == kChildFlag) {
        return exit_with_tls_pending();
    }
    mirvok::testing::TempDir dir;
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    std::vector<pid_t> children;
    for (int i = 0; i < kChildren; ++i) {
        children.push_back(mirvok::testing::spawn_child({"/proc/self/exe", std::string(kChildFlag)},
                                                        environment,
                                                        {{.target = STDERR_FILENO,
                                                          .file = dir / std::to_string(i),
                                                          .flags = O_WRONLY | O_CREAT | O_TRUNC}}));
    }
    int failed = 0;
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    for (int i = 0; i < kChildren; ++i) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        const int status = children[i] < 0 ? -1 : exit_status(children[i], left);
        std::ifstream file(dir / std::to_string(i));
        const std::string errors{std::istreambuf_iterator<char>(file), {}};
        if (status != 0 || !errors.empty()) {
            ++failed;
            std::fprintf(stderr, "child %d ended with %d:\n%s\n", i, status, errors.c_str());
        }
    }
    if (failed > 0) {
        std::fprintf(stderr, "%d of %d children did not exit cleanly\n", failed, kChildren);
    }
    return failed == 0 ? 0 : 1;
}

// A loopback port to listen on again after letting it go: the first of `count` consecutive free
// ports outside the kernel's range of automatic ports (ip_local_port_range). A port from that
// range, once its listener has closed, can become any new connection's own port before a restarted
// service binds it again; one outside it is taken only by an explicit bind. 0 when none is found.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <utility>
#include <vector>

namespace mirvok::testing {

// The kernel's range of automatic ports.
inline std::pair<int, int> automatic_ports() {
    std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 32768;
    int high = 60999;
    in >> low >> high;
    return {low, high};
}

inline std::uint16_t lasting_port(int count) {
    const auto [automatic_low, automatic_high] = automatic_ports();
    const bool below = automatic_low > 12000;
    const int low = below ? 10000 : automatic_high + 1;
    const int high = (below ? automatic_low - 1 : 65535) - (count - 1);
    if (count < 1 || low > high) {
        return 0;
    }
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pick(low, high);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int first = pick(random);
        std::vector<int> sockets;
        bool free = true;
        for (int port = first; free && port < first + count; ++port) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            if (fd >= 0) {
                sockets.push_back(fd);
            }
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(port));
            free =
                fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        }
        for (const int fd : sockets) {
            ::close(fd);
        }
        if (free) {
            return static_cast<std::uint16_t>(first);
        }
    }
    return 0;
}

}  // namespace mirvok::testing

// The session against the fake real-time service over loopback TCP.
//
// SendAck: 10,000 sends, each awaiting its acknowledgement, against raw loopback round trips of
// the same byte sizes (SEND frame out, SENDACK-sized answer back) measured in the same run.
// IdleMinute: client-thread CPU for 60 s of virtual time of a connected, quiet session (two
// heartbeats), against the same polling loop over a dispatcher with nothing to do.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "net/epoll_dispatcher.hpp"
#include "net/session.hpp"
#include "net/tcp_connection.hpp"
#include "net/unique_fd.hpp"
#include "testing/fake_realtime_server.hpp"
#include "testing/pump.hpp"
#include "testing/virtual_clock.hpp"

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;

constexpr int kSends = 10000;
constexpr std::size_t kSendackBytes = 19;  // header 2 + body 17

// Takes the samples by value because sorting reorders them. The list must not be empty. With
// 10,000 samples the index is 9900, which leaves 99 samples above the result.
double p99_us(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() * 99 / 100];
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// TCP may hand over a message in pieces, so this keeps reading until all n bytes are in. It
// answers false when the peer closes or the read fails, and the buffer may then be partly filled.
bool read_exactly(int fd, std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        const ssize_t got = ::recv(fd, data, n, 0);
        if (got <= 0) {
            return false;
        }
        data += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// The rate is in round trips per second and p99 is in microseconds.
struct RawResult {
    double per_second = 0;
    double p99 = 0;
};

// Blocking round trips of `request` bytes answered by `kSendackBytes` from a thread.
RawResult raw_round_trips(std::size_t request, int count) {
    net::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The port stays zero, so the kernel picks a free one at bind. getsockname then writes it back
    // into this same structure, which the client uses to connect.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener.get(), 1);
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length);
    // Used on both ends to switch off Nagle's algorithm, so that small writes are not held back
    // while earlier data awaits acknowledgement.
    const int on = 1;

    // The thread borrows the listener, the option value and the request size by reference. It is
    // declared after them, so its destructor joins it before they go away.
    std::jthread server([&] {
        net::UniqueFd peer(::accept(listener.get(), nullptr, nullptr));
        ::setsockopt(peer.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::vector<std::uint8_t> in(request);
        const std::vector<std::uint8_t> out(kSendackBytes, 0x40);
        // Answers only after a whole request has arrived, as a real acknowledgement would. The
        // loop ends when the client closes its socket.
        while (read_exactly(peer.get(), in.data(), in.size())) {
            ::send(peer.get(), out.data(), out.size(), MSG_NOSIGNAL);
        }
    });
    net::UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);

    const std::vector<std::uint8_t> out(request, 0x30);
    std::vector<std::uint8_t> in(kSendackBytes);
    std::vector<double> latencies;
    // Reserving up front keeps reallocation out of the timed round trips.
    latencies.reserve(static_cast<std::size_t>(count));
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        const auto sent = Clock::now();
        ::send(client.get(), out.data(), out.size(), MSG_NOSIGNAL);
        read_exactly(client.get(), in.data(), in.size());
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
    }
    // Braced initializers are evaluated left to right, so the elapsed time is read before the
    // latencies are sorted.
    RawResult result{count / seconds_since(start), p99_us(std::move(latencies))};
    client.reset();  // ends the server's loop
    return result;
}

void SendAck(benchmark::State& state) {
    for (auto _ : state) {
        auto server = testing::FakeRealtimeServer::start().value();
        auto dispatcher = net::EpollDispatcher::create().value();
        net::TcpConnection connection(*dispatcher);
        net::Session session(connection, *dispatcher,
                             {"127.0.0.1", server->port(), "user-1", "token-1", "", 2, 0});
        // Sequence numbers index this list directly and the sends below count from 1, so slot 0 is
        // unused and one extra entry is needed.
        std::vector<Clock::time_point> sent_at(kSends + 1);
        std::vector<double> latencies;
        latencies.reserve(kSends);
        int acked = 0;
        // Matches each acknowledgement to its send time through client_seq, which must equal the
        // loop's counter for the latency to be right.
        session.set_on_sendack([&](const net::SendResult& r) {
            latencies.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - sent_at[r.client_seq])
                    .count());
            ++acked;
        });
        session.start();
        // The handshake finishes before the clock starts, so connection setup is not part of the
        // send rate.
        if (!testing::pump_until(*dispatcher,
                                 [&] { return session.state() == net::SessionState::Connected; })) {
            state.SkipWithError("no handshake");
            return;
        }
        const std::string text(64, 'x');
        const auto start = Clock::now();
        for (int i = 1; i <= kSends; ++i) {
            sent_at[static_cast<std::size_t>(i)] = Clock::now();
            session.send_text("c-1", 1, text, false);
            // Only one send is outstanding at a time, just like the raw round trips. The counter
            // moves only in the callback above.
            while (acked < i) {
                dispatcher->poll(-1);
            }
        }
        // Read before the frame is encoded and the raw run starts, so neither adds to the
        // session's time.
        const double per_second = kSends / seconds_since(start);
        proto::Bytes frame;  // the first SEND as it went over the wire
        // Encoding the packet the service recorded gives the real frame length, and the raw run
        // then sends requests of exactly that size.
        const testing::ReceivedContent first = server->record(0).sends.at(0);
        proto::encode_send(first.packet, first.flag1, frame);
        const std::size_t frame_bytes = frame.size();
        const RawResult raw = raw_round_trips(frame_bytes, kSends);

        state.counters["send_frame_bytes"] = static_cast<double>(frame_bytes);
        state.counters["sends_per_s"] = per_second;
        state.counters["raw_round_trips_per_s"] = raw.per_second;
        // Below 1 the session is slower than raw: 20,000 sends against 40,000 round trips per
        // second gives 0.5. For the latency ratio further down, above 1 is slower.
        state.counters["rate_vs_raw"] = per_second / raw.per_second;
        // Moves the latencies away, so they cannot be used after this. The ratio two lines below
        // reads this counter back and must stay after it.
        state.counters["p99_ack_us"] = p99_us(std::move(latencies));
        state.counters["raw_p99_us"] = raw.p99;
        state.counters["p99_vs_raw"] = state.counters["p99_ack_us"] / raw.p99;
        session.close();
    }
}

// Counts only the calling thread's CPU time, so time spent blocked in a poll or used by other
// threads is left out. Two seconds and 500,000 ns give 2,000,500 microseconds.
double thread_cpu_us() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// 60 virtual seconds in 100 ms steps, each a poll that waits at most 1 ms for I/O. After each
// 30 s, when a ping has gone out, `settle` gives the service real time to answer it.
template <class Settle>
double idle_minute_cpu_us(testing::VirtualClock& clock, net::Dispatcher& dispatcher,
                          Settle settle) {
    const double before = thread_cpu_us();
    // 600 steps of 100 ms make the 60 virtual seconds.
    for (int step = 1; step <= 600; ++step) {
        clock.advance_ms(100);
        dispatcher.poll(1);
        // True at steps 300 and 600, so settle receives 1 and then 2. Its CPU time falls inside
        // the measurement.
        if (step % 300 == 0) {
            settle(step / 300);
        }
    }
    return thread_cpu_us() - before;
}

void IdleMinute(benchmark::State& state) {
    for (auto _ : state) {
        auto server = testing::FakeRealtimeServer::start().value();
        // Declared before the dispatcher that is created with it, so it is destroyed after it.
        testing::VirtualClock clock;
        auto dispatcher = net::EpollDispatcher::create(clock).value();
        net::TcpConnection connection(*dispatcher);
        net::Session session(connection, *dispatcher,
                             {"127.0.0.1", server->port(), "user-1", "token-1", "", 2, 0});
        session.start();
        if (!testing::pump_until(*dispatcher,
                                 [&] { return session.state() == net::SessionState::Connected; })) {
            state.SkipWithError("no handshake");
            return;
        }
        const double session_us = idle_minute_cpu_us(clock, *dispatcher, [&](std::size_t pings) {
            // The argument is the number of pings due so far, so this waits until the service has
            // seen the first ping, then the second.
            testing::pump_until(*dispatcher, [&] { return server->pings_received(0) == pings; });
            testing::pump_for(*dispatcher, std::chrono::milliseconds(20));  // the pong
        });
        // A dropped connection or a different number of heartbeats would mean that the CPU figure
        // describes something other than a quiet minute.
        if (session.state() != net::SessionState::Connected || server->pings_received(0) != 2) {
            state.SkipWithError("the idle session did not stay connected with two pings");
            return;
        }
        testing::VirtualClock bare_clock;
        auto bare = net::EpollDispatcher::create(bare_clock).value();
        // Spends the same 20 ms after each half minute as the session run does for the pong, so
        // that this pumping is in both figures.
        const double bare_us = idle_minute_cpu_us(bare_clock, *bare, [&](std::size_t) {
            testing::pump_for(*bare, std::chrono::milliseconds(20));
        });

        state.counters["cpu_us_per_idle_minute"] = session_us;
        state.counters["bare_poll_cpu_us"] = bare_us;
        state.counters["cpu_vs_bare_poll"] = session_us / bare_us;
        session.close();
    }
}

// A single iteration is enough, because the body does its own 10,000 sends and publishes its
// results as counters.
BENCHMARK(SendAck)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(IdleMinute)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

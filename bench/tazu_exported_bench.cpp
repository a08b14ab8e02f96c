// libtazu.so, loaded with dlopen as the desktop program loads it, against the fake real-time
// service over loopback TCP.
//
// Receive: messages received and acknowledged per second through qv_poll, against the same
// batches delivered to the session's own C++ path (Session over TcpConnection and the epoll
// dispatcher, linked in), measured in the same run. The ratio is the cost of the exported layer.
// Each batch is pushed by the service while the clock is stopped; the clock runs from the first
// poll until every message reached its callback and the service has every acknowledgement.
// IdlePoll20: how long qv_poll(client, 20) takes on a connected, quiet client, against a bare
// poll(2) of 20 ms.
#include <benchmark/benchmark.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "net/epoll_dispatcher.hpp"
#include "net/session.hpp"
#include "net/tcp_connection.hpp"
#include "ratio_reporter.hpp"
#include "receive_batches.hpp"
#include "testing/fake_realtime_server.hpp"
#include "testing/pump.hpp"
#include "testing/tazu_library.hpp"

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;

using mirvok::bench::connected_client;
using mirvok::bench::count_message;
using mirvok::bench::push_receive_batch;
using mirvok::bench::tazu;

void ReceiveExported(benchmark::State& state) {
    const testing::TazuApi* api = tazu(state);
    if (api == nullptr) {
        return;
    }
    auto server = testing::FakeRealtimeServer::start().value();
    qv_client* client = connected_client(state, *api, *server);
    if (client == nullptr) {
        return;
    }
    std::uint64_t received = 0;
    api->qv_client_on_message(client, count_message, &received);
    std::uint64_t next_id = 0;
    for (auto _ : state) {
        push_receive_batch(state, *server, next_id);
        while (received < next_id || server->acks_received(0) < next_id) {
            api->qv_poll(client, 1);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(received));
    api->qv_client_destroy(client);
}

void ReceiveSession(benchmark::State& state) {
    auto server = testing::FakeRealtimeServer::start().value();
    auto dispatcher = net::EpollDispatcher::create().value();
    net::TcpConnection connection(*dispatcher);
    net::Session session(connection, *dispatcher,
                         {"127.0.0.1", server->port(), "user-1", "token-1", "", 2, 0});
    std::uint64_t received = 0;
    session.set_on_message([&](const net::IncomingMessage&) { ++received; });
    session.start();
    if (!testing::pump_until(*dispatcher,
                             [&] { return session.state() == net::SessionState::Connected; })) {
        state.SkipWithError("no handshake");
        return;
    }
    std::uint64_t next_id = 0;
    for (auto _ : state) {
        push_receive_batch(state, *server, next_id);
        while (received < next_id || server->acks_received(0) < next_id) {
            dispatcher->poll(1);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(received));
    session.close();
}

void report_wait(benchmark::State& state, double total_ms, double longest_ms) {
    const double mean = total_ms / static_cast<double>(state.iterations());
    state.counters["mean_ms"] = mean;
    state.counters["max_ms"] = longest_ms;
    state.counters["over_20ms"] = mean - 20.0;
}

template <class Wait>
void time_waits(benchmark::State& state, Wait wait) {
    double total_ms = 0, longest_ms = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        wait();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        total_ms += ms;
        longest_ms = std::max(longest_ms, ms);
    }
    report_wait(state, total_ms, longest_ms);
}

void IdlePoll20Exported(benchmark::State& state) {
    const testing::TazuApi* api = tazu(state);
    if (api == nullptr) {
        return;
    }
    auto server = testing::FakeRealtimeServer::start().value();
    qv_client* client = connected_client(state, *api, *server);
    if (client == nullptr) {
        return;
    }
    std::int32_t worked = 0;
    time_waits(state, [&] { worked += api->qv_poll(client, 20); });
    state.counters["polls_with_work"] = worked;  // 0 expected: nothing happens while idle
    api->qv_client_destroy(client);
}

void IdlePoll20Raw(benchmark::State& state) {
    time_waits(state, [] { ::poll(nullptr, 0, 20); });
}

BENCHMARK(ReceiveSession)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(ReceiveExported)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(IdlePoll20Raw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
BENCHMARK(IdlePoll20Exported)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

}  // namespace

int main(int argc, char** argv) {
    return mirvok::bench::run_with_ratios(
        argc, argv,
        {{"ReceiveExported/min_time:2.000/real_time", "ReceiveSession/min_time:2.000/real_time"},
         {"IdlePoll20Exported/iterations:100/real_time",
          "IdlePoll20Raw/iterations:100/real_time"}});
}

// Received messages per second from the fake real-time service over loopback TCP, through
// libtazu.so loaded as the program loads it: into the SDK-event queue through `ImClient` and its
// persistent-message callback (the payload parsed, the message built and posted, then taken off
// the queue as the real-time loop would), against the same batches counted by a bare callback, as
// tazu-exported-bench does, measured in the same run. Each batch is pushed while the clock is
// stopped; the clock runs until every message was taken and the service has every
// acknowledgement.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "mirvok-core/realtime/im_client.hpp"
#include "ratio_reporter.hpp"
#include "receive_batches.hpp"
#include "testing/fake_realtime_server.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using mirvok::core::WorkerEvent;
using mirvok::core::WorkerEventKind;

void ReceiveCounting(benchmark::State& state) {
    const qv::testing::TazuApi* api = mirvok::bench::tazu(state);
    if (api == nullptr) {
        return;
    }
    auto server = qv::testing::FakeRealtimeServer::start().value();
    qv_client* client = mirvok::bench::connected_client(state, *api, *server);
    if (client == nullptr) {
        return;
    }
    std::uint64_t received = 0;
    api->qv_client_on_persistent_message(client, mirvok::bench::count_message, &received);
    std::uint64_t next_id = 0;
    for (auto _ : state) {
        mirvok::bench::push_receive_batch(state, *server, next_id);
        while (received < next_id || server->acks_received(0) < next_id) {
            api->qv_poll(client, 1);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(received));
    api->qv_client_destroy(client);
}

void ReceiveImClient(benchmark::State& state) {
    auto [sender, events] = mirvok::core::unbounded<std::unique_ptr<WorkerEvent>>();
    auto made = mirvok::core::realtime::ImClient::create(std::move(sender));
    if (!made) {
        state.SkipWithError(made.error().c_str());
        return;
    }
    mirvok::core::realtime::ImClient& client = *made;
    auto server = qv::testing::FakeRealtimeServer::start().value();
    if (!client.connect({.tcp_host = "127.0.0.1",
                         .ws_urls = {},
                         .uid = "user-1",
                         .token = "token-1",
                         .device_id = "",
                         .tcp_port = server->port()})) {
        state.SkipWithError("connect refused");
        return;
    }
    bool connected = false;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!connected && Clock::now() < deadline) {
        client.poll(5);
        while (auto event = events.try_receive()) {
            const auto* e = mirvok::core::as<WorkerEvent::ConnectionState>(**event);
            connected = connected || (e != nullptr && e->state == QV_STATE_CONNECTED);
        }
    }
    if (!connected) {
        state.SkipWithError("no handshake");
        return;
    }
    std::uint64_t received = 0;
    std::uint64_t next_id = 0;
    for (auto _ : state) {
        mirvok::bench::push_receive_batch(state, *server, next_id);
        while (received < next_id || server->acks_received(0) < next_id) {
            client.poll(1);
            while (auto event = events.try_receive()) {
                received += (*event)->kind() == WorkerEventKind::MessageReceived ? 1 : 0;
            }
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(received));
}

BENCHMARK(ReceiveCounting)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(ReceiveImClient)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    return mirvok::bench::run_with_ratios(
        argc, argv,
        {{"ReceiveImClient/min_time:2.000/real_time", "ReceiveCounting/min_time:2.000/real_time"}});
}

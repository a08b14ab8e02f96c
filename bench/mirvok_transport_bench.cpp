// The host transport under libtazu.so, against the library's own TCP transport to the same fake
// real-time service on loopback, measured in the same run.
//
// Receive: messages pushed by the service (while the clock is stopped) and delivered through
// qv_poll into the persistent-message callback, each acknowledged back to the service, over wss
// vs over the library's TCP. Send: rounds of 16 sends (half the host transport's frame queue)
// acknowledged by the service, per second, wss vs TCP. The argument is qv_poll's time-out: 20 ms
// as the real-time loop polls, and 0 for a busy loop. The host transport is installed with its
// wake-up descriptor, as the program installs it; the "Steps" lines leave it out, so that a
// waiting poll asks the transport in steps (a library or transport without the descriptor).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "mirvok-core/transport/host_transport.hpp"
#include "ratio_reporter.hpp"
#include "testing/fake_realtime_server.hpp"
#include "testing/fake_realtime_ws_server.hpp"
#include "testing/tazu_library.hpp"
#include "testing/test_ca.hpp"

namespace {

using namespace mirvok::core::transport;
using Clock = std::chrono::steady_clock;

constexpr int kBatch = 500;
constexpr int kRound = 16;
constexpr int kRounds = 16;
const std::string kPayload =
    R"({"content":"a message of ordinary length for the benchmark","type":1})";

const qv::testing::TazuApi* tazu() {
    static const auto library = qv::testing::TazuLibrary::load();
    return library ? &library->api() : nullptr;
}

const mirvok::testing::TestCa* ca() {
    static const auto made = mirvok::testing::TestCa::create();
    return made ? made->get() : nullptr;
}

struct Counts {
    std::uint64_t messages = 0;
    std::uint64_t acks = 0;
    HostTransport* transport = nullptr;
};

void on_message(const qv_message*, void* user) {
    ++static_cast<Counts*>(user)->messages;
}
void on_ack(const qv_send_ack*, void* user) {
    ++static_cast<Counts*>(user)->acks;
}
void on_state(std::int32_t state, void* user) {
    auto& counts = *static_cast<Counts*>(user);
    if (state == QV_STATE_CONNECTED && counts.transport != nullptr) {
        counts.transport->mark_established();
    }
}

enum class Carriage { tcp, wss, wss_steps };

// One connected client over a carriage; `ok()` false when it could not be set up.
class Rig {
  public:
    explicit Rig(Carriage carriage) : api_(tazu()) {
        if (api_ == nullptr || ca() == nullptr) {
            return;
        }
        client_ = api_->qv_client_create();
        api_->qv_client_on_persistent_message(client_, on_message, &counts_);
        api_->qv_client_on_sendack(client_, on_ack, &counts_);
        api_->qv_client_on_state(client_, on_state, &counts_);
        std::uint16_t port = 0;
        if (carriage != Carriage::tcp) {
            const auto& leaf = ca()->leaf(mirvok::testing::TestLeaf::Localhost);
            auto server = qv::testing::FakeRealtimeWebSocketServer::start(
                {true, leaf.certificate_pem, leaf.key_pem, {}});
            if (!server) {
                return;
            }
            ws_ = std::move(*server);
            transport_ =
                std::make_unique<HostTransport>(std::vector<TransportLine>{WebSocket{ws_->url()}});
            counts_.transport = transport_.get();
            const qv_transport record = transport_record(*transport_);
            api_->qv_client_set_transport(client_, &record);
            if (carriage == Carriage::wss) {
                api_->qv_client_set_transport_wakeup(client_, transport_->wake_descriptor());
            }
        } else {
            tcp_ = qv::testing::FakeRealtimeServer::start().value();
            port = tcp_->port();
        }
        const qv_connect_options options{"127.0.0.1", port, "user-1", "token-1", "", 2, 0};
        api_->qv_client_connect(client_, &options);
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (api_->qv_client_state(client_) != QV_STATE_CONNECTED && Clock::now() < deadline) {
            api_->qv_poll(client_, 5);
        }
        ok_ = api_->qv_client_state(client_) == QV_STATE_CONNECTED;
    }
    ~Rig() {
        if (client_ != nullptr) {
            api_->qv_client_destroy(client_);
        }
    }

    bool ok() const { return ok_; }
    const qv::testing::TazuApi& api() const { return *api_; }
    qv_client* client() const { return client_; }
    Counts& counts() { return counts_; }
    void push(std::uint64_t id) {
        const qv::testing::OutgoingMessage message{
            .message_id = id, .message_seq = static_cast<std::uint32_t>(id), .payload = kPayload};
        ws_ ? ws_->push_message(0, message) : tcp_->push_message(0, message);
    }
    std::size_t service_acks() const {
        return ws_ ? ws_->acks_received(0) : tcp_->acks_received(0);
    }
    std::size_t connections() const {
        return ws_ ? ws_->connection_count() : tcp_->connection_count();
    }

  private:
    const qv::testing::TazuApi* api_;
    std::unique_ptr<qv::testing::FakeRealtimeServer> tcp_;
    std::unique_ptr<qv::testing::FakeRealtimeWebSocketServer> ws_;
    std::unique_ptr<HostTransport> transport_;  // outlives the client
    Counts counts_;
    qv_client* client_ = nullptr;
    bool ok_ = false;
};

void receive(benchmark::State& state, Carriage carriage) {
    Rig rig(carriage);
    if (!rig.ok()) {
        state.SkipWithError("no connection");
        return;
    }
    const auto timeout = static_cast<std::int32_t>(state.range(0));
    std::uint64_t next_id = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::uint64_t wanted = rig.counts().messages + kBatch;
        for (int i = 0; i < kBatch; ++i) {
            rig.push(++next_id);
        }
        state.ResumeTiming();
        while (rig.counts().messages < wanted || rig.service_acks() < next_id) {
            rig.api().qv_poll(rig.client(), timeout);
        }
    }
    if (rig.connections() != 1) {
        state.SkipWithError("reconnected");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBatch);
}

void send(benchmark::State& state, Carriage carriage) {
    Rig rig(carriage);
    if (!rig.ok()) {
        state.SkipWithError("no connection");
        return;
    }
    const auto timeout = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const std::uint64_t wanted = rig.counts().acks + kRound;
            for (int i = 0; i < kRound; ++i) {
                if (rig.api().qv_client_send_content(rig.client(), "c-1", 1, kPayload.c_str(), 0) ==
                    0) {
                    state.SkipWithError("send refused");
                    return;
                }
            }
            while (rig.counts().acks < wanted) {
                rig.api().qv_poll(rig.client(), timeout);
            }
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRound * kRounds);
}

void BM_ReceiveWss(benchmark::State& state) {
    receive(state, Carriage::wss);
}
void BM_ReceiveWssSteps(benchmark::State& state) {
    receive(state, Carriage::wss_steps);
}
void BM_ReceiveLibraryTcp(benchmark::State& state) {
    receive(state, Carriage::tcp);
}
void BM_SendWss(benchmark::State& state) {
    send(state, Carriage::wss);
}
void BM_SendWssSteps(benchmark::State& state) {
    send(state, Carriage::wss_steps);
}
void BM_SendLibraryTcp(benchmark::State& state) {
    send(state, Carriage::tcp);
}

BENCHMARK(BM_ReceiveLibraryTcp)->Arg(20)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiveWss)->Arg(20)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiveWssSteps)->Arg(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendLibraryTcp)->Arg(20)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendWss)->Arg(20)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendWssSteps)->Arg(20)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Before any thread: the wss client trusts only the test CA.
    if (ca() != nullptr) {
        ::setenv("SSL_CERT_FILE", ca()->bundle().c_str(), 1);
    }
    return mirvok::bench::run_with_ratios(
        argc, argv,
        {{"BM_ReceiveWss/20/real_time", "BM_ReceiveLibraryTcp/20/real_time"},
         {"BM_ReceiveWss/0/real_time", "BM_ReceiveLibraryTcp/0/real_time"},
         {"BM_ReceiveWssSteps/20/real_time", "BM_ReceiveLibraryTcp/20/real_time"},
         {"BM_SendWss/20/real_time", "BM_SendLibraryTcp/20/real_time"},
         {"BM_SendWss/0/real_time", "BM_SendLibraryTcp/0/real_time"},
         {"BM_SendWssSteps/20/real_time", "BM_SendLibraryTcp/20/real_time"}});
}

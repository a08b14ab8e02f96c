// What the receive benchmarks over libtazu.so share: the library loaded from beside the program,
// a client connected through it to the fake real-time service, batches of 2,000 ordinary text
// messages pushed by the service while the clock is stopped, and the bare callback that counts
// them.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "tazu.h"
#include "testing/fake_realtime_server.hpp"
#include "testing/tazu_library.hpp"

namespace mirvok::bench {

inline constexpr int kReceiveBatch = 2000;
inline const std::string kReceivePayload =
    R"({"content":"a message of ordinary length for the benchmark","type":1})";

// The library's table, or null (and the benchmark skipped).
inline const qv::testing::TazuApi* tazu(benchmark::State& state) {
    static const auto library = qv::testing::TazuLibrary::load();
    if (!library) {
        state.SkipWithError(library.error().c_str());
        return nullptr;
    }
    return &library->api();
}

// A client connected to `server` through the library, or null (and the benchmark skipped).
inline qv_client* connected_client(benchmark::State& state, const qv::testing::TazuApi& api,
                                   const qv::testing::FakeRealtimeServer& server) {
    qv_client* client = api.qv_client_create();
    const qv_connect_options options{"127.0.0.1", server.port(), "user-1", "token-1", "", 2, 0};
    api.qv_client_connect(client, &options);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (api.qv_client_state(client) != QV_STATE_CONNECTED &&
           std::chrono::steady_clock::now() < deadline) {
        api.qv_poll(client, 5);
    }
    if (api.qv_client_state(client) != QV_STATE_CONNECTED) {
        state.SkipWithError("no handshake");
        api.qv_client_destroy(client);
        return nullptr;
    }
    return client;
}

// Pushes the next batch to the first connection; ids and sequences continue from `next_id`.
inline void push_receive_batch(benchmark::State& state, qv::testing::FakeRealtimeServer& server,
                               std::uint64_t& next_id) {
    state.PauseTiming();
    for (int i = 0; i < kReceiveBatch; ++i) {
        ++next_id;
        server.push_message(0, {.message_id = next_id,
                                .message_seq = static_cast<std::uint32_t>(next_id),
                                .payload = kReceivePayload});
    }
    state.ResumeTiming();
}

// A message callback that counts into the std::uint64_t behind `user_data`.
inline void count_message(const qv_message*, void* user_data) {
    ++*static_cast<std::uint64_t*>(user_data);
}

}  // namespace mirvok::bench

// The real-time loop end to end: 10,000 text messages pushed by the fake real-time service over
// loopback TCP, through libtazu.so, the loop and its message-storage thread into a protected
// cache file with the account's store, until the loop has posted every stored message. The
// baseline writes the same messages into the same kind of cache with the storage thread's own
// batch write (32 messages per transaction) on the calling thread, in the same run.
//   build/default/bin/mirvok-realtime-loop-bench
// The open-conversation benchmark pushes 10,000 messages of one conversation among 200 and, as the
// window and the read worker do for the open conversation, answers each stored message with its
// read position; it times the process's CPU per message (counter cpu_ms_per_message) against
// the storage thread's batch write of the same rows on the calling thread, also in process CPU.
// Its one-by-one form pushes 300 messages, each only once the one before was read.
// The idle benchmark keeps a connected loop without traffic for 30 s and reports the CPU time
// of the loop thread as a share of one core (counter cpu_share_of_core).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "cache_bench_support.hpp"
#include "mirvok-core/outbox/local_cache.hpp"
#include "mirvok-core/realtime/loop.hpp"
#include "mirvok-core/synced_cache/ingest.hpp"
#include "ratio_reporter.hpp"
#include "tazu.h"
#include "testing/fake_realtime_server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace mirvok::core;
using namespace std::chrono_literals;
using mirvok::bench::bench_root;
using mirvok::bench::received_message;
using mirvok::bench::use_bench_protection;

constexpr int kMessages = 10000;
constexpr std::size_t kBatch = 32;
constexpr const char* kServer = "https://api.example.com/v1";

// One loop thread on its own queues, connected to a fake service and signed in as `account`.
class RunningLoop {
  public:
    RunningLoop(benchmark::State& state, const std::string& account) {
        auto server = qv::testing::FakeRealtimeServer::start();
        if (!server) {
            state.SkipWithError("no fake service");
            return;
        }
        server_ = std::move(*server);
        auto [command_tx, command_rx] = bounded<RealtimeCommand>(64);
        auto [event_tx, event_rx] = unbounded<EventPtr>();
        auto [main_tx, main_rx] = bounded<RequestPtr>(64);
        auto [done_tx, done_rx] = bounded<std::monostate>(1);
        commands_ = std::move(command_tx);
        events_ = std::move(event_rx);
        main_ = std::move(main_rx);
        RealtimeStart start{.completion = std::move(done_tx),
                            .events = std::move(event_tx),
                            .commands = std::move(command_rx),
                            .main_requests = std::move(main_tx),
                            .group_status_requests = {},
                            .read_requests = {}};
        thread_ =
            std::jthread([start = std::move(start)]() mutable { realtime::run(std::move(start)); });
        send(RealtimeCommand::OpenAccount{kServer, account});
        send(RealtimeCommand::Connect{ImEndpoint{.tcp_host = "127.0.0.1",
                                                 .ws_urls = {},
                                                 .uid = account,
                                                 .token = "token",
                                                 .device_id = "device",
                                                 .tcp_port = server_->port()}});
        if (!wait_for(WorkerEventKind::ConnectionState, 1, QV_STATE_CONNECTED)) {
            state.SkipWithError("not connected");
        }
    }
    ~RunningLoop() { commands_.close(); }

    // Waits for `count` events of `kind`; false after 60 s without one.
    bool wait_for(WorkerEventKind kind, int count = 1, std::int32_t state = -1) {
        int seen = 0;
        while (seen < count) {
            auto event = events_.receive_until(std::chrono::steady_clock::now() + 60s);
            if (!event) {
                return false;
            }
            if ((*event)->kind() != kind) {
                continue;
            }
            if (state >= 0 && as<WorkerEvent::ConnectionState>(**event)->state != state) {
                continue;
            }
            ++seen;
        }
        return true;
    }

    auto next_event() { return events_.receive_until(std::chrono::steady_clock::now() + 60s); }
    void send(RealtimeCommand::Variant command) {
        (void)send_realtime_command_blocking(commands_, RealtimeCommand{std::move(command)});
    }

    qv::testing::FakeRealtimeServer& server() { return *server_; }
    std::jthread& thread() { return thread_; }

  private:
    std::unique_ptr<qv::testing::FakeRealtimeServer> server_;
    RealtimeSender commands_;
    EventReceiver events_;
    RequestReceiver main_;
    std::jthread thread_;  // joined first, before the queues and the service go
};

void BM_LoopReceivesIntoCache(benchmark::State& state) {
    bench_root();
    use_bench_protection();
    RunningLoop loop(state, "loop-account");
    static std::uint64_t next = 0;  // repetitions store new messages, never duplicates
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i) {
            ++next;
            const mirvok::ChatMessage m = received_message(static_cast<long long>(next));
            loop.server().push_message(0,
                                       {.from_uid = m.sender,
                                        .channel_id = m.conversation.channel_id,
                                        .channel_type = m.conversation.kind,
                                        .message_id = next,
                                        .message_seq = static_cast<std::uint32_t>(m.seq),
                                        .payload = R"({"type":1,"content":")" + m.text + R"("})"});
        }
        if (!loop.wait_for(WorkerEventKind::MessageReceived, kMessages)) {
            state.SkipWithError("messages missing");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_LoopReceivesIntoCache)->Unit(benchmark::kMillisecond)->UseRealTime();

// The account's cache and store for a baseline on the calling thread; none after a skip.
std::optional<outbox::LocalCache> baseline_cache(benchmark::State& state, const char* account) {
    bench_root();
    use_bench_protection();
    auto local = outbox::open_local_cache(kServer, account);
    if (!local) {
        state.SkipWithError(local.error().c_str());
        return std::nullopt;
    }
    return std::move(*local);
}

void BM_BatchWrites32(benchmark::State& state) {
    auto local = baseline_cache(state, "batch-account");
    if (!local) {
        return;
    }
    static std::uint64_t next = 0;  // repetitions store new messages, never duplicates
    for (auto _ : state) {
        for (int done = 0; done < kMessages; done += static_cast<int>(kBatch)) {
            state.PauseTiming();
            std::vector<mirvok::ChatMessage> batch;
            for (std::size_t i = 0; i < kBatch && done + static_cast<int>(i) < kMessages; ++i) {
                batch.push_back(received_message(static_cast<long long>(++next)));
            }
            state.ResumeTiming();
            if (!cache::ingest_message_batch(*local, batch)) {
                state.SkipWithError("batch failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_BatchWrites32)->Unit(benchmark::kMillisecond)->UseRealTime();

// Received message `n` of the open conversation (`n` 0 stands for the other conversations'
// first messages): the peer's, one sequence step each.
constexpr const char* kOpenPeer = "open-peer";
constexpr int kOtherConversations = 199;
constexpr int kOneByOne = 300;

mirvok::ChatMessage open_conversation_message(std::uint64_t n) {
    mirvok::ChatMessage m = received_message(static_cast<long long>(n));
    m.conversation = {kOpenPeer, mirvok::kPersonConversation};
    m.sender = kOpenPeer;
    m.seq = n;
    return m;
}

void push(RunningLoop& loop, const mirvok::ChatMessage& m, std::uint64_t message_id) {
    loop.server().push_message(0, {.from_uid = m.sender,
                                   .channel_id = m.conversation.channel_id,
                                   .channel_type = m.conversation.kind,
                                   .message_id = message_id,
                                   .message_seq = static_cast<std::uint32_t>(m.seq),
                                   .payload = R"({"type":1,"content":")" + m.text + R"("})"});
}

// Until `messages` were stored and as many read positions answered; each stored message of the
// open conversation is read at once, as the open window reports it.
bool receive_and_read(RunningLoop& loop, int messages) {
    int stored = 0;
    int answered = 0;
    while (stored < messages || answered < messages) {
        auto event = loop.next_event();
        if (!event) {
            return false;
        }
        const WorkerEventKind kind = (*event)->kind();
        if (kind == WorkerEventKind::MessageReceived) {
            const auto& message = as<WorkerEvent::MessageReceived>(**event)->message;
            ++stored;
            loop.send(RealtimeCommand::ApplyReadPosition{message.conversation, 0,
                                                         static_cast<std::uint32_t>(message.seq)});
        } else if (kind == WorkerEventKind::UnreadCleared ||
                   kind == WorkerEventKind::ReadCursorUpdated) {
            ++answered;
        } else if (kind == WorkerEventKind::OperationFailed) {
            return false;
        }
    }
    return true;
}

// The loop with 199 other conversations, each with a message already read.
bool open_other_conversations(RunningLoop& loop) {
    for (int i = 1; i <= kOtherConversations; ++i) {
        mirvok::ChatMessage m = received_message(i);
        m.conversation = {"peer" + std::to_string(i), mirvok::kPersonConversation};
        m.sender = m.conversation.channel_id;
        push(loop, m, 1'000'000'000ULL + static_cast<std::uint64_t>(i));
    }
    return receive_and_read(loop, kOtherConversations);
}

// `rounds` rounds of `per_round` messages pushed at once, each round received and read before
// the next is pushed.
void receive_into_open_conversation(benchmark::State& state, const char* account, int rounds,
                                    int per_round) {
    bench_root();
    use_bench_protection();
    static int runs = 0;  // each repetition on an account and files of its own
    RunningLoop loop(state, std::string(account) + "-" + std::to_string(++runs));
    if (!open_other_conversations(loop)) {
        state.SkipWithError("conversations missing");
        return;
    }
    std::uint64_t next = 0;
    double cpu_ms = 0.0;
    for (auto _ : state) {
        const double before = mirvok::bench::process_cpu_ms();
        for (int round = 0; round < rounds; ++round) {
            for (int i = 0; i < per_round; ++i) {
                ++next;
                push(loop, open_conversation_message(next), next);
            }
            if (!receive_and_read(loop, per_round)) {
                state.SkipWithError("messages missing");
                return;
            }
        }
        const double spent = mirvok::bench::process_cpu_ms() - before;
        cpu_ms += spent;
        state.SetIterationTime(spent / 1000.0);
    }
    const auto messages = static_cast<double>(state.iterations() * rounds * per_round);
    state.SetItemsProcessed(state.iterations() * rounds * per_round);
    state.counters["cpu_ms_per_message"] = cpu_ms / messages;
}

void BM_OpenConversationReceives(benchmark::State& state) {
    receive_into_open_conversation(state, "open-account", 1, kMessages);
}
BENCHMARK(BM_OpenConversationReceives)->Unit(benchmark::kMillisecond)->UseManualTime();

// One message at a time: each is stored and read before the next arrives, so nothing is
// taken together.
void BM_OpenConversationReceivesOneByOne(benchmark::State& state) {
    receive_into_open_conversation(state, "one-by-one-account", kOneByOne, 1);
}
BENCHMARK(BM_OpenConversationReceivesOneByOne)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_OpenConversationBatchWrites32(benchmark::State& state) {
    auto local = baseline_cache(state, "open-batch-account");
    if (!local) {
        return;
    }
    static std::uint64_t next = 0;  // repetitions store new messages, never duplicates
    double cpu_ms = 0.0;
    for (auto _ : state) {
        std::vector<mirvok::ChatMessage> rows;
        rows.reserve(kMessages);
        for (int i = 0; i < kMessages; ++i) {
            rows.push_back(open_conversation_message(++next));
        }
        const double before = mirvok::bench::process_cpu_ms();
        for (std::size_t done = 0; done < rows.size(); done += kBatch) {
            const std::size_t count = std::min(kBatch, rows.size() - done);
            if (!cache::ingest_message_batch(
                    *local, std::span<const mirvok::ChatMessage>(rows.data() + done, count))) {
                state.SkipWithError("batch failed");
                return;
            }
        }
        const double spent = mirvok::bench::process_cpu_ms() - before;
        cpu_ms += spent;
        state.SetIterationTime(spent / 1000.0);
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    state.counters["cpu_ms_per_message"] =
        cpu_ms / static_cast<double>(state.iterations() * kMessages);
}
BENCHMARK(BM_OpenConversationBatchWrites32)->Unit(benchmark::kMillisecond)->UseManualTime();

double thread_cpu_seconds(std::jthread& thread) {
    clockid_t clock;
    if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0) {
        return 0.0;
    }
    timespec spent{};
    clock_gettime(clock, &spent);
    return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) / 1e9;
}

void BM_IdleConnectedLoop(benchmark::State& state) {
    bench_root();
    use_bench_protection();
    RunningLoop loop(state, "idle-account");
    double share = 0.0;
    for (auto _ : state) {
        const double before = thread_cpu_seconds(loop.thread());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(30s);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        share = (thread_cpu_seconds(loop.thread()) - before) / wall.count();
    }
    state.counters["cpu_share_of_core"] = share;
}
BENCHMARK(BM_IdleConnectedLoop)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const int status = mirvok::bench::run_with_ratios(
        argc, argv,
        {{"BM_LoopReceivesIntoCache/real_time", "BM_BatchWrites32/real_time"},
         {"BM_OpenConversationReceives/manual_time",
          "BM_OpenConversationBatchWrites32/manual_time"}});
    std::error_code ignored;
    fs::remove_all(bench_root(), ignored);
    return status;
}

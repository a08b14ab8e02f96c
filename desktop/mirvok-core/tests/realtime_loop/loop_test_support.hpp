// What the real-time loop tests share: the loop thread started on its queues with a virtual
// clock, a data home with real cache and store files, and readers of what it posts. Events are
// compared as one-line descriptions (im_client_test_support.hpp).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../cache_test_support.hpp"
#include "../realtime/im_client_test_support.hpp"
#include "mirvok-core/outbox/local_cache.hpp"
#include "mirvok-core/realtime/loop.hpp"
#include "mirvok/input_checks.hpp"
#include "testing/fake_realtime_server.hpp"
#include "testing/virtual_loop_clock.hpp"

namespace mirvok::core::realtime {

using qv::testing::FakeRealtimeServer;
using qv::testing::PeerScript;

inline constexpr const char* kServer = "https://api.example.com/v1";
inline constexpr const char* kAccount = "user-1";  // the uid of `tcp_endpoint`

struct LoopOptions {
    bool main = true;
    bool group_status = true;
    bool read_reports = true;
    std::size_t main_capacity = 64;
    std::string library = "libtazu.so";
};

class LoopTest : public cache::test::CacheTest {
  protected:
    ~LoopTest() override { stop(); }

    void start(LoopOptions options = {}) {
        auto [command_tx, command_rx] = bounded<RealtimeCommand>(64);
        auto [event_tx, event_rx] = unbounded<EventPtr>();
        auto [main_tx, main_rx] = bounded<RequestPtr>(options.main_capacity);
        auto [group_tx, group_rx] = bounded<RequestPtr>(16);
        auto [read_tx, read_rx] = bounded<RequestPtr>(16);
        auto [done_tx, done_rx] = bounded<std::monostate>(1);
        commands = std::move(command_tx);
        events = std::move(event_rx);
        main_requests = std::move(main_rx);
        group_requests = std::move(group_rx);
        read_requests = std::move(read_rx);
        completion = std::move(done_rx);
        RealtimeStart start{
            .completion = std::move(done_tx),
            .events = std::move(event_tx),
            .commands = std::move(command_rx),
            .main_requests = options.main ? std::move(main_tx) : RequestSender(),
            .group_status_requests = options.group_status ? std::move(group_tx) : RequestSender(),
            .read_requests = options.read_reports ? std::move(read_tx) : RequestSender(),
            .ack_timeout = std::chrono::seconds(30)};
        thread = std::jthread([this, start = std::move(start),
                               library = beside(options.library)]() mutable {
            realtime::run(std::move(start), LoopSeams{.clock = &clock, .library_path = library});
        });
    }

    // Closes the command queue and waits for the loop to end.
    void stop() {
        commands.close();
        if (thread.joinable()) {
            thread.join();
        }
    }

    void send(RealtimeCommand::Variant command) {
        ASSERT_TRUE(send_realtime_command_blocking(commands, RealtimeCommand{std::move(command)}));
    }

    void open_account(const std::string& account = kAccount) {
        send(RealtimeCommand::OpenAccount{kServer, account});
        // Creating the cache and store files takes seconds on a slow disk.
        ASSERT_EQ(next_matching("126", 30s), "126 0") << "the account did not open";
    }

    // Connects to the fake and waits until the loop is online and forwarded the state.
    void connect_online(const ImEndpoint& endpoint) {
        send(RealtimeCommand::Connect{endpoint});
        ASSERT_FALSE(next_matching("3 false").empty()) << "not online";
        ASSERT_FALSE(next_matching("84 3").empty());
    }

    // Waits until the loop handled every command sent so far: a stream declared gone answers
    // with an event of its own.
    void settle() {
        const std::string marker = "settled-" + std::to_string(++settled_);
        send(RealtimeCommand::StreamMessageGone{{"settle", 1}, marker});
        ASSERT_FALSE(next_matching("122 settle/1 " + marker).empty());
    }

    // Takes posted events until one whose description starts with `prefix`; its description,
    // or empty after `limit`. Everything taken stays in `log`.
    std::string next_matching(const std::string& prefix, std::chrono::milliseconds limit = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            auto event = events.receive_until(deadline);
            if (!event) {
                return {};
            }
            log.push_back(describe(**event));
            if (log.back().starts_with(prefix)) {
                return log.back();
            }
        }
    }

    // Everything posted within `span`, also kept in `log`.
    std::vector<std::string> take_for(std::chrono::milliseconds span) {
        std::vector<std::string> taken;
        const auto deadline = std::chrono::steady_clock::now() + span;
        while (auto event = events.receive_until(deadline)) {
            log.push_back(describe(**event));
            taken.push_back(log.back());
        }
        return taken;
    }

    // The descriptions in `log` that start with `prefix`.
    std::vector<std::string> logged(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& line : log) {
            if (line.starts_with(prefix)) {
                found.push_back(line);
            }
        }
        return found;
    }

    // The descriptions in `log` that do not start with `prefix`, one line, for a failure's text.
    std::string logged_besides(const std::string& prefix) const {
        std::string found;
        for (const std::string& line : log) {
            if (!line.starts_with(prefix)) {
                found += (found.empty() ? "" : " | ") + line;
            }
        }
        return found;
    }

    // The kinds of requests that reached `queue` within `span`.
    static std::vector<WorkerRequestKind> requests_for(RequestReceiver& queue,
                                                       std::chrono::milliseconds span) {
        std::vector<WorkerRequestKind> kinds;
        const auto deadline = std::chrono::steady_clock::now() + span;
        while (auto request = queue.receive_until(deadline)) {
            kinds.push_back((*request)->kind());
        }
        return kinds;
    }

    // Rows of the loop's cache file, read over a connection of the test's own.
    std::vector<std::string> cache_rows(const std::string& sql) {
        auto db = raw(cache_path());
        return rows(db, sql);
    }

    static std::unique_ptr<FakeRealtimeServer> start_server(PeerScript script = {}) {
        auto server = FakeRealtimeServer::start(std::move(script));
        EXPECT_TRUE(server) << server.error().message();
        return std::move(server.value());
    }

    // Waits (for real) until `done` holds. A slow disk makes each cache commit take a while, and
    // some waits stand behind dozens of them.
    static bool eventually(const std::function<bool()>& done,
                           std::chrono::milliseconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    mirvok::testing::VirtualLoopClock clock;
    RealtimeSender commands;
    EventReceiver events;
    RequestReceiver main_requests;
    RequestReceiver group_requests;
    RequestReceiver read_requests;
    CompletionReceiver completion;
    std::vector<std::string> log;
    int settled_ = 0;
    std::jthread thread;  // last: joined before the queues go
};

// The group conversation the loop sends to and receives from.
inline const ConversationKey kGroup{"g1", kGroupConversation};

}  // namespace mirvok::core::realtime

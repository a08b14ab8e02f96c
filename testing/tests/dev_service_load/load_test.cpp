// The development service under load, through the real core: 20 copies of mirvok-core-probe, each
// signed in as its own account of the load group, send 100 texts each to that group at once.
// Every text is acknowledged once with its own seq, the seqs cover 1 to 2000 without a gap, and
// every probe receives each other probe's texts exactly once. Bounded by one deadline; each
// probe keeps a few texts ahead of its acknowledgements, as its worker takes a bounded number of
// requests at a time. Once the service has ended, its world file holds every text once, in the
// order of its seqs.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mirvok/json_text.hpp"
#include "testing/build_paths.hpp"
#include "testing/dev_service/dev_world.hpp"
#include "testing/dev_service_process.hpp"
#include "testing/dev_settings.hpp"
#include "testing/probe_process.hpp"
#include "testing/temp_dir.hpp"
#include "testing/wait_until.hpp"

namespace mirvok::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kProbes = 20;
constexpr int kEach = 100;
constexpr int kInFlight = 16;
// A bound, not a pace: on two cores under the sanitizers, beside other tests, the 2,000 texts
// took longer than 150 s.
constexpr auto kDeadline = 420s;

std::string account(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "load%02d", i);
    return name;
}

std::string text_of(int probe, int k) {
    return account(probe) + " #" + std::to_string(k);
}

bool is_event(const JsonValue& line, const char* name) {
    return line.is_object() && line.value("event", "") == name;
}

// What one probe has shown so far, counted as its lines arrive: each line is looked at once, as
// rescanning every probe's thousands of lines on every turn cost more CPU than the service.
struct Tally {
    std::size_t accepted = 0;
    std::size_t received = 0;
    std::size_t counted = 0;  // the probe's lines looked at

    void add_new(const ProbeProcess& probe) {
        const std::vector<JsonValue>& lines = probe.lines();
        for (; counted < lines.size(); ++counted) {
            const JsonValue& line = lines[counted];
            if (is_event(line, "MessageSent") && line["fields"][3] == true) {
                ++accepted;
            } else if (is_event(line, "MessageReceived") &&
                       line["fields"][0]["conversation"]["id"] == "g-load") {
                ++received;
            }
        }
    }
};

TEST(DevServiceLoad, TwentyProbesSendAHundredEachToOneGroupWithNothingLostOrDoubled) {
    TempDir dir;
    ServiceProcess service(dir.path() / "service", {"--load-accounts", std::to_string(kProbes)});
    ASSERT_TRUE(service.started());
    const auto addresses = published_addresses(dir.path() / "service");
    ASSERT_TRUE(addresses) << "the service did not start";
    const std::string line_url = addresses->value("line_url", "");
    ASSERT_TRUE(write_service_settings(dir.path() / "settings.json", *addresses));

    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    const auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
    };
    std::vector<std::unique_ptr<ProbeProcess>> probes;
    for (int i = 1; i <= kProbes; ++i) {
        probes.push_back(
            start_service_probe(dir.path() / account(i), dir.path() / "settings.json", *addresses));
        probes.back()->send_request("LoginWithPassword",
                                    JsonValue::array({line_url, account(i), "load-pass"}));
    }
    for (auto& probe : probes) {
        ASSERT_TRUE(probe->next_event("LoggedIn", left())) << probe->raw();
        ASSERT_TRUE(probe->find(
            [](const JsonValue& l) {
                return is_event(l, "ConnectionState") && l["fields"][0] == 3;
            },
            left()))
            << probe->raw();
    }

    // All probes send at once, each keeping up to kInFlight texts ahead of its acknowledgements
    // (the worker takes a bounded number of requests at a time); every probe is read in turn,
    // so that none stalls on a full output pipe.
    const JsonValue group{{"id", "g-load"}, {"kind", 2}};
    std::vector<int> requested(kProbes, 0);
    std::vector<Tally> tallies(kProbes);
    for (bool done = false; !done && left() > 0ms;) {
        done = true;
        for (int i = 1; i <= kProbes; ++i) {
            ProbeProcess& probe = *probes[i - 1];
            probe.next([](const JsonValue&) { return false; }, 5ms);
            Tally& t = tallies[i - 1];
            t.add_new(probe);
            while (requested[i - 1] < kEach &&
                   requested[i - 1] - static_cast<int>(t.accepted) < kInFlight) {
                probe.send_request("SendText",
                                   JsonValue::array({group, text_of(i, ++requested[i - 1])}));
            }
            done = done && t.accepted >= kEach && t.received >= kEach * (kProbes - 1);
        }
    }

    std::set<std::uint64_t> seqs;
    std::set<std::uint64_t> ids;
    for (int i = 1; i <= kProbes; ++i) {
        SCOPED_TRACE(account(i));
        const ProbeProcess& probe = *probes[i - 1];
        std::multiset<std::string> received;
        std::size_t accepted = 0;
        for (const JsonValue& line : probe.lines()) {
            EXPECT_FALSE(line.contains("error")) << line.dump();
            if (is_event(line, "MessageSent")) {
                EXPECT_EQ(line["fields"][3], true) << line.dump();
                ++accepted;
                seqs.insert(line["fields"][2].get<std::uint64_t>());
                ids.insert(line["fields"][0].get<std::uint64_t>());
            } else if (is_event(line, "MessageReceived")) {
                const JsonValue& message = line["fields"][0];
                EXPECT_EQ(message["conversation"]["id"], "g-load") << line.dump();
                EXPECT_NE(message["sender"], "u-" + account(i)) << line.dump();
                received.insert(message["text"].get<std::string>());
            }
        }
        EXPECT_EQ(accepted, static_cast<std::size_t>(kEach));
        ASSERT_EQ(received.size(), static_cast<std::size_t>(kEach * (kProbes - 1)));
        for (int other = 1; other <= kProbes; ++other) {
            for (int k = 1; other != i && k <= kEach; ++k) {
                EXPECT_EQ(received.count(text_of(other, k)), 1u) << text_of(other, k);
            }
        }
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kProbes * kEach));
    ASSERT_EQ(seqs.size(), static_cast<std::size_t>(kProbes * kEach));
    EXPECT_EQ(*seqs.begin(), 1u);
    EXPECT_EQ(*seqs.rbegin(), static_cast<std::uint64_t>(kProbes * kEach));
    EXPECT_GT(left(), 0ms) << "the deadline passed";

    for (auto& probe : probes) {
        probe->close_input();
    }
    for (auto& probe : probes) {
        EXPECT_EQ(probe->wait_exit(), 0);
    }

    // The world on disk, read page by page as the first probe's account.
    ASSERT_TRUE(service.end());
    auto store = dev::DevStore::open(dir.path() / "service" / "world.db");
    ASSERT_TRUE(store) << store.error();
    const dev::DevWorld world(std::move(*store), kProbes);
    std::multiset<std::string> kept;
    std::uint64_t next = 1;
    for (bool more = true; more;) {
        const auto page = world.history("u-" + account(1), "g-load", 2, next, 100, 1);
        ASSERT_TRUE(page && page->contains("messages"));
        const auto& messages = (*page)["messages"];
        for (const auto& message : messages) {
            ASSERT_EQ(message.value("message_seq", 0u), next) << message.dump();
            kept.insert(message["payload"].value("content", ""));
            ++next;
        }
        more = !messages.empty();
    }
    EXPECT_EQ(next - 1, static_cast<std::uint64_t>(kProbes * kEach));
    for (int i = 1; i <= kProbes; ++i) {
        for (int k = 1; k <= kEach; ++k) {
            EXPECT_EQ(kept.count(text_of(i, k)), 1u) << text_of(i, k);
        }
    }
}

}  // namespace
}  // namespace mirvok::testing

#include "net/host_lookup.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "testing/fake_dns.hpp"
#include "testing/temp_dir.hpp"

namespace qv::net {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> resolve(const std::string& host, const std::string& servers) {
    auto lookup = HostLookup::start(host, servers);
    EXPECT_TRUE(lookup);
    if (!lookup) {
        return {};
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!lookup->done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(lookup->done()) << host;
    return lookup->take_addresses();
}

TEST(HostLookup, ReturnsEveryAddressInTheServersOrder) {
    testing::FakeDns dns;
    dns.add("chat.mirvok.test", {"127.0.0.2", "127.0.0.3", "127.0.0.4"});
    EXPECT_EQ(resolve("chat.mirvok.test", dns.servers()),
              (std::vector<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.4"}));
    EXPECT_GE(dns.queries(), 1);
}

// Only the name server can say that a name is unknown: with an empty hosts file nothing but its
// answer decides, and it must have been asked.
TEST(HostLookup, UnknownNameFindsNothing) {
    const mirvok::testing::TempDir dir;
    std::ofstream(dir / "hosts").flush();
    const mirvok::testing::ScopedEnv hosts("CARES_HOSTS", (dir / "hosts").string());
    testing::FakeDns dns;
    EXPECT_TRUE(resolve("missing.mirvok.test", dns.servers()).empty());
    EXPECT_GE(dns.queries(), 1);
}

TEST(HostLookup, LocalNamesNeedNoServer) {
    testing::FakeDns dns;
    EXPECT_EQ(resolve("localhost", dns.servers()), std::vector<std::string>{"127.0.0.1"});
}

// The owner may go while the server never answers: the thread is woken and joined at once
// instead of waiting out c-ares's retries.
TEST(HostLookup, DestroyingAPendingLookupEndsItsThread) {
    testing::FakeDns dns;
    dns.set_silent(true);
    auto lookup = HostLookup::start("slow.mirvok.test", dns.servers());
    ASSERT_TRUE(lookup);
    const auto until_asked = std::chrono::steady_clock::now() + 5s;
    while (dns.queries() == 0 && std::chrono::steady_clock::now() < until_asked) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(lookup->done());
    const auto before = std::chrono::steady_clock::now();
    lookup.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
}

}  // namespace
}  // namespace qv::net

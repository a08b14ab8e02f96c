// The library's TCP transport with names: lookup through a fake name server, addresses tried in
// turn with their time limit on a virtual clock, and the last good address tried last.
#include "net/resolving_connection.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <thread>

#include "net/unique_fd.hpp"
#include "testing/fake_dns.hpp"
#include "testing/virtual_clock.hpp"

namespace qv::net {
namespace {

using namespace std::chrono_literals;

sockaddr_in address_of(const char* ip, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, ip, &address.sin_addr);
    return address;
}

// A listening socket on one loopback address. With `silent`, its accept queue is filled, so
// further connection attempts get no answer at all.
class Listener {
  public:
    Listener(const char* ip, std::uint16_t port, bool silent = false) {
        socket_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const int on = 1;
        ::setsockopt(socket_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address = address_of(ip, port);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::listen(socket_.get(), silent ? 0 : 8);
        ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        if (silent) {
            for (UniqueFd& filler : fillers_) {
                filler.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
                const sockaddr_in target = address_of(ip, port_);
                ::connect(filler.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target);
            }
        }
    }
    std::uint16_t port() const { return port_; }
    // Whether a connection is waiting to be accepted.
    bool has_connection(std::chrono::milliseconds wait = 0ms) const {
        pollfd fd{socket_.get(), POLLIN, 0};
        return ::poll(&fd, 1, static_cast<int>(wait.count())) == 1;
    }

  private:
    UniqueFd socket_;
    std::uint16_t port_ = 0;
    UniqueFd fillers_[2];
};

class ResolvingConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dispatcher = std::move(*EpollDispatcher::create(clock));
        connection = make_resolving_connection(*dispatcher, dns.servers());
    }

    void connect(const std::string& host, std::uint16_t port) {
        result.reset();
        connection->connect(host, port, [this](bool ok) { result = ok; });
    }

    // Polls with virtual time moving `step` per round until the attempt ends or `rounds` pass.
    // Each round also lets a millisecond of real time pass for the lookup's own thread.
    bool settle(std::int64_t step_ms = 20, int rounds = 400) {
        for (int i = 0; i < rounds && !result; ++i) {
            clock.advance_ms(step_ms);
            dispatcher->poll(1);
            std::this_thread::sleep_for(1ms);
        }
        return result.has_value();
    }

    testing::VirtualClock clock;
    testing::FakeDns dns;
    std::unique_ptr<EpollDispatcher> dispatcher;
    std::unique_ptr<Connection> connection;
    std::optional<bool> result;
};

TEST_F(ResolvingConnectionTest, ANumericHostNeedsNoLookup) {
    Listener listener("127.0.0.1", 0);
    connect("127.0.0.1", listener.port());
    ASSERT_TRUE(settle(0));
    EXPECT_TRUE(*result);
    EXPECT_EQ(dns.queries(), 0);
}

TEST_F(ResolvingConnectionTest, SilentAddressesTimeOutAndRefusedOnesMoveOnAtOnce) {
    Listener live("127.0.0.13", 0);
    Listener silent("127.0.0.11", live.port(), true);
    dns.add("chat.mirvok.test", {"127.0.0.11", "127.0.0.12", "127.0.0.13"});
    connect("chat.mirvok.test", live.port());

    // The lookup ends within the first virtual second and the silent first address is tried:
    // nothing happens before its two seconds are up.
    EXPECT_FALSE(settle(20, 50));
    EXPECT_FALSE(live.has_connection());
    // Past the limit the second address refuses, and the third is tried at the next poll.
    ASSERT_TRUE(settle(100, 40));
    EXPECT_TRUE(*result);
    EXPECT_TRUE(live.has_connection());
}

TEST_F(ResolvingConnectionTest, TheLastGoodAddressIsTriedLast) {
    std::uint16_t port = 0;
    {
        Listener b("127.0.0.22", 0);
        port = b.port();
        dns.add("chat.mirvok.test", {"127.0.0.21", "127.0.0.22", "127.0.0.23"});
        dns.add("other.mirvok.test", {"127.0.0.21", "127.0.0.22", "127.0.0.23"});
        connect("chat.mirvok.test", port);  // the first refuses, the second answers
        ASSERT_TRUE(settle());
        ASSERT_TRUE(*result);
        connection->close();
    }
    Listener a("127.0.0.21", port), c("127.0.0.23", port);
    connect("chat.mirvok.test", port);  // now the third comes first
    ASSERT_TRUE(settle());
    EXPECT_TRUE(*result);
    EXPECT_TRUE(c.has_connection(1000ms));
    EXPECT_FALSE(a.has_connection());
    connection->close();

    connect("other.mirvok.test", port);  // another name: lookup order again
    ASSERT_TRUE(settle());
    EXPECT_TRUE(*result);
    EXPECT_TRUE(a.has_connection(1000ms));
}

TEST_F(ResolvingConnectionTest, ANameWithoutAddressesFails) {
    connect("missing.mirvok.test", 443);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(*result);
}

TEST_F(ResolvingConnectionTest, CloseDuringTheLookupCallsNothingLater) {
    dns.set_silent(true);
    connect("slow.mirvok.test", 443);
    EXPECT_FALSE(settle(20, 10));
    connection->close();
    EXPECT_FALSE(settle(1000, 30));  // thirty virtual seconds: no timer, no completion
    EXPECT_GE(dns.queries(), 1);
}

}  // namespace
}  // namespace qv::net

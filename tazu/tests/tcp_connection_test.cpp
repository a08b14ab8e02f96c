// The socket carriage over real loopback TCP.
#include "net/tcp_connection.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include "net/unique_fd.hpp"
#include "testing/pump.hpp"

namespace qv::net {
namespace {

using testing::pump_until;

class LoopbackListener {
  public:
    LoopbackListener() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        socket_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(socket_.get(), 4);
        ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    std::uint16_t port() const { return port_; }
    UniqueFd accept() { return UniqueFd(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC)); }

  private:
    UniqueFd socket_;
    std::uint16_t port_ = 0;
};

// A port with nobody listening: bound, then closed.
std::uint16_t closed_port() {
    LoopbackListener listener;
    return listener.port();
}

class TcpConnectionTest : public ::testing::Test {
  protected:
    // Connects and accepts; the peer's socket is blocking.
    UniqueFd open() {
        bool opened = false;
        connection.connect("127.0.0.1", listener.port(), [&](bool ok) { opened = ok; });
        EXPECT_FALSE(opened);  // completes inside poll, not inside connect
        UniqueFd peer = listener.accept();
        EXPECT_TRUE(pump_until(*dispatcher, [&] { return opened; }));
        connection.start_reading(
            [this](ByteSpan bytes) { received.append(bytes.begin(), bytes.end()); },
            [this] { ++closed; });
        return peer;
    }

    std::unique_ptr<EpollDispatcher> dispatcher = EpollDispatcher::create().value();
    LoopbackListener listener;
    TcpConnection connection{*dispatcher};
    std::string received;
    int closed = 0;
};

TEST_F(TcpConnectionTest, CarriesBytesBothWays) {
    UniqueFd peer = open();
    std::vector<bool> written;
    const std::string hello = "hello";
    connection.send({reinterpret_cast<const std::uint8_t*>(hello.data()), hello.size()},
                    [&](bool ok) { written.push_back(ok); });
    EXPECT_TRUE(written.empty());  // reported inside poll
    ASSERT_TRUE(pump_until(*dispatcher, [&] { return !written.empty(); }));
    EXPECT_EQ(written, std::vector<bool>{true});
    char buffer[16] = {};
    ASSERT_EQ(::recv(peer.get(), buffer, sizeof buffer, 0), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");

    ASSERT_EQ(::send(peer.get(), "world", 5, 0), 5);
    ASSERT_TRUE(pump_until(*dispatcher, [&] { return received.size() == 5; }));
    EXPECT_EQ(received, "world");
}

TEST_F(TcpConnectionTest, LocalFailuresReportBeforeTheCallReturns) {
    std::vector<bool> results;
    connection.connect("localhost", listener.port(), [&](bool ok) { results.push_back(ok); });
    EXPECT_EQ(results, std::vector<bool>{false});
    connection.send(ByteSpan{}, [&](bool ok) { results.push_back(ok); });
    EXPECT_EQ(results, (std::vector<bool>{false, false}));
}

TEST_F(TcpConnectionTest, RefusedConnectReportsFalse) {
    std::vector<bool> results;
    connection.connect("127.0.0.1", closed_port(), [&](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(pump_until(*dispatcher, [&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{false});
}

TEST_F(TcpConnectionTest, PeerCloseCallsTheClosedHandlerOnce) {
    UniqueFd peer = open();
    peer.reset();
    ASSERT_TRUE(pump_until(*dispatcher, [&] { return closed > 0; }));
    testing::pump_for(*dispatcher, std::chrono::milliseconds(20));
    EXPECT_EQ(closed, 1);
    bool result = true;
    connection.send(ByteSpan{}, [&](bool ok) { result = ok; });
    EXPECT_FALSE(result);
}

TEST_F(TcpConnectionTest, LargeBlocksKeepTheirOrderAndCloseSilencesWhatIsLeft) {
    UniqueFd peer = open();
    constexpr std::size_t kBlock = 1 << 20;  // far more than the socket buffers hold
    std::vector<int> completed;
    for (int i = 0; i < 4; ++i) {
        const std::vector<std::uint8_t> block(kBlock, static_cast<std::uint8_t>('a' + i));
        connection.send(block, [&, i](bool ok) { completed.push_back(ok ? i : -1); });
    }
    std::string all;
    std::vector<char> buffer(65536);
    while (all.size() < 4 * kBlock) {
        dispatcher->poll(0);
        const ssize_t n = ::recv(peer.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n > 0) {
            all.append(buffer.data(), static_cast<std::size_t>(n));
        }
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(
            all.find_first_not_of(static_cast<char>('a' + i), static_cast<std::size_t>(i) * kBlock),
            i == 3 ? std::string::npos : static_cast<std::size_t>(i + 1) * kBlock);
    }
    ASSERT_TRUE(pump_until(*dispatcher, [&] { return completed.size() == 4; }));
    EXPECT_EQ(completed, (std::vector<int>{0, 1, 2, 3}));

    // Outstanding work of a closed stream never reports.
    connection.send(std::vector<std::uint8_t>(kBlock, 'z'), [&](bool) { completed.push_back(9); });
    ASSERT_EQ(::send(peer.get(), "late", 4, 0), 4);
    connection.close();
    testing::pump_for(*dispatcher, std::chrono::milliseconds(30));
    EXPECT_EQ(completed.size(), 4u);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(closed, 0);
}

TEST_F(TcpConnectionTest, HandlerMayCloseAndReconnectFromInside) {
    UniqueFd peer = open();
    bool reopened = false;
    connection.start_reading(
        [&](ByteSpan) {
            connection.close();
            connection.connect("127.0.0.1", listener.port(), [&](bool ok) { reopened = ok; });
        },
        [&] { ++closed; });
    ASSERT_EQ(::send(peer.get(), "x", 1, 0), 1);
    // The listener's backlog completes the new connect without an accept.
    ASSERT_TRUE(pump_until(*dispatcher, [&] { return reopened; }));
    EXPECT_EQ(closed, 0);
}

}  // namespace
}  // namespace qv::net

// The server side of the host transport's lines on loopback (127.0.0.1, a free port), on a
// thread of its own: plain TCP, WebSocket, or WebSocket over TLS with a given certificate. It
// records when each connection was accepted and, for WebSocket lines, the opening request; it
// hands every accepted (and, unless told not to, handshaken) connection to the owner, whose
// handlers then run on the server's thread.
//
// A server that does not answer handshakes reads the request and then keeps the connection
// open without a word, only noticing when the client drops it.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace mirvok::testing {

enum class LineKind { Tcp, WebSocket, SecureWebSocket };

struct LineServerOptions {
    LineKind kind = LineKind::WebSocket;
    std::string certificate_pem;  // SecureWebSocket only
    std::string key_pem;
    bool answer_handshake = true;
    std::uint16_t port = 0;  // 0: a free one
};

using ServerSocket = boost::asio::ip::tcp::socket;
using ServerWebSocket = boost::beast::websocket::stream<ServerSocket>;
using ServerSecureWebSocket =
    boost::beast::websocket::stream<boost::asio::ssl::stream<ServerSocket>>;
using HandshakeRequest = boost::beast::http::request<boost::beast::http::string_body>;

// One accepted connection, ready for use, whatever carries it.
class ServerStream {
  public:
    using Stream = std::variant<std::unique_ptr<ServerSocket>, std::unique_ptr<ServerWebSocket>,
                                std::unique_ptr<ServerSecureWebSocket>>;
    explicit ServerStream(Stream stream) : stream_(std::move(stream)) {}

    bool is_websocket() const { return stream_.index() != 0; }
    // WebSocket: one whole message; `text` tells its kind. TCP: whatever one read gives.
    void read(std::vector<std::uint8_t>& into, std::function<void(bool ok, bool text)> done);
    // WebSocket: one binary (or text) message. TCP: the bytes.
    void write(const std::vector<std::uint8_t>& bytes, bool text,
               std::function<void(bool ok)> done);
    void ping(std::function<void(bool ok)> done);
    void send_close(std::function<void(bool ok)> done);
    // TCP: ends the sending side (FIN) and keeps reading.
    void shut_down_sending();
    void close();

  private:
    Stream stream_;
    std::vector<std::uint8_t> message_;
};

class LineServer {
  public:
    using OnAccept = std::function<void(std::size_t index, std::shared_ptr<ServerStream>)>;

    static std::expected<std::unique_ptr<LineServer>, std::string> start(LineServerOptions options,
                                                                         OnAccept on_accept);
    ~LineServer();
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

    // Stops the server's thread; handlers no longer run. The owner then drops the streams it
    // kept, before the server itself goes (their run-time services go with it).
    void stop();

    std::uint16_t port() const { return port_; }
    boost::asio::io_context& context() { return context_; }
    // "ws://127.0.0.1:PORT" + path, or wss, or for TCP nothing but the port matters.
    std::string url(const std::string& path = "/im") const;

    std::vector<std::chrono::steady_clock::time_point> accept_times() const;
    std::vector<HandshakeRequest> requests() const;
    // Connections left unanswered that the client has since dropped.
    std::size_t unanswered_dropped() const;

  private:
    explicit LineServer(LineServerOptions options, OnAccept on_accept);
    void accept();
    void handshake(std::size_t index, std::unique_ptr<ServerSocket> socket);
    template <class WebSocket>
    void upgrade(std::size_t index, std::unique_ptr<WebSocket> ws);
    template <class WebSocket>
    void keep_unanswered(std::shared_ptr<WebSocket> ws);

    LineServerOptions options_;
    OnAccept on_accept_;
    boost::asio::io_context context_;
    boost::asio::ssl::context tls_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;  // guards the records below
    std::vector<std::chrono::steady_clock::time_point> accept_times_;
    std::vector<HandshakeRequest> requests_;
    std::size_t unanswered_dropped_ = 0;
    std::jthread thread_;  // last: stops before the members it uses go
};

}  // namespace mirvok::testing

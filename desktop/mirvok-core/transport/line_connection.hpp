// One line's connection once it is up: a TCP socket, or a WebSocket stream over TCP, with TLS
// for "wss"; a WebSocket's writes gather once its pump runs (gathering_stream.hpp). Every stream
// runs on the strand of the connection task that made it.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <memory>
#include <variant>

#include "mirvok-core/transport/gathering_stream.hpp"
#include "mirvok-core/transport/transport_line.hpp"

namespace mirvok::core::transport {

using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;
using TcpSocket = boost::asio::ip::tcp::socket;
using PlainWebSocket = boost::beast::websocket::stream<GatheringStream<TcpSocket>>;
using SecureWebSocket =
    boost::beast::websocket::stream<GatheringStream<boost::asio::ssl::stream<TcpSocket>>>;

// The TLS context lives as long as the stream that uses it.
struct SecureConnection {
    explicit SecureConnection(const Strand& strand)
        : context(boost::asio::ssl::context::tls_client), stream(strand, context) {}
    boost::asio::ssl::context context;
    SecureWebSocket stream;
};

using LineConnection = std::variant<std::unique_ptr<TcpSocket>, std::unique_ptr<PlainWebSocket>,
                                    std::unique_ptr<SecureConnection>>;

struct ConnectedLine {
    TransportLine line;
    LineConnection connection;
};

}  // namespace mirvok::core::transport

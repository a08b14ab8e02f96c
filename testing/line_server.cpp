/*
 * Runs a loopback listener whose connections pass through a chain of asynchronous steps: accept,
 * then, as the kind asks, a TLS handshake and the WebSocket request, and last the owner's callback
 * with a ready stream. Each step's handler owns the connection and hands it on, so a step that
 * fails drops the connection by letting its handler go. The first accept is armed before the
 * thread starts, and the handlers run on that thread. The accept times, the requests and the
 * dropped count are also read from outside it, so they are touched under the mutex.
 */
#include "testing/line_server.hpp"

#include <array>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>

namespace mirvok::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using boost::system::error_code;
using tcp = asio::ip::tcp;

namespace {

// Large enough for the client's largest frame and for messages that test its limit.
constexpr std::size_t kLargestMessage = 16 * 1024 * 1024;

// The TCP socket at the bottom, beneath any WebSocket and TLS layers.
template <class Stream>
auto& lowest(Stream& stream) {
    return beast::get_lowest_layer(stream);
}

}  // namespace

// Neither `into` nor this stream is kept alive by the pending read: both must last until `done`
// has run. On the TCP line the peer's orderly end is an error too, so it arrives as `done(false,
// false)`.
void ServerStream::read(std::vector<std::uint8_t>& into, std::function<void(bool, bool)> done) {
    std::visit(
        [&](auto& s) {
            using S = std::decay_t<decltype(*s)>;
            if constexpr (std::is_same_v<S, ServerSocket>) {
                // The buffer handed over spans the vector's present size, so the vector needs room
                // before the read; an empty one would leave nothing to read into.
                into.resize(65536);
                s->async_read_some(asio::buffer(into),
                                   [&into, done = std::move(done)](error_code e, std::size_t n) {
                                       // Cut back to what came: 5 bytes received leave a vector of
                                       // 5, a failure leaves it empty.
                                       into.resize(e ? 0 : n);
                                       done(!e, false);
                                   });
            } else {
                // Shared with the handler, because the read fills it after this function has
                // returned.
                auto buffer = std::make_shared<beast::flat_buffer>();
                s->async_read(*buffer, [ws = s.get(), &into, buffer, done = std::move(done)](
                                           error_code e, std::size_t) {
                    const auto* data = static_cast<const std::uint8_t*>(buffer->data().data());
                    into.assign(data, data + buffer->size());
                    // The kind of message is asked for after a success, when it belongs to the
                    // message just read.
                    done(!e, !e && ws->got_text());
                });
            }
        },
        stream_);
}

// The bytes are not copied: the vector must stay unchanged until `done` runs, and the next write
// must wait for that too.
void ServerStream::write(const std::vector<std::uint8_t>& bytes, bool text,
                         std::function<void(bool)> done) {
    std::visit(
        [&](auto& s) {
            using S = std::decay_t<decltype(*s)>;
            auto handler = [done = std::move(done)](error_code e, std::size_t) { done(!e); };
            if constexpr (std::is_same_v<S, ServerSocket>) {
                asio::async_write(*s, asio::buffer(bytes), std::move(handler));
            } else {
                // The kind is a setting of the stream, so it has to be set before the write that
                // uses it.
                s->text(text);
                s->async_write(asio::buffer(bytes), std::move(handler));
            }
        },
        stream_);
}

void ServerStream::ping(std::function<void(bool)> done) {
    if (auto* ws = std::get_if<1>(&stream_)) {
        (*ws)->async_ping({}, [done = std::move(done)](error_code e) { done(!e); });
    } else if (auto* wss = std::get_if<2>(&stream_)) {
        (*wss)->async_ping({}, [done = std::move(done)](error_code e) { done(!e); });
    } else {
        // TCP has no ping, so the refusal comes at once, inside this call and not from a later
        // handler.
        done(false);
    }
}

void ServerStream::send_close(std::function<void(bool)> done) {
    auto handler = [done = std::move(done)](error_code e) { done(!e); };
    if (auto* ws = std::get_if<1>(&stream_)) {
        (*ws)->async_close(websocket::close_code::normal, std::move(handler));
    } else if (auto* wss = std::get_if<2>(&stream_)) {
        (*wss)->async_close(websocket::close_code::normal, std::move(handler));
    } else {
        done(false);
    }
}

// On a WebSocket line this does nothing. A failure is dropped, since the client may have gone
// already.
void ServerStream::shut_down_sending() {
    if (auto* socket = std::get_if<0>(&stream_)) {
        error_code ignored;
        (*socket)->shutdown(tcp::socket::shutdown_send, ignored);
    }
}

// Closes the socket without a WebSocket or TLS goodbye, so the client sees the line break;
// operations still pending end with an error. Call it from a handler or after the server has
// stopped, as a socket must not be used from two threads at once.
void ServerStream::close() {
    std::visit(
        [](auto& s) {
            error_code ignored;
            lowest(*s).close(ignored);
        },
        stream_);
}

std::expected<std::unique_ptr<LineServer>, std::string> LineServer::start(LineServerOptions options,
                                                                          OnAccept on_accept) {
    std::unique_ptr<LineServer> server(new LineServer(std::move(options), std::move(on_accept)));
    error_code error;
    if (server->options_.kind == LineKind::SecureWebSocket) {
        server->tls_.use_certificate_chain(asio::buffer(server->options_.certificate_pem), error);
        if (!error) {
            server->tls_.use_private_key(asio::buffer(server->options_.key_pem),
                                         asio::ssl::context::pem, error);
        }
        // Returning early destroys a server whose thread has not started, which `stop` allows for.
        if (error) {
            return std::unexpected("TLS set-up: " + error.message());
        }
    }
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), server->options_.port);
    server->acceptor_.open(endpoint.protocol(), error);
    // A fixed port may be one that an earlier server has just left; this lets it be bound while
    // old connections there still linger. With port 0 the kernel picks a free one.
    if (!error && server->options_.port != 0) {
        server->acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
    }
    if (!error) {
        server->acceptor_.bind(endpoint, error);
    }
    if (!error) {
        server->acceptor_.listen(64, error);
    }
    if (error) {
        return std::unexpected("listen: " + error.message());
    }
    // Read back after the bind, as only then is a port asked for as 0 known. It is set before the
    // thread starts, so it can be read without the lock.
    server->port_ = server->acceptor_.local_endpoint().port();
    // Must come before the thread: `run` returns at once when the context has no work.
    server->accept();
    server->thread_ = std::jthread([context = &server->context_] { context->run(); });
    return server;
}

LineServer::LineServer(LineServerOptions options, OnAccept on_accept)
    : options_(std::move(options)),
      on_accept_(std::move(on_accept)),
      tls_(asio::ssl::context::tls_server),
      acceptor_(context_) {}

LineServer::~LineServer() {
    stop();
}

// Waits for a handler in progress to finish and leaves the rest unrun. It must not be called from
// a handler, where the thread would join itself. A second call, such as the destructor's, finds
// nothing to join.
void LineServer::stop() {
    context_.stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::string LineServer::url(const std::string& path) const {
    const char* scheme = options_.kind == LineKind::SecureWebSocket ? "wss" : "ws";
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::chrono::steady_clock::time_point> LineServer::accept_times() const {
    const std::lock_guard lock(mutex_);
    return accept_times_;
}

std::size_t LineServer::unanswered_dropped() const {
    const std::lock_guard lock(mutex_);
    return unanswered_dropped_;
}

// Reads and discards raw bytes, starting a new read after each one. The pending handler holds the
// shared pointer, which is what keeps the connection open. An aborted read is the server's own
// doing and is not counted as a drop by the client.
template <class WebSocket>
void LineServer::keep_unanswered(std::shared_ptr<WebSocket> ws) {
    auto bytes = std::make_shared<std::array<char, 256>>();
    lowest(*ws).async_read_some(asio::buffer(*bytes),
                                [this, ws, bytes](error_code error, std::size_t) {
                                    if (!error) {
                                        keep_unanswered(ws);
                                    } else if (error != asio::error::operation_aborted) {
                                        const std::lock_guard lock(mutex_);
                                        ++unanswered_dropped_;
                                    }
                                });
}

std::vector<HandshakeRequest> LineServer::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

void LineServer::accept() {
    acceptor_.async_accept([this](error_code error, tcp::socket socket) {
        if (error) {
            return;
        }
        std::size_t index;
        {
            const std::lock_guard lock(mutex_);
            // The index is the connection's place in `accept_times_`: 0 for the first, 1 for the
            // second. `requests_` need not follow it, since requests are added as they arrive.
            index = accept_times_.size();
            accept_times_.push_back(std::chrono::steady_clock::now());
        }
        socket.set_option(tcp::no_delay(true), error);
        handshake(index, std::make_unique<ServerSocket>(std::move(socket)));
        // Armed again after the hand-over, so a slow owner's callback on a TCP line delays the
        // next accept.
        accept();
    });
}

void LineServer::handshake(std::size_t index, std::unique_ptr<ServerSocket> socket) {
    switch (options_.kind) {
        case LineKind::Tcp:
            on_accept_(index, std::make_shared<ServerStream>(std::move(socket)));
            return;
        case LineKind::WebSocket:
            upgrade(index, std::make_unique<ServerWebSocket>(std::move(*socket)));
            return;
        case LineKind::SecureWebSocket: {
            auto wss = std::make_unique<ServerSecureWebSocket>(std::move(*socket), tls_);
            // Taken before the pointer moves into the handler that owns the stream during the
            // handshake.
            auto* raw = wss.get();
            raw->next_layer().async_handshake(
                asio::ssl::stream_base::server,
                [this, index, wss = std::move(wss)](error_code error) mutable {
                    if (!error) {
                        upgrade(index, std::move(wss));
                    }
                });
            return;
        }
    }
}

// Reads the HTTP request itself instead of leaving that to the WebSocket stream, so that it can be
// recorded even when no answer follows. The layer read from is the socket, or the TLS stream on a
// secure line.
template <class WebSocket>
void LineServer::upgrade(std::size_t index, std::unique_ptr<WebSocket> ws) {
    auto buffer = std::make_shared<beast::flat_buffer>();
    auto request = std::make_shared<HandshakeRequest>();
    auto* raw = ws.get();
    beast::http::async_read(
        raw->next_layer(), *buffer, *request,
        [this, index, buffer, request, ws = std::move(ws)](error_code error, std::size_t) mutable {
            if (error) {
                return;
            }
            {
                const std::lock_guard lock(mutex_);
                requests_.push_back(*request);
            }
            if (!options_.answer_handshake) {
                keep_unanswered(std::shared_ptr<WebSocket>(std::move(ws)));
                return;
            }
            // Set before the owner gets the stream; a message above the limit makes its read fail.
            ws->read_message_max(kLargestMessage);
            auto* raw = ws.get();
            raw->async_accept(*request, [this, index, request,
                                         ws = std::move(ws)](error_code accept_error) mutable {
                if (!accept_error) {
                    on_accept_(index, std::make_shared<ServerStream>(std::move(ws)));
                }
            });
        });
}

}  // namespace mirvok::testing

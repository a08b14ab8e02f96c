/*
 * Dials one line as a chain of callbacks: stagger delay, name lookup, TCP connect, then TLS and
 * the WebSocket upgrade where the line needs them. Steps run on one strand, so the state needs no
 * lock. Each pending callback holds a shared pointer to the attempt, which lives until the last
 * one has run. An empty `done_` marks the attempt as over; late callbacks check it and go quiet.
 * Failure, time-out and success all leave through `finish`, which hands over the result at most
 * once.
 */
#include "mirvok-core/transport/connect_line.hpp"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/field.hpp>

namespace mirvok::core::transport {

namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using boost::system::error_code;
using tcp = asio::ip::tcp;

// 8 MiB; a longer incoming message makes the read fail instead of growing the buffer.
constexpr std::size_t kWebSocketLargest = 8388608;
// 128 KiB. A client must mask what it sends, and Beast masks through this buffer, so a larger
// message goes out in several writes though it stays one frame.
constexpr std::size_t kWebSocketWriteBuffer = 131072;

// Parses only, without a lookup: a bare IPv4 or IPv6 literal gives true, a DNS name sets the error
// and gives false.
bool is_address(const std::string& host) {
    error_code error;
    asio::ip::make_address(host, error);
    return !error;
}

template <class Stream>
void configure(Stream& ws) {
    // Runs on the upgrade request before it is sent, so it must be set before the handshake;
    // erasing an absent field does nothing.
    ws.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
        request.erase(boost::beast::http::field::user_agent);
    }));
    ws.read_message_max(kWebSocketLargest);
    ws.write_buffer_bytes(kWebSocketWriteBuffer);
    ws.auto_fragment(false);  // one frame per message
    // Beast sends text messages unless told otherwise, and text must be valid UTF-8.
    ws.binary(true);
}

class Attempt final : public LineAttempt, public std::enable_shared_from_this<Attempt> {
  public:
    Attempt(const Strand& strand, TransportLine line, std::size_t index,
            const TransportOptions& options, LineDone done)
        : strand_(strand),
          line_(std::move(line)),
          index_(index),
          options_(options),
          done_(std::move(done)),
          delay_(strand),
          deadline_(strand),
          resolver_(strand) {}

    // Kept out of the constructor because `shared_from_this` needs an owning shared pointer first.
    // With a stagger of 200 ms, index 2 begins after 400 ms; index 0 waits for nothing, yet still
    // begins from a callback, after `connect_line` has returned.
    void start() {
        delay_.expires_after(options_.stagger * static_cast<int>(index_));
        delay_.async_wait([self = shared_from_this()](error_code error) {
            // Cancelling a timer cannot recall a wait that has already expired, so a clear error
            // alone does not prove the attempt is still wanted.
            if (!error && self->done_) {
                self->begin();
            }
        });
    }

    // `done_` is emptied before `stop`, so the steps that `stop` aborts find nobody to report to.
    // After a success this closes nothing: the stream already belongs to the receiver.
    void cancel() override {
        done_ = nullptr;
        stop();
    }

  private:
    void begin() {
        // The limit starts here, so the stagger does not use it up.
        deadline_.expires_after(options_.attempt_limit);
        deadline_.async_wait([self = shared_from_this()](error_code error) {
            if (!error) {
                // An expiry already queued when the attempt ended does no harm: `finish` then
                // finds `done_` empty.
                self->finish(std::nullopt);
            }
        });
        if (const auto* tcp = std::get_if<Tcp>(&line_)) {
            socket_owner_ = std::make_unique<TcpSocket>(strand_);
            resolve(tcp->host, tcp->port);
            return;
        }
        target_ = websocket_target(std::get<WebSocket>(line_).url);
        if (!target_) {
            finish(std::nullopt);
            return;
        }
        if (target_->secure) {
            secure_ = std::make_unique<SecureConnection>(strand_);
            configure(secure_->stream);
        } else {
            plain_ = std::make_unique<PlainWebSocket>(strand_);
            configure(*plain_);
        }
        resolve(target_->host, target_->port);
    }

    // Needs one of the three streams to exist, so callers check `done_` or the pointers first;
    // after a successful `finish` there is none.
    TcpSocket& socket() {
        if (secure_) {
            return boost::beast::get_lowest_layer(secure_->stream);
        }
        if (plain_) {
            return boost::beast::get_lowest_layer(*plain_);
        }
        return *socket_owner_;
    }

    void resolve(const std::string& host, std::uint16_t port) {
        resolver_.async_resolve(
            host, std::to_string(port), tcp::resolver::numeric_service,
            [self = shared_from_this()](error_code error, tcp::resolver::results_type results) {
                if (!self->done_) {
                    return;
                }
                if (error || results.empty()) {
                    self->finish(std::nullopt);
                    return;
                }
                // Tries the endpoints in order until one accepts. The socket is held by reference,
                // so its owner must stay in place until the callback.
                asio::async_connect(self->socket(), results,
                                    [self](error_code connect_error, const tcp::endpoint&) {
                                        self->connected(connect_error);
                                    });
            });
    }

    void connected(error_code error) {
        if (!done_) {
            return;
        }
        if (!error) {
            // Reuses `error`, so a socket that refuses the option takes the failure path below.
            socket().set_option(tcp::no_delay(true), error);
        }
        if (error) {
            finish(std::nullopt);
            return;
        }
        if (socket_owner_) {
            // The stream moves into the result before `finish` runs, so the `stop` inside it finds
            // no pointer and leaves the new connection open.
            finish(ConnectedLine{line_, std::move(socket_owner_)});
        } else if (secure_) {
            start_tls();
        } else {
            handshake(*plain_);
        }
    }

    void start_tls() {
        // The TLS stream lies two layers below the WebSocket.
        auto& tls = secure_->stream.next_layer().next_layer();
        error_code error;
        secure_->context.set_default_verify_paths(error);
        SSL* ssl = tls.native_handle();
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
        // A certificate name such as "w*.example.org" no longer matches; a whole-label
        // "*.example.org" still does.
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        const std::string& host = target_->host;
        // An address is compared with the certificate's IP entries and sends no SNI, which carries
        // DNS names only. For a name, both the check and the SNI must be set (length 0 means the
        // string ends at its null), or the attempt ends before the handshake.
        const bool named = is_address(host)
                               ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1
                               : X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0) == 1 &&
                                     SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
        tls.set_verify_mode(asio::ssl::verify_peer, error);
        if (error || !named) {
            finish(std::nullopt);
            return;
        }
        tls.async_handshake(asio::ssl::stream_base::client,
                            [self = shared_from_this()](error_code handshake_error) {
                                if (!self->done_) {
                                    return;
                                }
                                if (handshake_error) {
                                    self->finish(std::nullopt);
                                } else {
                                    self->handshake(self->secure_->stream);
                                }
                            });
    }

    template <class Stream>
    void handshake(Stream& ws) {
        ws.async_handshake(
            target_->host_header, target_->target, [self = shared_from_this()](error_code error) {
                if (!self->done_) {
                    return;
                }
                if (error) {
                    // The same pointer that chose the stream in `begin` tells which one to hand
                    // over.
                    self->finish(std::nullopt);
                } else if (self->secure_) {
                    self->finish(ConnectedLine{self->line_, std::move(self->secure_)});
                } else {
                    self->finish(ConnectedLine{self->line_, std::move(self->plain_)});
                }
            });
    }

    // Takes `done_` out first, so a second call, or a `cancel` made from inside the callback, has
    // no effect on the result. The callback comes last, when timers and resolver are already
    // stopped.
    void finish(std::optional<ConnectedLine> result) {
        LineDone done = std::exchange(done_, nullptr);
        stop();
        if (done) {
            done(std::move(result));
        }
    }

    // Drops everything still open; pending steps complete as cancelled.
    void stop() {
        delay_.cancel();
        deadline_.cancel();
        resolver_.cancel();
        if (socket_owner_ || plain_ || secure_) {
            error_code ignored;
            // Closes the socket but keeps the stream object, because aborted operations may still
            // refer to it until their callbacks have run.
            socket().close(ignored);
        }
    }

    Strand strand_;
    TransportLine line_;
    std::size_t index_;
    TransportOptions options_;
    LineDone done_;
    asio::steady_timer delay_;
    asio::steady_timer deadline_;
    tcp::resolver resolver_;
    std::optional<WebSocketTarget> target_;
    // At most one of these three is set, according to the kind of line.
    std::unique_ptr<TcpSocket> socket_owner_;
    std::unique_ptr<PlainWebSocket> plain_;
    std::unique_ptr<SecureConnection> secure_;
};

}  // namespace

// Dropping the returned pointer does not stop the attempt, since its pending callbacks own it too;
// only `cancel` does.
std::shared_ptr<LineAttempt> connect_line(const Strand& strand, TransportLine line,
                                          std::size_t index, const TransportOptions& options,
                                          LineDone done) {
    auto attempt =
        std::make_shared<Attempt>(strand, std::move(line), index, options, std::move(done));
    attempt->start();
    return attempt;
}

}  // namespace mirvok::core::transport

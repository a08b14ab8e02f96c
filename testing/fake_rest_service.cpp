/*
 * Plays three separate HTTP or HTTPS origins on loopback for tests. Each origin has a thread that
 * accepts connections and one blocking thread per connection, which reads a request, picks a
 * reply, records the request and writes the reply with its scripted delays, pauses or early end.
 * Scripts and records are shared between the test and these threads under the origin's mutex.
 * Destroying an origin shuts its sockets down to wake blocked threads, then joins them.
 * FakeRestService itself only forwards to the chosen origin.
 */
#include "testing/fake_rest_service.hpp"

#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

namespace mirvok::testing {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// 256 MiB (268,435,456 bytes), in place of Beast's much smaller default for requests. A larger
// body makes the read fail, and the connection ends without an answer.
constexpr std::uint64_t kMaxRequestBody = 256ull << 20;

// "/a?x=1" gives "/a"; without a '?', find returns npos and the whole target is kept.
std::string path_of(std::string_view target) {
    return std::string(target.substr(0, target.find('?')));
}

std::string head_of(const RestReply& reply) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
    for (const auto& [name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
    }
    switch (reply.length) {
        case BodyLength::True:
            head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
            break;
        // The declared length may disagree with the body: with 100 declared and 40 sent, the
        // client waits for 60 more bytes on a connection that stays open unless drop_after is set.
        case BodyLength::False:
            head += "Content-Length: " + std::to_string(reply.declared_length) + "\r\n";
            break;
        // With no length given, only the end of the connection marks the end of the body, so
        // answer closes it afterwards.
        case BodyLength::Absent:
            head += "Connection: close\r\n";
            break;
        case BodyLength::Chunked:
            head += "Transfer-Encoding: chunked\r\n";
            break;
    }
    head += "\r\n";
    return head;
}

// The size is in hexadecimal: 26 bytes are sent as "1a", CRLF, the bytes, CRLF. An empty chunk
// would end the body, so callers must not pass one.
std::string chunk(std::string_view bytes) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return std::string(size) + std::string(bytes) + "\r\n";
}

}  // namespace

// One listening port with its scripts, records and threads. Every socket call blocks its own
// thread, so stopping depends on shutting the sockets down.
class FakeRestService::Origin {
  public:
    // The port is listening once the acceptor is built, and port 0 lets the system choose, so the
    // real number is read back. TLS is set up before the thread starts because connection threads
    // read tls_ without the lock. A failed bind or a bad certificate throws.
    explicit Origin(RestOriginOptions options)
        : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), options.port)),
          keep_records_(options.keep_records) {
        if (options.tls) {
            tls_.emplace(asio::ssl::context::tls_server);
            tls_->use_certificate_chain(asio::buffer(options.tls->certificate_chain_pem));
            tls_->use_private_key(asio::buffer(options.tls->private_key_pem),
                                  asio::ssl::context::pem);
        }
        port_ = acceptor_.local_endpoint().port();
        accept_thread_ = std::thread([this] { accept_loop(); });
    }

    ~Origin() {
        {
            const std::lock_guard lock(mutex_);
            // Set under the lock before the shutdowns, so the accept loop finds it true when it
            // wakes. The descriptors are shut down but not closed, as their threads still use
            // them.
            stopping_ = true;
            ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
            for (const int fd : open_fds_) {
                ::shutdown(fd, SHUT_RDWR);
            }
        }
        // Ends scripted delays and pauses early, so the joins need not sit them out.
        wake_.notify_all();
        // The accept thread is joined first because it appends to connection_threads_. The lock is
        // already released, since connection threads need it to finish.
        accept_thread_.join();
        // No connection thread starts once the acceptor has stopped.
        for (std::thread& thread : connection_threads_) {
            thread.join();
        }
    }

    std::uint16_t port() const { return port_; }
    bool is_tls() const { return tls_.has_value(); }

    // Answers every matching request until replaced. The path must have no query, because lookups
    // strip it from the target.
    void script(std::string method, std::string path, RestReply reply) {
        const std::lock_guard lock(mutex_);
        scripted_[{std::move(method), std::move(path)}] = std::move(reply);
    }
    void enqueue(RestReply reply) {
        const std::lock_guard lock(mutex_);
        queued_.push_back(std::move(reply));
    }
    void handle(RestHandler handler) {
        const std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    // Replies for the same method and path are used up in the order added; after that a lasting
    // script for them applies again.
    void script_once(std::string method, std::string path, RestReply reply) {
        const std::lock_guard lock(mutex_);
        queued_per_path_[{std::move(method), std::move(path)}].push_back(std::move(reply));
    }
    std::vector<RecordedRequest> requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    // Includes connections that have closed and those whose TLS handshake failed.
    std::size_t connections() const {
        const std::lock_guard lock(mutex_);
        return connection_count_;
    }

  private:
    void accept_loop() {
        for (;;) {
            tcp::socket socket(io_);
            boost::system::error_code ec;
            acceptor_.accept(socket, ec);
            // Taken only after accept returns; holding it while blocked there would keep the
            // destructor from ever setting stopping_.
            const std::lock_guard lock(mutex_);
            // Tested before the error, because the shutdown makes accept fail and a plain retry
            // would loop forever.
            if (stopping_) {
                return;
            }
            if (ec) {
                continue;
            }
            // Heads and bodies go out in separate writes; Nagle would hold the second back.
            socket.set_option(tcp::no_delay(true), ec);
            const std::size_t number = ++connection_count_;
            // Added under the same lock as the stopping_ test: the destructor either finds this
            // descriptor or the loop sees the stop. The handle must be read before the socket is
            // moved into the thread.
            open_fds_.insert(socket.native_handle());
            connection_threads_.emplace_back(
                [this, number, s = std::move(socket)]() mutable { serve(std::move(s), number); });
        }
    }

    void serve(tcp::socket socket, std::size_t number) {
        // Kept now because the socket may be moved into the TLS stream, after which it no longer
        // holds the descriptor.
        const int fd = socket.native_handle();
        if (tls_) {
            asio::ssl::stream<tcp::socket> stream(std::move(socket), *tls_);
            boost::system::error_code ec;
            stream.handshake(asio::ssl::stream_base::server, ec);
            if (!ec) {
                exchange(stream, number);
            }
            forget(fd);
            return;
        }
        exchange(socket, number);
        forget(fd);
    }

    // Only after this may the socket close, so that the destructor never shuts a reused fd.
    void forget(int fd) {
        const std::lock_guard lock(mutex_);
        open_fds_.erase(fd);
    }

    // True when the full time has passed, false when the origin is stopping. The predicate is also
    // tested before sleeping, so a stop that came earlier is not missed.
    bool wait(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex_);
        return !wake_.wait_for(lock, duration, [this] { return stopping_; });
    }

    // The order of choice is the general queue, the one-time replies for this method and path, the
    // lasting script, the handler, then 404. A queued reply thus goes to whichever request comes
    // first, even one that has its own script.
    RestReply take_reply(const RecordedRequest& request) {
        const std::string& method = request.method;
        const std::string path = path_of(request.target);
        std::unique_lock lock(mutex_);
        if (!queued_.empty()) {
            RestReply reply = std::move(queued_.front());
            queued_.pop_front();
            return reply;
        }
        // A used-up queue stays in the map, so finding the key is not enough.
        if (const auto it = queued_per_path_.find({method, path});
            it != queued_per_path_.end() && !it->second.empty()) {
            RestReply reply = std::move(it->second.front());
            it->second.pop_front();
            return reply;
        }
        if (const auto it = scripted_.find({method, path}); it != scripted_.end()) {
            return it->second;
        }
        if (handler_) {
            // The handler is copied and called unlocked, so it may script replies or read the
            // records, and a slow one does not hold up other connections. It can run on several
            // connection threads at once.
            const RestHandler handler = handler_;
            lock.unlock();
            if (auto made = handler(request)) {
                return std::move(*made);
            }
        }
        RestReply missing;
        missing.status = 404;
        return missing;
    }

    template <class Stream>
    void exchange(Stream& stream, std::size_t number) {
        // Kept across requests, since a read may already take in bytes of the next one; the parser
        // serves a single message and is made anew each time.
        boost::beast::flat_buffer buffer;
        for (;;) {
            http::request_parser<http::string_body> parser;
            parser.body_limit(kMaxRequestBody);
            boost::system::error_code ec;
            http::read(stream, buffer, parser, ec);
            // Covers a client that has left, a malformed or oversized request, and the shutdown by
            // the destructor.
            if (ec) {
                return;
            }
            const auto& request = parser.get();
            RecordedRequest record;
            record.connection = number;
            record.method = std::string(request.method_string());
            record.target = std::string(request.target());
            for (const auto& field : request) {
                record.headers.emplace_back(std::string(field.name_string()),
                                            std::string(field.value()));
            }
            record.body = request.body();
            // The request is recorded after the reply is chosen but before it is sent: a handler
            // does not find the current request in requests(), while a client holding the reply
            // does when records are kept.
            const RestReply reply = take_reply(record);
            {
                const std::lock_guard lock(mutex_);
                if (keep_records_) {
                    requests_.push_back(std::move(record));
                }
            }
            if (!answer(stream, reply)) {
                return;
            }
        }
    }

    // False when the connection ends with this reply.
    template <class Stream>
    bool answer(Stream& stream, const RestReply& reply) {
        boost::system::error_code ec;
        if (reply.no_answer) {
            char byte;
            stream.read_some(asio::buffer(&byte, 1), ec);  // until the client goes
            return false;
        }
        if (reply.delay_before_headers.count() > 0 && !wait(reply.delay_before_headers)) {
            return false;
        }
        // The interim bytes go out unchanged ahead of the head. The temporary string lives until
        // this blocking write returns.
        asio::write(stream, asio::buffer(reply.interim + head_of(reply)), ec);
        const std::string_view body = reply.body;
        // For a 10-byte body, drop_after 4 gives 4, while 50 or no value gives 10.
        const std::size_t drop = std::min(reply.drop_after.value_or(body.size()), body.size());
        std::size_t sent = 0;
        // Sends the body up to offset end, and nothing after an error or if that much is already
        // out. With pause_after 3 and drop_after 6, it sends bytes 0 to 2, then 3 to 5 after the
        // pause, each part as its own chunk when chunked.
        const auto send_until = [&](std::size_t end) {
            if (!ec && end > sent) {
                const auto part = body.substr(sent, end - sent);
                if (reply.length == BodyLength::Chunked) {
                    asio::write(stream, asio::buffer(chunk(part)), ec);
                } else {
                    asio::write(stream, asio::buffer(part.data(), part.size()), ec);
                }
                sent = end;
            }
        };
        if (reply.pause.count() > 0) {
            send_until(std::min(reply.pause_after, drop));
            // If the drop point is reached by now, the connection ends at once, without the pause.
            if (ec || (reply.drop_after && sent >= drop) || !wait(reply.pause)) {
                return false;
            }
        }
        send_until(drop);
        // Setting drop_after ends the connection even when the whole body fitted, and a chunked
        // body then lacks its final chunk.
        if (ec || reply.drop_after) {
            return false;
        }
        if (reply.length == BodyLength::Chunked) {
            asio::write(stream, asio::buffer(std::string("0\r\n\r\n")), ec);
        }
        if (reply.length == BodyLength::Absent) {
            close_politely(stream);
            return false;
        }
        return !ec;
    }

    // Closes only the sending side, which tells the client the body is complete, then waits until
    // it closes or sends something.
    static void close_politely(tcp::socket& socket) {
        boost::system::error_code ec;
        socket.shutdown(tcp::socket::shutdown_send, ec);
        char byte;
        socket.read_some(asio::buffer(&byte, 1), ec);
    }
    // The TLS shutdown sends close_notify, by which a client can tell a finished body from a cut
    // one. Dropped replies end without it.
    static void close_politely(asio::ssl::stream<tcp::socket>& stream) {
        boost::system::error_code ec;
        stream.shutdown(ec);
    }

    // Never run: it only serves to construct the sockets, as all operations block.
    asio::io_context io_;
    tcp::acceptor acceptor_;
    bool keep_records_;
    std::optional<asio::ssl::context> tls_;
    std::uint16_t port_ = 0;

    // Guards the members below except accept_thread_. Those above are fixed before the accept
    // thread starts.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::set<int> open_fds_;
    std::vector<std::thread> connection_threads_;
    std::size_t connection_count_ = 0;
    std::map<std::pair<std::string, std::string>, RestReply> scripted_;
    std::deque<RestReply> queued_;
    std::map<std::pair<std::string, std::string>, std::deque<RestReply>> queued_per_path_;
    std::vector<RecordedRequest> requests_;
    RestHandler handler_;
    std::thread accept_thread_;
};

FakeRestService::FakeRestService(RestOriginOptions api, RestOriginOptions storage,
                                 RestOriginOptions extra)
    : api_(std::make_unique<Origin>(std::move(api))),
      storage_(std::make_unique<Origin>(std::move(storage))),
      extra_(std::make_unique<Origin>(std::move(extra))) {}

// Defined here because unique_ptr needs the complete Origin to delete it.
FakeRestService::~FakeRestService() = default;

const FakeRestService::Origin& FakeRestService::origin(RestOrigin which) const {
    switch (which) {
        case RestOrigin::Api:
            return *api_;
        case RestOrigin::Storage:
            return *storage_;
        case RestOrigin::Extra:
            return *extra_;
    }
    return *api_;
}
FakeRestService::Origin& FakeRestService::origin(RestOrigin which) {
    // as_const selects the const overload, without which this would call itself. Casting const
    // away is sound because the origins are not const objects.
    return const_cast<Origin&>(std::as_const(*this).origin(which));
}

std::uint16_t FakeRestService::port(RestOrigin which) const {
    return origin(which).port();
}

std::string FakeRestService::url(RestOrigin which, const std::string& host) const {
    const Origin& o = origin(which);
    return std::string(o.is_tls() ? "https://" : "http://") + host + ":" + std::to_string(o.port());
}

void FakeRestService::script(RestOrigin which, std::string method, std::string path,
                             RestReply reply) {
    origin(which).script(std::move(method), std::move(path), std::move(reply));
}

void FakeRestService::enqueue(RestOrigin which, RestReply reply) {
    origin(which).enqueue(std::move(reply));
}

void FakeRestService::handle(RestOrigin which, RestHandler handler) {
    origin(which).handle(std::move(handler));
}

void FakeRestService::script_once(RestOrigin which, std::string method, std::string path,
                                  RestReply reply) {
    origin(which).script_once(std::move(method), std::move(path), std::move(reply));
}

std::vector<RecordedRequest> FakeRestService::requests(RestOrigin which) const {
    return origin(which).requests();
}

std::vector<RecordedRequest> FakeRestService::requests_to(RestOrigin which,
                                                          const std::string& method,
                                                          const std::string& path) const {
    std::vector<RecordedRequest> matching;
    // requests() returns a copy, so moving elements out of it leaves the origin's records
    // untouched.
    for (RecordedRequest& request : origin(which).requests()) {
        if (request.method == method && path_of(request.target) == path) {
            matching.push_back(std::move(request));
        }
    }
    return matching;
}

std::size_t FakeRestService::connections(RestOrigin which) const {
    return origin(which).connections();
}

}  // namespace mirvok::testing

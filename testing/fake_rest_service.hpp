// A scripted REST service for tests, on loopback: three origins at once (the API, the object
// storage and a further one), each plain HTTP or HTTPS with a certificate and key of the test's
// choosing.
//
// Replies are scripted per method and path (kept), queued per method and path (each used once,
// before that path's kept one), queued per origin (each used once, before all others) or made
// by the origin's handler from the request (after all scripted ones); a request with none gets
// 404. A reply sets its status, headers in order
// (bytes as given, so a test can send any byte), body and how its length is told (a true
// Content-Length, a false one, none with the connection closed after the body, or chunked), and
// can wait before the headers, pause inside the body, drop the connection after some body bytes
// or never answer. Connections are kept alive. Every request is recorded with its connection
// number (counted from 1 per origin), method, target, headers in order and body.
//
// Each connection runs on a thread of its own; the destructor closes every socket and joins them.
// The constructor throws when an origin cannot listen.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mirvok::testing {

struct TlsIdentity {
    std::string certificate_chain_pem;
    std::string private_key_pem;
};

enum class RestOrigin : std::uint8_t { Api, Storage, Extra };

enum class BodyLength : std::uint8_t {
    True,     // Content-Length: the body's size
    False,    // Content-Length: `declared_length`
    Absent,   // no length; the connection closes after the body
    Chunked,  // Transfer-Encoding: chunked
};

struct RestReply {
    // Raw bytes sent before the reply, for interim (1xx) replies.
    std::string interim;
    unsigned status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    BodyLength length = BodyLength::True;
    std::uint64_t declared_length = 0;
    std::chrono::milliseconds delay_before_headers{0};
    // A pause after `pause_after` body bytes.
    std::size_t pause_after = 0;
    std::chrono::milliseconds pause{0};
    // Closes the connection after this many body bytes.
    std::optional<std::size_t> drop_after;
    // Reads the request and then stays silent until the client goes.
    bool no_answer = false;
};

struct RecordedRequest {
    std::size_t connection = 0;
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Makes the reply to a request no scripted reply answers; none gives 404. Runs on the request's
// connection thread, so one handler may run on several threads at once.
using RestHandler = std::function<std::optional<RestReply>(const RecordedRequest&)>;

struct RestOriginOptions {
    std::optional<TlsIdentity> tls = std::nullopt;  // none: plain HTTP
    bool keep_records = true;  // false: nothing is recorded (a long-running service)
    std::uint16_t port = 0;    // 0: a free one
};

class FakeRestService {
  public:
    FakeRestService(RestOriginOptions api = {}, RestOriginOptions storage = {},
                    RestOriginOptions extra = {});
    ~FakeRestService();
    FakeRestService(const FakeRestService&) = delete;
    FakeRestService& operator=(const FakeRestService&) = delete;

    std::uint16_t port(RestOrigin origin) const;
    // "http://127.0.0.1:<port>" or "https://...", or with another loopback host name.
    std::string url(RestOrigin origin, const std::string& host = "127.0.0.1") const;

    void script(RestOrigin origin, std::string method, std::string path, RestReply reply);
    void enqueue(RestOrigin origin, RestReply reply);
    void handle(RestOrigin origin, RestHandler handler);
    // Used once by the next request to that method and path.
    void script_once(RestOrigin origin, std::string method, std::string path, RestReply reply);
    // The recorded requests to that method and path (the query left out), in order.
    std::vector<RecordedRequest> requests_to(RestOrigin origin, const std::string& method,
                                             const std::string& path) const;

    std::vector<RecordedRequest> requests(RestOrigin origin) const;
    std::size_t connections(RestOrigin origin) const;

  private:
    class Origin;
    std::unique_ptr<Origin> api_;
    std::unique_ptr<Origin> storage_;
    std::unique_ptr<Origin> extra_;
    const Origin& origin(RestOrigin which) const;
    Origin& origin(RestOrigin which);
};

}  // namespace mirvok::testing

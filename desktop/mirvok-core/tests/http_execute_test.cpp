#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <span>
#include <thread>

#include "http_test_support.hpp"
#include "testing/dev_settings.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_ca.hpp"
#include "testing/wait_until.hpp"

namespace mirvok::core {
namespace {

using namespace http_test;
using mirvok::testing::BodyLength;
using mirvok::testing::FakeRestService;
using mirvok::testing::RestOrigin;
using mirvok::testing::RestReply;
using mirvok::testing::TestCa;
using mirvok::testing::TestLeaf;
using mirvok::testing::TlsIdentity;

// Process-wide set-up, before any client is built: the test CA is the system's only trust
// anchor, the backup pin comes from the development settings copy, and every proxy variable
// names a port where nothing listens, so a client that consulted them would fail.
struct Environment {
    const TestCa* ca = &mirvok::testing::trusted_test_ca();
    Environment() {
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
            ::setenv(name, "http://127.0.0.1:9", 1);
        }
        const auto settings = load_settings_file(mirvok::testing::dev_settings_file());
        EXPECT_TRUE(settings.backup_key_pin);
        EXPECT_TRUE(provide_backup_key_pin(*settings.backup_key_pin));
    }
    TlsIdentity identity(TestLeaf leaf) const {
        return TlsIdentity{ca->leaf(leaf).certificate_pem, ca->leaf(leaf).key_pem};
    }
};

const Environment& environment() {
    static const Environment* env = new Environment;
    return *env;
}

class HttpExecuteTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(environment().ca); }
    FakeRestService plain_;
    std::string url(const std::string& path) const { return plain_.url(RestOrigin::Api) + path; }
};

RestReply reply(unsigned status, std::string body,
                std::vector<std::pair<std::string, std::string>> headers = {}) {
    RestReply r;
    r.status = status;
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
}

std::vector<std::string> header_names(const mirvok::testing::RecordedRequest& request) {
    std::vector<std::string> names;
    for (const auto& [name, value] : request.headers) {
        names.push_back(name);
    }
    return names;
}

TEST_F(HttpExecuteTest, SendsOnlyTheCallersHeadersWithHostAcceptAndALength) {
    plain_.script(RestOrigin::Api, "GET", "/get", reply(200, "got"));
    plain_.script(RestOrigin::Api, "POST", "/post", reply(201, "posted"));
    plain_.script(RestOrigin::Api, "PUT", "/put", reply(200, ""));
    plain_.script(RestOrigin::Api, "DELETE", "/delete", reply(204, ""));

    auto got = run(url("/get?a=1"), {.headers = {{"token", "t0k"}}});
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(text_of(got->body), "got");
    EXPECT_EQ(got->location, std::nullopt);

    auto posted = run(url("/post"), {.method = HttpMethod::Post,
                                     .headers = {{"Content-Type", "application/json"}},
                                     .body = bytes_of(R"({"a":1})")});
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 201);
    // No Content-Type of curl's own, and an empty value goes out as given.
    ASSERT_TRUE(run(url("/put"), {.method = HttpMethod::Put,
                                  .headers = {{"Accept", "application/json"}, {"X-Empty", ""}},
                                  .body = bytes_of("raw")}));
    ASSERT_TRUE(run(url("/delete"), {.method = HttpMethod::Delete}));

    const auto requests = plain_.requests(RestOrigin::Api);
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/get?a=1");
    EXPECT_EQ(header_names(requests[0]), (std::vector<std::string>{"Host", "Accept", "token"}));
    EXPECT_EQ(requests[0].headers[1].second, "*/*");
    EXPECT_EQ(requests[0].headers[2].second, "t0k");

    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, R"({"a":1})");
    EXPECT_EQ(header_names(requests[1]),
              (std::vector<std::string>{"Host", "Accept", "Content-Type", "Content-Length"}));
    EXPECT_EQ(requests[1].headers[2].second, "application/json");

    EXPECT_EQ(requests[2].method, "PUT");
    EXPECT_EQ(requests[2].body, "raw");
    EXPECT_EQ(header_names(requests[2]),
              (std::vector<std::string>{"Host", "Accept", "X-Empty", "Content-Length"}));
    EXPECT_EQ(requests[2].headers[1].second, "application/json");
    EXPECT_EQ(requests[2].headers[2].second, "");

    EXPECT_EQ(requests[3].method, "DELETE");
    EXPECT_EQ(header_names(requests[3]), (std::vector<std::string>{"Host", "Accept"}));
    // One kept-alive connection carried all four.
    for (const auto& request : requests) {
        EXPECT_EQ(request.connection, 1u);
    }
}

TEST_F(HttpExecuteTest, ReturnsEveryStatusWithItsBody) {
    for (const unsigned status : {200u, 301u, 404u, 500u, 503u}) {
        plain_.enqueue(RestOrigin::Api, reply(status, "body " + std::to_string(status)));
        const auto response = run(url("/x"));
        ASSERT_TRUE(response) << status;
        EXPECT_EQ(response->status, status);
        EXPECT_EQ(text_of(response->body), "body " + std::to_string(status));
    }
}

TEST_F(HttpExecuteTest, HandsBackARedirectWithAUsableLocationWithoutReadingTheBody) {
    struct Case {
        unsigned status;
        std::string location;  // sent raw
        std::optional<std::string> expected;
        bool read_in_full;
    };
    const Case cases[] = {
        {302, "https://example.test/a?b=c", "https://example.test/a?b=c", false},
        {301, "/relative path\twith tab", "/relative path\twith tab", false},
        {307, "", "", false},
        {302, "/bad\x7F", std::nullopt, true},
        {303, "/caf\xC3\xA9", std::nullopt, true},
        {200, "/kept", "/kept", true},  // not a redirect: read, location kept
    };
    for (const auto& c : cases) {
        RestReply r =
            reply(c.status, "slow body", {{"Location", c.location}, {"Location", "/2nd"}});
        // A redirect comes back long before this pause inside the body ends.
        r.pause = 1500ms;
        plain_.enqueue(RestOrigin::Api, r);
        const auto start = std::chrono::steady_clock::now();
        const auto response = run(url("/r"));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(response) << c.location;
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->location, c.expected) << c.location;
        EXPECT_EQ(text_of(response->body), c.read_in_full ? "slow body" : "") << c.location;
        if (c.read_in_full) {
            EXPECT_GE(elapsed, 1400ms);
        } else {
            EXPECT_LT(elapsed, 1000ms) << c.location;
        }
    }
    // Nothing was followed: one request per call.
    EXPECT_EQ(plain_.requests(RestOrigin::Api).size(), std::size(cases));
}

TEST_F(HttpExecuteTest, IgnoresTheHeadersOfInterimReplies) {
    RestReply r = reply(302, "moved body");
    r.interim = "HTTP/1.1 103 Early Hints\r\nLocation: /early\r\n\r\n";
    plain_.enqueue(RestOrigin::Api, r);
    const auto response = run(url("/r"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 302);
    EXPECT_EQ(response->location, std::nullopt);
    EXPECT_EQ(text_of(response->body), "moved body");
}

TEST_F(HttpExecuteTest, RefusesBodiesAboveTheLimit) {
    constexpr std::uint64_t kLimit = 1000;
    const std::string exact(kLimit, 'x');
    const std::string over(kLimit + 1, 'x');
    struct Case {
        BodyLength length;
        std::string body;
        bool accepted;
    };
    const Case cases[] = {
        {BodyLength::True, exact, true},    {BodyLength::True, over, false},
        {BodyLength::Chunked, exact, true}, {BodyLength::Chunked, over, false},
        {BodyLength::Absent, exact, true},  {BodyLength::Absent, over, false},
        {BodyLength::True, "", true},
    };
    for (const auto& c : cases) {
        RestReply r = reply(200, c.body);
        r.length = c.length;
        plain_.enqueue(RestOrigin::Api, r);
        const auto response = run(url("/big"), {.limit = kLimit});
        if (c.accepted) {
            ASSERT_TRUE(response) << response.error().message;
            EXPECT_EQ(text_of(response->body), c.body);
        } else {
            ASSERT_FALSE(response) << static_cast<int>(c.length);
            EXPECT_EQ(response.error(), (HttpError{"下载内容超出大小限制", false}));
        }
    }
}

TEST_F(HttpExecuteTest, RefusesAnAnnouncedLengthAboveTheLimitBeforeTheBody) {
    RestReply r = reply(200, std::string(1001, 'x'));
    r.pause = 2000ms;  // the body would take this long
    plain_.enqueue(RestOrigin::Api, r);
    const auto start = std::chrono::steady_clock::now();
    const auto response = run(url("/big"), {.limit = 1000});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(), (HttpError{"下载内容超出大小限制", false}));
}

TEST_F(HttpExecuteTest, ReportsTimeOutsAndBrokenConnectionsWithTheirTexts) {
    const HttpError timeout{"请求超时，请检查网络后重试", true};
    const HttpError broken{"网络连接失败，请检查网络后重试", true};
    struct Case {
        const char* what;
        RestReply reply;
        HttpError error;
    };
    RestReply silent;
    silent.no_answer = true;
    RestReply late_headers = reply(200, "late");
    late_headers.delay_before_headers = 3s;
    RestReply stalled = reply(200, std::string(100, 'x'));
    stalled.pause_after = 10;
    stalled.pause = 3s;
    RestReply dropped = reply(200, std::string(100, 'x'));
    dropped.drop_after = 40;
    RestReply dropped_chunked = dropped;
    dropped_chunked.length = BodyLength::Chunked;
    RestReply short_body = reply(200, "12345");
    short_body.length = BodyLength::False;
    short_body.declared_length = 50;
    short_body.drop_after = 5;
    const Case cases[] = {
        {"silent", silent, timeout},
        {"late headers", late_headers, timeout},
        {"stalled body", stalled, timeout},
        {"dropped", dropped, broken},
        {"dropped chunked", dropped_chunked, broken},
        {"shorter than announced", short_body, broken},
    };
    for (const auto& c : cases) {
        plain_.enqueue(RestOrigin::Api, c.reply);
        const auto start = std::chrono::steady_clock::now();
        const auto response = run(url("/t"), {.timeout = 500ms});
        const auto elapsed = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(response) << c.what;
        EXPECT_EQ(response.error(), c.error) << c.what;
        EXPECT_LT(elapsed, 2s) << c.what;
    }
    // The client stays usable.
    plain_.enqueue(RestOrigin::Api, reply(200, "fine"));
    ASSERT_TRUE(run(url("/t")));
}

TEST_F(HttpExecuteTest, FailsToConnectWhereNothingListens) {
    std::string closed;
    {
        FakeRestService gone;
        closed = gone.url(RestOrigin::Api);
    }
    const auto response = run(closed + "/x");
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(), (HttpError{"网络连接失败，请检查网络后重试", true}));
}

// A listener whose accept queue is full drops further connection attempts unanswered.
TEST_F(HttpExecuteTest, GivesUpConnectingAfterFiveSecondsWhateverTheCallsTimeOut) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // Until the accept queue is full: for a listener the kernel reports its queued connections
    // and its backlog in these two fields.
    ASSERT_TRUE(mirvok::testing::wait_until(
        [&] {
            tcp_info info{};
            socklen_t size = sizeof info;
            return ::getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
                   info.tcpi_unacked > info.tcpi_sacked;
        },
        30s));

    const auto start = std::chrono::steady_clock::now();
    const auto response =
        run("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/", {.timeout = 30s});
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(), (HttpError{"请求超时，请检查网络后重试", true}));
    EXPECT_GE(elapsed, 4900ms);
    EXPECT_LT(elapsed, 8s);
    for (const int fd : fillers) {
        ::close(fd);
    }
    ::close(listener);
}

TEST_F(HttpExecuteTest, RefusesMalformedRequestsBeforeSending) {
    const HttpError malformed{"网络连接失败，请检查网络后重试", false};
    const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
        {url("/x"), {"X-Injected", "a\r\nEvil: 1"}},
        {url("/x"), {"Bad Name", "v"}},
        {url("/x"), {"", "v"}},
        {url("/x"), {"X-Nul", std::string("a\0b", 3)}},
        {"ftp://127.0.0.1:" + std::to_string(plain_.port(RestOrigin::Api)) + "/x", {"A", "b"}},
    };
    for (const auto& [target, header] : cases) {
        const auto response = run(target, {.headers = {header}});
        ASSERT_FALSE(response) << header.first;
        EXPECT_EQ(response.error(), malformed) << header.first;
    }
    EXPECT_EQ(plain_.connections(RestOrigin::Api), 0u);
}

TEST(BodyErrorText, MapsTheReadFailureText) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Operation timed out after 500 milliseconds", "请求超时，请检查网络后重试"},
        {"read TIMEOUT", "请求超时，请检查网络后重试"},
        {"body Exceeds Download Limit", "下载内容超过大小限制"},
        {"bad CERTIFICATE", "服务器证书验证失败"},
        {"timed out; certificate", "请求超时，请检查网络后重试"},
        {"transfer closed with 60 bytes remaining to read", "网络连接失败，请检查网络后重试"},
        {"", "网络连接失败，请检查网络后重试"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(body_error_text(error), text) << error;
    }
}

struct CertificateCase {
    const char* what;
    TlsIdentity identity;
    const char* host;
    bool accepted;
};

// Serves each case's certificate and calls it on the chosen client; a refusal sends nothing.
void expect_certificate_checks(std::span<const CertificateCase> cases, bool pinned) {
    for (const auto& c : cases) {
        FakeRestService service({.tls = c.identity});
        service.script(RestOrigin::Api, "GET", "/x", reply(200, "secure"));
        const auto response = run(service.url(RestOrigin::Api, c.host) + "/x", {.pinned = pinned});
        if (c.accepted) {
            ASSERT_TRUE(response) << c.what << ": " << response.error().message;
            EXPECT_EQ(text_of(response->body), "secure");
        } else {
            ASSERT_FALSE(response) << c.what;
            EXPECT_EQ(response.error(), (HttpError{"服务器证书验证失败", true})) << c.what;
            EXPECT_TRUE(service.requests(RestOrigin::Api).empty()) << c.what;
        }
    }
}

class HttpsTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(environment().ca); }
    static TlsIdentity leaf(TestLeaf which) { return environment().identity(which); }
};

TEST_F(HttpsTest, TheDefaultClientTrustsTheSystemStoreAndChecksTheHost) {
    const CertificateCase cases[] = {
        {"trusted, by address", leaf(TestLeaf::Localhost), "127.0.0.1", true},
        {"trusted, by name", leaf(TestLeaf::Localhost), "localhost", true},
        {"another host", leaf(TestLeaf::OtherHost), "127.0.0.1", false},
        {"expired", leaf(TestLeaf::Expired), "127.0.0.1", false},
        {"not yet valid", leaf(TestLeaf::NotYetValid), "127.0.0.1", false},
        {"untrusted", leaf(TestLeaf::SelfSigned), "127.0.0.1", false},
        {"backup line key", mirvok::testing::backup_line_identity(), "127.0.0.1", false},
    };
    expect_certificate_checks(cases, false);
}

TEST_F(HttpsTest, ThePinnedClientAcceptsOnlyThePinnedKeyForTheRightHost) {
    const CertificateCase cases[] = {
        {"pinned, by address", mirvok::testing::backup_line_identity(), "127.0.0.1", true},
        {"pinned, by name", mirvok::testing::backup_line_identity(), "localhost", true},
        {"pinned key, another host", mirvok::testing::backup_line_identity(true), "127.0.0.1",
         false},
        {"trusted but another key", leaf(TestLeaf::Localhost), "127.0.0.1", false},
        {"another self-signed key", leaf(TestLeaf::SelfSigned), "localhost", false},
        {"expired", leaf(TestLeaf::Expired), "127.0.0.1", false},
        {"not yet valid", leaf(TestLeaf::NotYetValid), "127.0.0.1", false},
    };
    expect_certificate_checks(cases, true);
    // Only the first pin counts, and none after the client is built.
    EXPECT_FALSE(provide_backup_key_pin(Sha256Pin{}));
}

TEST_F(HttpsTest, TimeOutsAndSizeLimitsHoldOverTls) {
    FakeRestService service({.tls = leaf(TestLeaf::Localhost)});
    RestReply stalled = reply(200, std::string(100, 'x'));
    stalled.pause_after = 10;
    stalled.pause = 3s;
    service.enqueue(RestOrigin::Api, stalled);
    RestReply big = reply(200, std::string(2000, 'x'));
    big.length = BodyLength::Chunked;
    service.enqueue(RestOrigin::Api, big);
    const auto base = service.url(RestOrigin::Api);
    const auto slow = run(base + "/a", {.timeout = 500ms});
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error(), (HttpError{"请求超时，请检查网络后重试", true}));
    const auto large = run(base + "/b", {.limit = 1999});
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error(), (HttpError{"下载内容超出大小限制", false}));
}

// 16 threads call both clients at once; each client's connections are reused across calls.
TEST_F(HttpsTest, SixteenThreadsShareBothClients) {
    FakeRestService service({.tls = leaf(TestLeaf::Localhost)},
                            {.tls = mirvok::testing::backup_line_identity()});
    service.script(RestOrigin::Api, "GET", "/d", reply(200, "default"));
    service.script(RestOrigin::Storage, "GET", "/p", reply(200, "pinned"));
    constexpr int kThreads = 16;
    constexpr int kCalls = 12;
    std::atomic<int> failures{0};
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kCalls; ++i) {
                    const bool pinned = (i + t) % 2 == 0;
                    const auto base =
                        service.url(pinned ? RestOrigin::Storage : RestOrigin::Api, "localhost");
                    const auto response = run(base + (pinned ? "/p" : "/d"), {.pinned = pinned});
                    if (!response || text_of(response->body) != (pinned ? "pinned" : "default")) {
                        ++failures;
                    }
                }
            });
        }
    }
    EXPECT_EQ(failures.load(), 0);
    for (const RestOrigin origin : {RestOrigin::Api, RestOrigin::Storage}) {
        const std::size_t requests = service.requests(origin).size();
        EXPECT_EQ(requests, static_cast<std::size_t>(kThreads * kCalls / 2));
        EXPECT_LT(service.connections(origin), requests / 2);
    }
}

}  // namespace
}  // namespace mirvok::core

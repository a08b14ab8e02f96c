// The host transport through its four callbacks, polled as libtazu.so polls it, against scripted
// line peers on loopback: result codes, rotation through the lines, the race, the pumps' data
// pieces and endings, and the session watchdog. Most timings are scaled; a few cases keep the
// real ones.
#include "mirvok-core/transport/host_transport.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <map>

#include "testing/raw_line_peer.hpp"
#include "testing/wait_until.hpp"
#include "transport_test_support.hpp"

namespace mirvok::core::transport {
namespace {

using mirvok::testing::LineKind;
using mirvok::testing::RawLinePeer;
using mirvok::testing::RawStep;
using mirvok::testing::TestLeaf;
using Kind = RawStep::Kind;

// Starts a scripted peer on loopback. With `answer_handshake` false it takes the connection but
// leaves the WebSocket handshake open, which keeps an attempt pending. The certificate comes from
// the test authority and is handed over for the plain kinds too.
std::unique_ptr<RawLinePeer> start_peer(LineKind kind, std::vector<RawStep> script,
                                        bool answer_handshake = true,
                                        TestLeaf leaf = TestLeaf::Localhost) {
    const auto& certificate = trusted_test_ca().leaf(leaf);
    auto peer = RawLinePeer::start(
        {kind, certificate.certificate_pem, certificate.key_pem, answer_handshake},
        std::move(script));
    EXPECT_TRUE(peer) << peer.error();
    return std::move(*peer);
}

// Names the peer as the transport sees it. The tests compare the result with `current_line()` and
// `used_lines()`, so a line given to the transport and the line expected back should both be built
// here. `path` has no effect for TCP.
TransportLine line_of(const RawLinePeer& peer, LineKind kind, const std::string& path = "/im") {
    if (kind == LineKind::Tcp) {
        return Tcp{"127.0.0.1", peer.port()};
    }
    return WebSocket{peer.url(path)};
}

// A loopback port that nobody listens on.
std::uint16_t refused_port() {
    // Port 0 lets the system pick a free port, and the acceptor holds it just long enough to read
    // the number. The acceptor is destroyed on return, and from then on a connection to that port
    // is refused.
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor acceptor(context,
                                            {boost::asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

// Keeps the result codes in the order they came. 1 is the connection, n + 1 stands for n bytes of
// data, -2 for one frame written and -1 for the end. A piece of 16384 bytes therefore shows as
// 16385. An empty piece would come out as 1, the code of the connection, which is why an empty
// message must give no code.
std::vector<std::int32_t> codes(const std::vector<Polled>& seen) {
    std::vector<std::int32_t> out;
    for (const Polled& p : seen) {
        out.push_back(p.code);
    }
    return out;
}

// Joins the data of all pieces, for comparisons that must not depend on where the stream was cut.
std::vector<std::uint8_t> joined_bytes(const std::vector<Polled>& seen) {
    std::vector<std::uint8_t> out;
    for (const Polled& p : seen) {
        out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    }
    return out;
}

// Keeps fractions of a millisecond, so that bounds are not met or missed by rounding. The result
// is negative when `to` lies before `from`.
double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

TEST(HostTransport, CallbacksRefuseWithoutAnAttemptAndAfterClose) {
    HostTransport transport({Tcp{"127.0.0.1", refused_port()}}, scaled());
    void* user = &transport;
    std::uint8_t buffer[16384];
    const std::uint8_t byte = 7;
    EXPECT_EQ(transport_poll_read(user, buffer, sizeof buffer), -1);
    EXPECT_EQ(transport_send(user, &byte, 1), 0);
    // Closing without an attempt is allowed, and reads afterwards still give -1.
    transport_close(user);
    EXPECT_EQ(transport_poll_read(user, buffer, sizeof buffer), -1);

    // The record carries the address of the transport as a plain pointer, so the transport has to
    // outlive whoever calls through the record.
    const qv_transport record = transport_record(transport);
    EXPECT_EQ(record.user_data, user);
    EXPECT_EQ(record.connect, &transport_connect);
    EXPECT_EQ(record.send, &transport_send);
    EXPECT_EQ(record.poll_read, &transport_poll_read);
    EXPECT_EQ(record.close, &transport_close);
}

TEST(HostTransport, SendTakesUpTo32FramesOfAtMost8MiBWhileTheTaskTakesNone) {
    // The handshake is never answered, so the writer never starts (and with the real limit the
    // attempt outlives the test, however slow the build).
    const auto peer = start_peer(LineKind::WebSocket, {}, false);
    HostTransport transport({line_of(*peer, LineKind::WebSocket)});
    ASSERT_EQ(transport_connect(&transport), 1);
    // One byte more than 8 MiB (8 * 1024 * 1024 = 8388608). The same buffer serves every send
    // below; only the length passed changes.
    const std::vector<std::uint8_t> big(8388609, 1);
    // A null pointer, a length of 0 and a length above the limit are refused one by one. None of
    // them may use up a place or close the attempt, which the next accepted send shows.
    EXPECT_EQ(transport_send(&transport, nullptr, 5), 0);
    EXPECT_EQ(transport_send(&transport, big.data(), 0), 0);
    EXPECT_EQ(transport_send(&transport, big.data(), 8388609), 0);
    EXPECT_EQ(transport_send(&transport, big.data(), 8388608), 1);  // refusals left it open
    // The large frame above was the first, so this loop adds 31 more and fills the 32 places. One
    // byte each is enough, since the limit counts frames.
    for (int i = 1; i < 32; ++i) {
        EXPECT_EQ(transport_send(&transport, big.data(), 1), 1) << i;
    }
    EXPECT_EQ(transport_send(&transport, big.data(), 1), 0);  // the 33rd
    transport_close(&transport);
    EXPECT_EQ(transport_send(&transport, big.data(), 1), 0);
}

TEST(HostTransport, BinaryMessagesArriveInPiecesOfAtMost16KiBInOrder) {
    // 16384 fits in one piece. 16385 becomes 16384 + 1, and 40000 becomes 16384 + 16384 + 7232.
    // With the last 5 bytes that makes the seven pieces the loop waits for.
    const std::vector<std::size_t> sizes{16384, 16385, 40000, 0, 5};
    std::vector<RawStep> script;
    for (const std::size_t size : sizes) {
        script.push_back({Kind::Binary, 0ms, size});
    }
    for (const LineKind kind : {LineKind::WebSocket, LineKind::SecureWebSocket}) {
        const auto peer = start_peer(kind, script);
        HostTransport transport({line_of(*peer, kind)}, scaled());
        transport_connect(&transport);
        Driver driver(transport);
        std::size_t data_codes = 0;
        const auto seen = driver.poll_until([&](const Polled& p) {
            // A code above 1 is data; the 1 of the connection must not be counted. The -1 in the
            // condition below ends the wait early when the line is lost, instead of running into
            // the time limit.
            data_codes += p.code > 1 ? 1 : 0;
            return data_codes == 7 || p.code == -1;
        });
        // The empty message gives nothing.
        EXPECT_EQ(codes(seen),
                  (std::vector<std::int32_t>{1, 16385, 16385, 2, 16385, 16385, 7233, 6}));
        std::vector<std::uint8_t> expected;
        // The pattern takes the number of the step as well as the size. The empty message is a
        // step too, so the 5 bytes at the end belong to step 4.
        for (std::size_t step = 0; step < sizes.size(); ++step) {
            const auto bytes = RawLinePeer::pattern(sizes[step], step);
            expected.insert(expected.end(), bytes.begin(), bytes.end());
        }
        EXPECT_EQ(joined_bytes(seen), expected);
        EXPECT_EQ(transport.current_line(), line_of(*peer, kind));
    }
}

TEST(HostTransport, DataLargerThanTheBufferIsDroppedAsALoss) {
    const auto peer = start_peer(LineKind::WebSocket, {{Kind::Binary, 0ms, 100}});
    HostTransport transport({line_of(*peer, LineKind::WebSocket)}, scaled());
    transport_connect(&transport);
    Driver driver(transport);
    ASSERT_EQ(driver.outcome(), 1);
    // Smaller than the message of 100 bytes. The outcome above has taken only the connection, so
    // the data itself still has to go through this buffer.
    std::uint8_t buffer[64];
    std::int32_t code = 0;
    const auto end = Clock::now() + 2s;
    // 0 means that nothing has arrived yet, so the loop goes on until the first other code. That
    // must be -1: neither a cut piece, which would give 65, nor a later second try.
    while (code == 0 && Clock::now() < end) {
        code = transport_poll_read(&transport, buffer, sizeof buffer);
    }
    EXPECT_EQ(code, -1);
}

TEST(HostTransport, EachWrittenFrameIsOneMessageAndOneSendDoneInOrder) {
    for (const LineKind kind : {LineKind::WebSocket, LineKind::SecureWebSocket, LineKind::Tcp}) {
        const auto peer = start_peer(kind, {{Kind::Binary, 0ms, 3}});
        HostTransport transport({line_of(*peer, kind)}, scaled());
        transport_connect(&transport);
        Driver driver(transport);
        ASSERT_EQ(driver.outcome(), 1);
        // Without this the session watchdog would drop the line once its limit had passed, perhaps
        // in the middle of the writes.
        transport.mark_established();
        // A burst: the WebSocket writes gather behind the first, beyond 64 KiB waiting too.
        const std::vector<std::uint8_t> first(70000, 0xA1), second{1, 2, 3}, third(70000, 0xB2);
        ASSERT_EQ(transport_send(&transport, first.data(), first.size()), 1);
        ASSERT_EQ(transport_send(&transport, second.data(), second.size()), 1);
        ASSERT_EQ(transport_send(&transport, third.data(), third.size()), 1);
        int sent = 0;
        const auto seen = driver.poll_until([&](const Polled& p) {
            // Each frame gives one -2, also when several were gathered into one write below.
            sent += p.code == -2 ? 1 : 0;
            return sent == 3 || p.code == -1;
        });
        auto got = codes(seen);
        std::erase(got, 4);  // the peer's own 3 bytes, interleaved wherever they came
        EXPECT_EQ(got, (std::vector<std::int32_t>{-2, -2, -2}));
        // Give the peer a moment to read what was flushed.
        const auto end = Clock::now() + 2s;
        // Counted anew on each pass, because `received` returns everything that has come so far. A
        // -2 says that the frame was written on this side; the peer may read it a little later.
        std::size_t total = 0;
        while (Clock::now() < end) {
            total = 0;
            for (const auto& message : peer->received(0)) {
                total += message.size();
            }
            if (total == first.size() + second.size() + third.size()) {
                break;
            }
            std::this_thread::sleep_for(1ms);
        }
        // TCP keeps no message borders, so the peer holds one run of 70000 + 3 + 70000 bytes. A
        // WebSocket must deliver three messages with their own lengths, however the writes were
        // gathered.
        if (kind == LineKind::Tcp) {
            ASSERT_EQ(peer->received(0).size(), 1u);
            std::vector<std::uint8_t> expected = first;
            expected.insert(expected.end(), second.begin(), second.end());
            expected.insert(expected.end(), third.begin(), third.end());
            EXPECT_EQ(peer->received(0)[0], expected);
        } else {
            EXPECT_EQ(peer->received(0),
                      (std::vector<std::vector<std::uint8_t>>{first, second, third}));
        }
    }
}

// Whether the wake-up descriptor is readable within `limit`.
bool rings_within(int fd, std::chrono::milliseconds limit) {
    // Looks at the descriptor without reading from it, so the check does not use up a ring. A
    // limit of 0 ms asks only for the state at this moment.
    pollfd watched{fd, POLLIN, 0};
    return ::poll(&watched, 1, static_cast<int>(limit.count())) == 1;
}

// Every code poll_read gives up to its first 0.
std::vector<std::int32_t> codes_until_nothing(HostTransport& transport) {
    // The final 0 is not stored, so an empty result means that there was nothing new. Reading up
    // to the 0 matters: only after it may a reader go to sleep on the descriptor, as an event
    // still queued need not ring again.
    std::vector<std::int32_t> got;
    std::uint8_t buffer[16384];
    for (std::int32_t code = transport_poll_read(&transport, buffer, sizeof buffer); code != 0;
         code = transport_poll_read(&transport, buffer, sizeof buffer)) {
        got.push_back(code);
        if (code == -1) {
            break;  // ended: every later read gives -1 again
        }
    }
    return got;
}

// A reader that sleeps on the wake-up descriptor after each 0, as libtazu.so does, misses no
// event of a bursty stream; the descriptor is quiet after a 0 while nothing comes, and after
// the close.
TEST(HostTransport, TheWakeDescriptorRingsForEveryEventThatFollowsANothing) {
    {
        SCOPED_TRACE("a burst of 40 messages, then the close");
        std::vector<RawStep> script;
        for (int i = 0; i < 40; ++i) {
            // Every fourth message waits 1 ms and the next three follow at once. The reader thus
            // meets both events that come while it is still reading and events that come after it
            // has seen a 0.
            script.push_back({Kind::Binary, i % 4 == 0 ? 1ms : 0ms, 3});
        }
        script.push_back({Kind::Close, 1ms});
        const auto peer = start_peer(LineKind::SecureWebSocket, script);
        HostTransport transport({line_of(*peer, LineKind::SecureWebSocket)}, scaled());
        const int fd = transport.wake_descriptor();
        ASSERT_GE(fd, 0);
        transport_connect(&transport);
        std::vector<std::int32_t> seen = codes_until_nothing(transport);
        // Sleeps on the descriptor between reads and has no timed polling to fall back on. An
        // event without a ring therefore shows as a wait of 5 s that fails, not as a delay that
        // goes unnoticed.
        while (seen.empty() || seen.back() != -1) {
            ASSERT_TRUE(rings_within(fd, 5s)) << "after " << seen.size() << " codes";
            const auto more = codes_until_nothing(transport);
            seen.insert(seen.end(), more.begin(), more.end());
        }
        // One connection, forty messages of 3 bytes with the code 4, and the end: 42 codes, with
        // none lost or repeated.
        std::vector<std::int32_t> expected{1};
        expected.insert(expected.end(), 40, 4);
        expected.push_back(-1);
        EXPECT_EQ(seen, expected);
        transport_close(&transport);
        EXPECT_FALSE(rings_within(fd, 0ms));
    }
    {
        SCOPED_TRACE("one message a second after the connection");
        const auto peer = start_peer(LineKind::WebSocket, {{Kind::Binary, 1000ms, 3}});
        // The real limits: a scaled first read would be due before the message.
        HostTransport transport({line_of(*peer, LineKind::WebSocket)});
        const int fd = transport.wake_descriptor();
        transport_connect(&transport);
        // On a loaded machine the run time may connect before this first read.
        std::vector<std::int32_t> connected = codes_until_nothing(transport);
        if (connected.empty()) {
            ASSERT_TRUE(rings_within(fd, 5s));
            connected = codes_until_nothing(transport);
        }
        EXPECT_EQ(connected, (std::vector<std::int32_t>{1}));
        EXPECT_FALSE(rings_within(fd, 0ms));  // the message is still a second away
        ASSERT_TRUE(rings_within(fd, 5s));
        EXPECT_EQ(codes_until_nothing(transport), (std::vector<std::int32_t>{4}));
        transport_close(&transport);
        EXPECT_FALSE(rings_within(fd, 0ms));
    }
}

TEST(HostTransport, ReaderEndingsAndWhatCountsAsFirstData) {
    // Silence, pings and an empty binary message do not count as first data, so these lines end at
    // the time limit. A text message ends the line without giving a code of its own, and a message
    // of 8 MiB + 1 byte gives no piece at all. For TCP, 30000 bytes are 16384 + 13616, which would
    // give 16385 and 13617 if the reads were not cut elsewhere.
    const struct {
        const char* name;
        LineKind kind;
        std::vector<RawStep> script;
        std::vector<std::int32_t> codes;  // after the 1
        double at_least_ms;               // when the -1 may come at the earliest
    } cases[] = {
        {"silence", LineKind::WebSocket, {}, {-1}, 450},
        {"pings only",
         LineKind::WebSocket,
         {{Kind::Ping, 50ms}, {Kind::Ping, 100ms}, {Kind::Ping, 100ms}, {Kind::Ping, 100ms}},
         {-1},
         450},
        {"empty binary only", LineKind::WebSocket, {{Kind::Binary, 50ms, 0}}, {-1}, 450},
        {"text after binaries",
         LineKind::WebSocket,
         {{Kind::Binary, 0ms, 10}, {Kind::Binary, 0ms, 20}, {Kind::Text, 0ms, 5}},
         {11, 21, -1},
         0},
        {"close message", LineKind::WebSocket, {{Kind::Binary, 0ms, 1}, {Kind::Close}}, {2, -1}, 0},
        {"message above 8 MiB", LineKind::WebSocket, {{Kind::Binary, 0ms, 8388609}}, {-1}, 0},
        {"tcp data then fin",
         LineKind::Tcp,
         {{Kind::Binary, 0ms, 30000}, {Kind::Fin, 0ms}},
         {16385, 13617, -1},
         0},
        {"tcp silence", LineKind::Tcp, {}, {-1}, 450},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto peer = start_peer(c.kind, c.script);
        HostTransport transport({line_of(*peer, c.kind)}, scaled());
        transport_connect(&transport);
        // Rules out the session watchdog, so that the -1 comes from the reader. The call is made
        // while the attempt may still be connecting and has to count for the connection that
        // follows.
        transport.mark_established();
        Driver driver(transport);
        ASSERT_EQ(driver.outcome(), 1);
        // Taken after the 1 has been polled, so a little later than the connection itself. The
        // time measured from here can come out shorter than the limit that ran, and the lower
        // bounds need room for that.
        const auto connected_at = Clock::now();
        auto seen = driver.until_end(5s);
        std::vector<std::int32_t> got = codes(seen);
        // Only the TCP case with data gets here. Silence on TCP gives the single code -1 and goes
        // on to the exact comparison below.
        if (c.kind == LineKind::Tcp && got.size() > 1) {
            // TCP reads may cut anywhere: compare the bytes instead of the pieces.
            EXPECT_EQ(joined_bytes(seen), RawLinePeer::pattern(30000, 0));
            EXPECT_EQ(got.back(), -1);
            continue;
        }
        EXPECT_EQ(got, c.codes);
        ASSERT_FALSE(seen.empty());
        EXPECT_GE(ms_between(connected_at, seen.back().at), c.at_least_ms);
        // The line stays used after a loss.
        EXPECT_TRUE(transport.used_lines().contains(line_of(*peer, c.kind)));
    }
}

TEST(HostTransport, HandshakeCarriesOnlyTheStandardFieldsAndTheAddressTarget) {
    const auto peer = start_peer(LineKind::WebSocket, {{Kind::Binary, 0ms, 1}});
    // The query and the `%20` must reach the peer as written, neither decoded nor escaped a second
    // time.
    HostTransport transport({WebSocket{peer->url("/ws/im?x=1&y=%20")}}, scaled());
    transport_connect(&transport);
    ASSERT_EQ(Driver(transport).outcome(), 1);
    const auto requests = peer->requests();
    // The next line takes the first request by its index, so the test has to stop here if there is
    // none.
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method_string(), "GET");
    EXPECT_EQ(request.target(), "/ws/im?x=1&y=%20");
    std::map<std::string, std::string> fields;
    for (const auto& field : request) {
        fields[std::string(field.name_string())] = std::string(field.value());
    }
    // Has to come before the lookups: `operator[]` on a map adds a name it does not find, which
    // would change the count. With exactly five fields and each of them checked below, no further
    // field can have been sent.
    EXPECT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields["Host"], "127.0.0.1:" + std::to_string(peer->port()));
    EXPECT_EQ(fields["Upgrade"], "websocket");
    EXPECT_EQ(fields["Connection"], "upgrade");
    EXPECT_EQ(fields["Sec-WebSocket-Version"], "13");
    // The key is 16 bytes in Base64, which makes 24 characters. Its value is new for each
    // connection, so only the length can be compared.
    EXPECT_EQ(fields["Sec-WebSocket-Key"].size(), 24u);
}

TEST(HostTransport, SecureLinesVerifyTheChainAndTheHostAgainstTrustedRoots) {
    // The same leaf has to serve for the numeric address and for the name. Each of the other five
    // cases has to end in -1, whether the fault lies in the host, the dates or the issuer.
    const struct {
        TestLeaf leaf;
        std::string host;
        std::int32_t outcome;
    } cases[] = {
        {TestLeaf::Localhost, "127.0.0.1", 1},   {TestLeaf::Localhost, "localhost", 1},
        {TestLeaf::OtherHost, "127.0.0.1", -1},  {TestLeaf::OtherHost, "localhost", -1},
        {TestLeaf::Expired, "127.0.0.1", -1},    {TestLeaf::NotYetValid, "localhost", -1},
        {TestLeaf::SelfSigned, "127.0.0.1", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host + " leaf " + std::to_string(static_cast<int>(c.leaf)));
        const auto peer =
            start_peer(LineKind::SecureWebSocket, {{Kind::Binary, 0ms, 1}}, true, c.leaf);
        // Built by hand, because `line_of` takes the host from the peer and here the host text is
        // the thing that varies.
        HostTransport transport(
            {WebSocket{"wss://" + c.host + ":" + std::to_string(peer->port()) + "/im"}}, scaled());
        transport_connect(&transport);
        EXPECT_EQ(Driver(transport).outcome(), c.outcome);
    }
}

TEST(HostTransport, PlainLinesToOtherHostsAreNeverTriedBesideASecureLine) {
    const std::string far = loopback_alias();
    ASSERT_FALSE(far.empty()) << kNoAliasText;
    const struct {
        const char* name;
        TestLeaf leaf;
        std::string host;
        std::int32_t outcome;  // of every attempt
    } cases[] = {
        // A TLS line that connects and is lost: the next attempts must not rotate onto a plain one.
        {"lost", TestLeaf::Localhost, "127.0.0.1", 1},
        // Whoever breaks the handshake on the path gets nothing in the clear either.
        {"untrusted", TestLeaf::SelfSigned, "127.0.0.1", -1},
        {"wrong host", TestLeaf::Localhost, far, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto secure = start_peer(LineKind::SecureWebSocket,
                                       {{Kind::Binary, 0ms, 1}, {Kind::Close, 20ms}}, true, c.leaf);
        const auto tcp = start_peer(LineKind::Tcp, {{Kind::Binary, 0ms, 1}});
        const auto ws = start_peer(LineKind::WebSocket, {{Kind::Binary, 0ms, 1}});
        const TransportLine secure_line =
            WebSocket{"wss://" + c.host + ":" + std::to_string(secure->port()) + "/im"};
        // The secure line stands between two plain ones, so taking simply the first or the last
        // line of the list would be noticed.
        HostTransport transport(
            {Tcp{far, tcp->port()}, secure_line,
             WebSocket{"ws://" + far + ":" + std::to_string(ws->port()) + "/im"}},
            scaled());
        Driver driver(transport);
        // One attempt would not be enough. After the first loss the secure line counts as used,
        // and an ordinary rotation would turn to the plain lines in the second attempt.
        for (int attempt = 0; attempt < 3; ++attempt) {
            SCOPED_TRACE(attempt);
            ASSERT_EQ(transport_connect(&transport), 1);
            ASSERT_EQ(driver.outcome(), c.outcome);
            if (c.outcome == 1) {
                EXPECT_EQ(transport.current_line(), secure_line);
                EXPECT_TRUE(ended_with_minus_one(driver.until_end()));
            }
        }
        // One connection per attempt reached the secure peer. The plain peers must not even have
        // been connected to, which is stricter than receiving no data.
        EXPECT_EQ(secure->accept_times().size(), 3u);
        EXPECT_TRUE(tcp->accept_times().empty());
        EXPECT_TRUE(ws->accept_times().empty());
    }
}

TEST(HostTransport, PlainLinesToOtherHostsServeWhereTheEndpointOffersNothingElse) {
    const std::string far = loopback_alias();
    ASSERT_FALSE(far.empty()) << kNoAliasText;
    // The counterpart of the test above: the same kinds of plain line to the same address do
    // connect when no secure line is offered.
    for (const LineKind kind : {LineKind::Tcp, LineKind::WebSocket}) {
        const auto peer = start_peer(kind, {{Kind::Binary, 0ms, 1}});
        // Both branches name `TransportLine` because `Tcp` and `WebSocket` are different types and
        // the conditional needs a common one.
        const TransportLine line =
            kind == LineKind::Tcp ? TransportLine{Tcp{far, peer->port()}}
                                  : TransportLine{WebSocket{"ws://" + far + ":" +
                                                            std::to_string(peer->port()) + "/im"}};
        HostTransport transport({line}, scaled());
        transport_connect(&transport);
        EXPECT_EQ(Driver(transport).outcome(), 1);
        EXPECT_EQ(transport.current_line(), line);
    }
}

TEST(HostTransport, LostLinesRotateAndAFullCircleStartsOver) {
    // Each connection gives one piece of data and is then closed by the server.
    const std::vector<RawStep> lost{{Kind::Binary, 0ms, 1}, {Kind::Close, 20ms}};
    const auto a = start_peer(LineKind::WebSocket, lost);
    const auto b = start_peer(LineKind::WebSocket, lost);
    const TransportLine line_a = line_of(*a, LineKind::WebSocket);
    const TransportLine line_b = line_of(*b, LineKind::WebSocket);
    auto options = scaled();
    options.stagger = 300ms;  // A always wins when both race
    HostTransport transport({line_a, line_b}, options);
    Driver driver(transport);

    // In the first attempt both lines race and A wins. In the second A is used, so only B is
    // tried. Then both are used, the set starts over, and A wins again with only itself in the
    // set.
    const std::vector<TransportLine> winners{line_a, line_b, line_a};
    const std::vector<std::set<TransportLine>> used_after{{line_a}, {line_a, line_b}, {line_a}};
    for (std::size_t attempt = 0; attempt < winners.size(); ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_EQ(transport_connect(&transport), 1);
        ASSERT_EQ(driver.outcome(), 1);
        EXPECT_EQ(transport.current_line(), winners[attempt]);
        // The next attempt must follow a real loss, so the end of this one is awaited before
        // connecting again.
        EXPECT_TRUE(ended_with_minus_one(driver.until_end()));
        EXPECT_EQ(transport.used_lines(), used_after[attempt]);
    }
}

TEST(HostTransport, AnAttemptWithoutAConnectionEmptiesTheUsedLines) {
    const auto a = start_peer(LineKind::WebSocket, {{Kind::Binary, 0ms, 1}, {Kind::Close, 20ms}});
    const TransportLine line_a = line_of(*a, LineKind::WebSocket);
    const TransportLine line_b = Tcp{"127.0.0.1", refused_port()};
    HostTransport transport({line_a, line_b}, scaled());
    Driver driver(transport);

    transport_connect(&transport);
    ASSERT_EQ(driver.outcome(), 1);
    EXPECT_TRUE(ended_with_minus_one(driver.until_end()));
    EXPECT_EQ(transport.used_lines(), std::set<TransportLine>{line_a});

    transport_connect(&transport);  // only B, which refuses
    // A is left out as used and B refuses, so no line connects. That empties the set, and the next
    // attempt may try A again at once instead of staying with a line that does not work.
    EXPECT_EQ(driver.outcome(), -1);
    EXPECT_TRUE(transport.used_lines().empty());
    // The end is reported on each later read too. It carries no data, so a null buffer of length 0
    // is enough.
    EXPECT_EQ(transport_poll_read(&transport, nullptr, 0), -1);  // and again

    transport_connect(&transport);  // A and B again
    ASSERT_EQ(driver.outcome(), 1);
    EXPECT_EQ(transport.current_line(), line_a);
    // The first and the third attempt reached A. A third connection here would mean that the
    // second attempt had tried the used line as well.
    EXPECT_EQ(a->accept_times().size(), 2u);
}

TEST(HostTransport, UnestablishedSessionsAreDroppedAndTheEstablishedLineIsKept) {
    const std::vector<RawStep> talks{{Kind::Binary, 0ms, 1}};
    const auto a = start_peer(LineKind::WebSocket, talks);
    const auto b = start_peer(LineKind::WebSocket, talks);
    const auto c = start_peer(LineKind::WebSocket, talks);
    const TransportLine line_a = line_of(*a, LineKind::WebSocket);
    const TransportLine line_b = line_of(*b, LineKind::WebSocket);
    const TransportLine line_c = line_of(*c, LineKind::WebSocket);
    auto options = scaled();
    // Wide enough for the first line that is still unused to finish before the next one starts,
    // which makes the winner of each attempt predictable.
    options.stagger = 300ms;
    HostTransport transport({line_a, line_b, line_c}, options);
    Driver driver(transport);

    // A connects, but its session is never established: dropped at the session limit.
    transport_connect(&transport);
    ASSERT_EQ(driver.outcome(), 1);
    const auto connected_at = Clock::now();
    const auto lost = driver.until_end();
    ASSERT_TRUE(ended_with_minus_one(lost));
    // The peer has sent data, so the first-data limit is met and the missing establishment is what
    // ends the session. The bounds leave room on both sides for a loaded machine.
    EXPECT_GE(ms_between(connected_at, lost.back().at), 450);
    EXPECT_LE(ms_between(connected_at, lost.back().at), 1500);
    EXPECT_EQ(transport.used_lines(), std::set<TransportLine>{line_a});

    // B is marked established shortly before the limit and stays connected well past it.
    transport_connect(&transport);
    ASSERT_EQ(driver.outcome(), 1);
    EXPECT_EQ(transport.current_line(), line_b);
    // Being connected is not enough to clear the lines used before: A stays in the set until the
    // session on B is established.
    EXPECT_EQ(transport.used_lines(), (std::set<TransportLine>{line_a, line_b}));
    // The condition is never true, so this keeps polling for the whole 400 ms, close to the 450 ms
    // at which the drop of A was allowed to come at the earliest.
    driver.poll_until([](const Polled&) { return false; }, 400ms);
    transport.mark_established();
    // Establishing the session keeps the line in use and forgets the others, so A may be tried
    // again after a later loss of B.
    EXPECT_EQ(transport.used_lines(), std::set<TransportLine>{line_b});
    // Another 1500 ms on top of the 400 ms goes past the latest time allowed for the drop of A. A
    // watchdog that was still running would show as -1 here.
    const auto after = driver.poll_until([](const Polled& p) { return p.code == -1; }, 1500ms);
    EXPECT_FALSE(ended_with_minus_one(after));
}

TEST(HostTransport, ConnectingAgainCancelsTheEarlierAttemptUnseen) {
    const auto peer = start_peer(LineKind::WebSocket, {{Kind::Binary, 0ms, 100}});
    HostTransport transport({line_of(*peer, LineKind::WebSocket)}, scaled());
    transport_connect(&transport);
    // The first attempt connects and the peer sends it its message, which is left untaken
    // (whether the attempt has queued it yet or not, it must stay unseen).
    ASSERT_TRUE(mirvok::testing::wait_until([&] { return peer->played(0) == 1; }, 30s));
    // Nothing has been polled so far, so the codes of the first attempt may already be queued.
    // Connecting again has to discard them together with the connection.
    transport_connect(&transport);
    Driver driver(transport);
    // Polls for the full 400 ms without stopping at the expected codes, so that a late one from
    // the first attempt would still be seen.
    const auto seen = driver.poll_until([](const Polled&) { return false; }, 400ms);
    // One connection and one message of 100 bytes. Anything left from the first attempt would
    // appear as a second 1 or a second 101.
    EXPECT_EQ(codes(seen), (std::vector<std::int32_t>{1, 101}));
    EXPECT_EQ(peer->accept_times().size(), 2u);
    const auto closed_by = Clock::now() + 2s;
    // The old connection is dropped in the background, so the peer may notice it only some time
    // after the second attempt has delivered its data.
    while (!peer->ended(0) && Clock::now() < closed_by) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(peer->ended(0));  // the first connection was dropped
    EXPECT_FALSE(peer->ended(1));
}

// Real timings from here on.

TEST(LineRace, StartsAreStaggeredAndTheFirstHandshakeWinsEvenWhenLater) {
    // These two accept the connection but never answer. They start first and still must not win,
    // because it is the finished handshake that decides and not the open connection.
    const auto silent_a = start_peer(LineKind::WebSocket, {}, false);
    const auto silent_b = start_peer(LineKind::SecureWebSocket, {}, false);
    const auto answering = start_peer(LineKind::WebSocket, {{Kind::Binary, 0ms, 1}});
    HostTransport transport({line_of(*silent_a, LineKind::WebSocket),
                             line_of(*silent_b, LineKind::SecureWebSocket),
                             line_of(*answering, LineKind::WebSocket)});
    const auto started = Clock::now();
    transport_connect(&transport);
    Driver driver(transport);
    ASSERT_EQ(driver.outcome(), 1);
    EXPECT_EQ(transport.current_line(), line_of(*answering, LineKind::WebSocket));
    const double starts[] = {ms_between(started, silent_a->accept_times().at(0)),
                             ms_between(started, silent_b->accept_times().at(0)),
                             ms_between(started, answering->accept_times().at(0))};
    // Each line starts in its own 150 ms step: never early, in order, and before the next step
    // begins. ThreadSanitizer delays a run time's first connections by well over a step, so there
    // only the order and the earliest starts say anything about the stagger.
    EXPECT_GE(starts[1], 150);
    // The third line starts two steps of 150 ms after the first. The peers note when they accept,
    // which is never before the start of the line, so the lower bounds hold on a slow machine too.
    EXPECT_GE(starts[2], 300);
    EXPECT_LT(starts[0], starts[1]);
    EXPECT_LT(starts[1], starts[2]);
#if !defined(__SANITIZE_THREAD__)
    EXPECT_LT(starts[0], 150);
    EXPECT_LT(starts[1], 300);
    EXPECT_LT(starts[2], 450);
#endif
    // The losers are cancelled: their connections are dropped.
    const auto end = Clock::now() + 2s;
    // The losers are given up without the transport waiting for them, so the peers may see the
    // drop only after the winner was reported. The loop allows 2 s for both.
    while (silent_a->unanswered_dropped() + silent_b->unanswered_dropped() < 2 &&
           Clock::now() < end) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(silent_a->unanswered_dropped(), 1u);
    EXPECT_EQ(silent_b->unanswered_dropped(), 1u);
}

TEST(LineRace, AFailingLineIsPassedOverAndAnUnansweredHandshakeGivesUpAfterFiveSeconds) {
    const auto answering = start_peer(LineKind::WebSocket, {{Kind::Binary, 0ms, 1}});
    // The refused line comes first in the list and fails at once. Its failure must not end the
    // attempt while another line can still connect.
    HostTransport first(
        {Tcp{"127.0.0.1", refused_port()}, line_of(*answering, LineKind::WebSocket)});
    transport_connect(&first);
    EXPECT_EQ(Driver(first).outcome(), 1);
    EXPECT_EQ(first.current_line(), line_of(*answering, LineKind::WebSocket));

    const auto silent_a = start_peer(LineKind::WebSocket, {}, false);
    const auto silent_b = start_peer(LineKind::WebSocket, {}, false);
    HostTransport transport(
        {line_of(*silent_a, LineKind::WebSocket), line_of(*silent_b, LineKind::WebSocket)});
    const auto started = Clock::now();
    transport_connect(&transport);
    const auto seen = Driver(transport).until_end(7s);
    ASSERT_TRUE(ended_with_minus_one(seen));
    // One -1 for the whole attempt. A line that gives up while the other is still trying must not
    // be reported by itself.
    EXPECT_EQ(seen.size(), 1u);
    // The later of the two gives up 5 s after its own start at 150 ms.
    EXPECT_GE(ms_between(started, seen.back().at), 5150);
    // The upper bound shows that the two limits overlap. If the second line had waited for the
    // first to give up, the end would come only after about 10 s.
    EXPECT_LT(ms_between(started, seen.back().at), 5500);
    EXPECT_TRUE(transport.used_lines().empty());
}

TEST(LineRace, FirstDataJustInsideFiveSecondsKeepsTheConnection) {
    const auto peer =
        start_peer(LineKind::WebSocket, {{Kind::Ping, 1000ms}, {Kind::Binary, 3900ms, 8}});
    HostTransport transport({line_of(*peer, LineKind::WebSocket)});
    transport_connect(&transport);
    Driver driver(transport);
    ASSERT_EQ(driver.outcome(), 1);
    // Leaves only the first-data limit to end the line, since an established session is not
    // dropped by the watchdog.
    transport.mark_established();
    // Goes on well past five seconds, so a first-data timer that the message had not stopped would
    // show as -1. The 9 expected below is the 8 bytes plus one.
    const auto seen = driver.poll_until([](const Polled& p) { return p.code == -1; }, 6500ms);
    EXPECT_EQ(codes(seen), (std::vector<std::int32_t>{9}));
}

}  // namespace
}  // namespace mirvok::core::transport

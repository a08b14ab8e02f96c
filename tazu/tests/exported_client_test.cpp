// libtazu.so through its exports only, loaded as the desktop program loads it, against the fake
// real-time service over loopback: over the library's own TCP connection to a host name (which
// c-ares resolves from a hosts file named by CARES_HOSTS) and over a caller-supplied transport
// whose byte stream a thread of the test carries.
//
// c-ares 1.18's ares_getaddrinfo reads CARES_HOSTS only when the hints carry ARES_AI_ENVHOSTS,
// which the library does not pass. This program therefore exports its own ares_getaddrinfo: the
// dynamic linker binds libtazu.so's call to the program's definition before libcares's, and it
// adds that one flag and hands the call on to the real function unchanged otherwise. It also
// keeps every lookup of this program on loopback: a channel still pointed at the machine's own
// name servers is pointed at a silent fake one instead, so a name missing from the hosts file
// stays unanswered until its lookup is abandoned.
#include <ares.h>
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/host_lookup.hpp"
#include "net/unique_fd.hpp"
#include "proto/packets.hpp"
#include "socket_transport.hpp"
#include "testing/fake_dns.hpp"
#include "testing/fake_realtime_server.hpp"
#include "testing/tazu_library.hpp"

namespace {

// Lookups as c-ares saw them; it reports their ends on the lookup's own thread.
std::atomic<int> lookups_started{0};
std::atomic<int> lookups_ended{0};
std::atomic<int> last_lookup_status{-1};

struct Forward {
    ares_addrinfo_callback callback;
    void* arg;
};

void forward_result(void* arg, int status, int timeouts, ares_addrinfo* result) {
    const std::unique_ptr<Forward> forward(static_cast<Forward*>(arg));
    last_lookup_status.store(status);
    lookups_ended.fetch_add(1);
    forward->callback(forward->arg, status, timeouts, result);
}

qv::testing::FakeDns& silent_name_server() {
    static qv::testing::FakeDns server;
    server.set_silent(true);
    return server;
}

void keep_on_loopback(ares_channel channel) {
    ares_addr_port_node* servers = nullptr;
    bool loopback_only = ares_get_servers_ports(channel, &servers) == ARES_SUCCESS;
    for (const ares_addr_port_node* s = servers; s != nullptr; s = s->next) {
        loopback_only =
            loopback_only && s->family == AF_INET && (ntohl(s->addr.addr4.s_addr) >> 24) == 127;
    }
    ares_free_data(servers);
    if (!loopback_only) {
        ares_set_servers_ports_csv(channel, silent_name_server().servers().c_str());
    }
}

}  // namespace

extern "C" void ares_getaddrinfo(ares_channel channel, const char* name, const char* service,
                                 const ares_addrinfo_hints* hints, ares_addrinfo_callback callback,
                                 void* arg) {
    static const auto real =
        reinterpret_cast<decltype(&ares_getaddrinfo)>(::dlsym(RTLD_NEXT, "ares_getaddrinfo"));
    ares_addrinfo_hints with_hosts_file = hints != nullptr ? *hints : ares_addrinfo_hints{};
    with_hosts_file.ai_flags |= ARES_AI_ENVHOSTS;
    keep_on_loopback(channel);
    lookups_started.fetch_add(1);
    real(channel, name, service, &with_hosts_file, forward_result, new Forward{callback, arg});
}

namespace qv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using proto::ReasonCode;

constexpr const char* kHost = "chat.mirvok.test";
constexpr const char* kMsgNo = "0123456789abcdef0123456789abcdef";
// Nothing listens on 127.0.0.9, so the first address of the name is refused.
constexpr const char* kHostsFile =
    "127.0.0.9 chat.mirvok.test\n"
    "127.0.0.1 chat.mirvok.test\n"
    "127.0.0.9 refused.mirvok.test\n";

const mirvok::expected<testing::TazuLibrary, std::string>& library() {
    static const auto loaded = testing::TazuLibrary::load();
    return loaded;
}

const testing::TazuApi& api() {
    return library()->api();
}

// A hosts file in a fresh folder, named by CARES_HOSTS while it lives.
class HostsFile {
  public:
    explicit HostsFile(const std::string& text) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tazu-e2e-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
        std::ofstream(dir_ / "hosts") << text;
        ::setenv("CARES_HOSTS", (dir_ / "hosts").c_str(), 1);
    }
    ~HostsFile() {
        ::unsetenv("CARES_HOSTS");
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    HostsFile(const HostsFile&) = delete;
    HostsFile& operator=(const HostsFile&) = delete;

  private:
    std::filesystem::path dir_;
};

// Copies of what the callbacks were handed; their records live only during the call.
struct Message {
    std::string from_uid, channel_id;
    std::uint8_t channel_type;
    std::uint64_t message_id;
    std::uint32_t message_seq;
    std::string payload;
    std::uint8_t setting_bit7;
    std::string client_msg_no;
    std::uint64_t timestamp;
    std::uint8_t stream;
    friend bool operator==(const Message&, const Message&) = default;
};

struct Stream {
    std::uint64_t message_id;
    std::string text;
    std::uint32_t state;
    friend bool operator==(const Stream&, const Stream&) = default;
};

struct Sub {
    std::string channel_id;
    std::uint8_t channel_type, subscribe, reason;
    friend bool operator==(const Sub&, const Sub&) = default;
};

struct Ack {
    std::uint32_t client_seq;
    std::uint64_t message_id;
    std::uint32_t message_seq;
    std::uint8_t reason;
    friend bool operator==(const Ack&, const Ack&) = default;
};

struct Recorder {
    std::vector<std::int32_t> states;
    std::vector<Message> messages;
    std::vector<std::string> games;     // action|data|schema_version|channel_id
    std::vector<std::string> commands;  // cmd|param|sign|channel_id
    std::vector<std::string> events;    // id|type|number|data
    std::vector<Stream> streams;
    std::vector<Sub> subs;
    std::vector<Ack> acks;
    std::function<void(std::int32_t)> state_hook;
    std::function<void()> message_hook;
};

Recorder& of(void* user_data) {
    return *static_cast<Recorder*>(user_data);
}

void record_state(std::int32_t state, void* user) {
    of(user).states.push_back(state);
    if (of(user).state_hook) {
        of(user).state_hook(state);
    }
}

Message copy(const qv_message& m) {
    return {m.from_uid, m.channel_id,   m.channel_type,  m.message_id, m.message_seq,
            m.payload,  m.setting_bit7, m.client_msg_no, m.timestamp,  m.stream};
}

void record_message(const qv_message* m, void* user) {
    of(user).messages.push_back(copy(*m));
    if (of(user).message_hook) {
        of(user).message_hook();
    }
}

void record_game(const qv_game_message* m, void* user) {
    of(user).games.push_back(std::string(m->action) + "|" + m->data + "|" +
                             std::to_string(m->schema_version) + "|" + m->channel_id);
}

void record_cmd(const qv_cmd_message* m, void* user) {
    of(user).commands.push_back(std::string(m->cmd) + "|" + m->param + "|" + m->sign + "|" +
                                m->channel_id);
}

void record_event(const qv_event* e, void* user) {
    const std::string data =
        e->data_len == 0 ? "" : std::string(reinterpret_cast<const char*>(e->data), e->data_len);
    of(user).events.push_back(std::string(e->id) + "|" + e->type + "|" + std::to_string(e->number) +
                              "|" + data);
}

void record_stream(const qv_message* m, const char* text, std::uint32_t length, std::uint32_t state,
                   void* user) {
    of(user).streams.push_back({m->message_id, std::string(text, length), state});
}

void record_sub(const qv_sub_result* r, void* user) {
    of(user).subs.push_back({r->channel_id, r->channel_type, r->subscribe, r->reason});
}

void record_ack(const qv_send_ack* a, void* user) {
    of(user).acks.push_back({a->client_seq, a->message_id, a->message_seq, a->reason});
}

// A caller transport is asked in steps while a poll waits, or, woken, wakes the poll through
// its descriptor.
enum class Carriage { named_tcp, caller_transport, woken_transport };

class ClientTest : public ::testing::Test {
  protected:
    void start(Carriage carriage) {
        ASSERT_TRUE(library()) << library().error();
        lookups_before = lookups_started.load();
        server = testing::FakeRealtimeServer::start().value();
        client = api().qv_client_create();
        ASSERT_NE(client, nullptr);
        api().qv_client_on_state(client, record_state, &seen);
        api().qv_client_on_message(client, record_message, &seen);
        api().qv_client_on_game(client, record_game, &seen);
        api().qv_client_on_cmd(client, record_cmd, &seen);
        api().qv_client_on_event(client, record_event, &seen);
        api().qv_client_on_sub(client, record_sub, &seen);
        api().qv_client_on_sendack(client, record_ack, &seen);
        api().qv_client_on_text_stream(client, record_stream, &seen);
        if (carriage != Carriage::named_tcp) {
            transport = std::make_unique<testing::SocketTransport>(server->port());
            const qv_transport record = transport->record();
            ASSERT_EQ(api().qv_client_set_transport(client, &record), QV_OK);
        }
        if (carriage == Carriage::woken_transport) {
            ASSERT_EQ(api().qv_client_set_transport_wakeup(client, transport->ready_descriptor()),
                      QV_OK);
        }
    }

    void TearDown() override {
        if (client != nullptr) {
            api().qv_client_destroy(client);
        }
    }

    qv_connect_options options(const char* host = kHost) const {
        return {host, server->port(), "user-1", "token-1", "device-1", 0, 42};
    }

    qv_err connect(const char* host = kHost) {
        const qv_connect_options o = options(host);
        return api().qv_client_connect(client, &o);
    }

    template <class Condition>
    bool poll_until(Condition condition, std::chrono::milliseconds limit = 5s) {
        const auto end = Clock::now() + limit;
        while (!condition()) {
            if (Clock::now() >= end) {
                return false;
            }
            api().qv_poll(client, 5);
        }
        return true;
    }

    void poll_for(std::chrono::milliseconds span) {
        poll_until([] { return false; }, span);
    }

    std::int32_t state() { return api().qv_client_state(client); }

    bool reach(std::int32_t wanted) {
        return poll_until([&] { return state() == wanted; });
    }

    void connect_and_reach_connected() {
        ASSERT_EQ(connect(), QV_OK);
        ASSERT_TRUE(reach(QV_STATE_CONNECTED)) << "state " << state();
    }

    bool acked_by_server(std::size_t connection, std::size_t count) {
        return poll_until([&] { return server->record(connection).acks.size() >= count; });
    }

    // For after the client is gone: nothing polls, the server's thread notices on its own.
    bool server_sees_closed(std::size_t connection) {
        const auto end = Clock::now() + 5s;
        while (!server->closed(connection) && Clock::now() < end) {
            std::this_thread::sleep_for(1ms);
        }
        return server->closed(connection);
    }

    HostsFile hosts{kHostsFile};
    std::unique_ptr<testing::FakeRealtimeServer> server;
    std::unique_ptr<testing::SocketTransport> transport;  // outlives the client it serves
    Recorder seen;
    int lookups_before = 0;
    qv_client* client = nullptr;
};

class ExportedClient : public ClientTest, public ::testing::WithParamInterface<Carriage> {
  protected:
    void SetUp() override { start(GetParam()); }
};

class NamedHost : public ClientTest {
  protected:
    void SetUp() override { start(Carriage::named_tcp); }
};

TEST(TazuLibrary, BindsEveryExportAndReportsItsVersions) {
    ASSERT_TRUE(library()) << library().error();
    EXPECT_EQ(library()->bound(), testing::TazuLibrary::kExportCount);
    EXPECT_STREQ(api().qv_version(), "1.0.0");
    EXPECT_EQ(api().qv_proto_version(), 5);
}

// A caller transport whose connection attempt is reported ready either before the poll or only
// after the poll first found nothing, as when the transport's thread takes it in meanwhile.
struct LateTransport {
    bool ready_before_poll = false;
    bool ready = false;
    int empty_reads = 0, connects = 0, sends = 0;

    qv_transport record() {
        return {this, [](void* s) { return ++static_cast<LateTransport*>(s)->connects, 1; },
                [](void* s, const std::uint8_t*, std::uint32_t) {
                    return ++static_cast<LateTransport*>(s)->sends, 1;
                },
                [](void* s, std::uint8_t*, std::uint32_t) -> std::int32_t {
                    auto& self = *static_cast<LateTransport*>(s);
                    if (self.ready) {
                        self.ready = false;
                        return 1;
                    }
                    self.ready = ++self.empty_reads == 1 && !self.ready_before_poll;
                    return 0;
                },
                [](void*) {}};
    }
};

// One poll takes what the transport has, also when it came in during that poll's wait: the
// attempt completes and CONNECT goes out before the poll returns.
TEST(CallerTransportPoll, TakesReportsQueuedBeforeAndDuringIt) {
    ASSERT_TRUE(library()) << library().error();
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "queued before the poll" : "queued during the poll");
        LateTransport transport{before};
        qv_client* client = api().qv_client_create();
        ASSERT_NE(client, nullptr);
        const qv_transport record = transport.record();
        ASSERT_EQ(api().qv_client_set_transport(client, &record), QV_OK);
        const qv_connect_options o{"127.0.0.1", 1, "u", "t", nullptr, 0, 0};
        ASSERT_EQ(api().qv_client_connect(client, &o), QV_OK);
        ASSERT_EQ(transport.connects, 1);
        transport.ready = before;

        EXPECT_EQ(api().qv_poll(client, 1000), 1);
        EXPECT_EQ(transport.sends, 1);
        EXPECT_FALSE(transport.ready);
        api().qv_client_destroy(client);
    }
}

// A caller transport whose reports the test queues, from any thread, with an eventfd that is
// readable exactly while a report waits; it counts the library's poll_read calls and runs
// `after_first_empty` once, when its first "nothing" has been decided.
class QueuedTransport {
  public:
    qv_transport record() {
        return {this, [](void*) -> std::int32_t { return 1; },
                [](void* s, const std::uint8_t*, std::uint32_t) -> std::int32_t {
                    return ++static_cast<QueuedTransport*>(s)->sends, 1;
                },
                [](void* s, std::uint8_t*, std::uint32_t) {
                    return static_cast<QueuedTransport*>(s)->take();
                },
                [](void*) {}};
    }
    int descriptor() const { return ready_.get(); }
    void queue(std::int32_t code) {
        const std::lock_guard lock(mutex_);
        reports_.push_back(code);
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(ready_.get(), &one, sizeof one);
    }

    int reads = 0;
    int sends = 0;
    std::function<void()> after_first_empty;

  private:
    std::int32_t take() {
        ++reads;
        std::int32_t code = 0;
        {
            const std::lock_guard lock(mutex_);
            if (!reports_.empty()) {
                code = reports_.front();
                reports_.pop_front();
            }
            if (reports_.empty()) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t n = ::read(ready_.get(), &count, sizeof count);
            }
        }
        if (code == 0 && after_first_empty) {
            std::exchange(after_first_empty, nullptr)();
        }
        return code;
    }

    net::UniqueFd ready_{::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)};
    std::mutex mutex_;
    std::deque<std::int32_t> reports_;
};

qv_client* connected_over(QueuedTransport& transport) {
    qv_client* client = api().qv_client_create();
    const qv_transport record = transport.record();
    const qv_connect_options o{"127.0.0.1", 1, "u", "t", nullptr, 0, 0};
    if (client == nullptr || api().qv_client_set_transport(client, &record) != QV_OK ||
        api().qv_client_connect(client, &o) != QV_OK) {
        return client;
    }
    transport.queue(1);
    api().qv_poll(client, 0);
    return client;
}

// Which descriptors are taken, and when: only for a caller transport, only outside callbacks,
// only what epoll can wait on; a new transport drops the one named for the old.
TEST(TransportWakeupExport, TakesAWaitableDescriptorOfAnInstalledCallerTransport) {
    ASSERT_TRUE(library()) << library().error();
    QueuedTransport transport;
    const net::UniqueFd regular(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(api().qv_client_set_transport_wakeup(nullptr, transport.descriptor()),
              QV_ERR_INVALID_ARG);
    qv_client* client = api().qv_client_create();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(api().qv_client_set_transport_wakeup(client, transport.descriptor()),
              QV_ERR_INVALID_ARG);  // the library's own TCP connection

    const qv_transport record = transport.record();
    ASSERT_EQ(api().qv_client_set_transport(client, &record), QV_OK);
    const struct {
        std::int32_t fd;
        qv_err expected;
    } cases[] = {
        {-2, QV_ERR_INVALID_ARG},
        {regular.get(), QV_ERR_INVALID_ARG},
        {transport.descriptor(), QV_OK},
        {transport.descriptor(), QV_OK},  // named again
        {-1, QV_OK},
        {transport.descriptor(), QV_OK},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(api().qv_client_set_transport_wakeup(client, c.fd), c.expected) << c.fd;
    }

    struct Inside {
        qv_client* client;
        int fd;
        qv_err result = -1;
    } inside{client, transport.descriptor()};
    api().qv_client_on_state(
        client,
        [](std::int32_t, void* user) {
            auto& in = *static_cast<Inside*>(user);
            in.result = api().qv_client_set_transport_wakeup(in.client, in.fd);
        },
        &inside);
    const qv_connect_options o{"127.0.0.1", 1, "u", "t", nullptr, 0, 0};
    ASSERT_EQ(api().qv_client_connect(client, &o), QV_OK);
    EXPECT_EQ(inside.result, QV_ERR_BUSY);
    api().qv_client_on_state(client, nullptr, nullptr);

    ASSERT_EQ(api().qv_client_set_transport(client, nullptr), QV_OK);
    EXPECT_EQ(api().qv_client_set_transport_wakeup(client, transport.descriptor()),
              QV_ERR_INVALID_ARG);
    api().qv_client_destroy(client);
    EXPECT_NE(::fcntl(transport.descriptor(), F_GETFD), -1);  // still the caller's
}

// An idle poll with a descriptor asks the transport once before its wait and once after it,
// where without one it asks again in steps while it waits.
TEST(TransportWakeupExport, AnIdlePollAsksTheTransportOnlyBeforeAndAfterItsWait) {
    ASSERT_TRUE(library()) << library().error();
    QueuedTransport transport;
    qv_client* client = connected_over(transport);
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(transport.sends, 1);  // CONNECT: the stream is open
    ASSERT_EQ(api().qv_client_set_transport_wakeup(client, transport.descriptor()), QV_OK);
    const int before = transport.reads;
    EXPECT_EQ(api().qv_poll(client, 10), 0);
    EXPECT_EQ(transport.reads - before, 2);
    api().qv_client_destroy(client);
}

// A report queued after the poll's first ask found nothing, before the poll sleeps (as the
// transport's own thread may), is taken by that poll, and so is one queued before it.
TEST(TransportWakeupExport, AReportQueuedBeforeOrAfterTheFirstAskIsTakenByThatPoll) {
    ASSERT_TRUE(library()) << library().error();
    for (const bool after : {false, true}) {
        SCOPED_TRACE(after ? "queued after the first ask" : "queued before the poll");
        QueuedTransport transport;
        qv_client* client = api().qv_client_create();
        ASSERT_NE(client, nullptr);
        const qv_transport record = transport.record();
        ASSERT_EQ(api().qv_client_set_transport(client, &record), QV_OK);
        ASSERT_EQ(api().qv_client_set_transport_wakeup(client, transport.descriptor()), QV_OK);
        const qv_connect_options o{"127.0.0.1", 1, "u", "t", nullptr, 0, 0};
        ASSERT_EQ(api().qv_client_connect(client, &o), QV_OK);
        if (after) {
            transport.after_first_empty = [&transport] { transport.queue(1); };
        } else {
            transport.queue(1);
        }
        EXPECT_EQ(api().qv_poll(client, 1000), 1);
        EXPECT_EQ(transport.sends, 1);  // the attempt completed, CONNECT went out
        api().qv_client_destroy(client);
    }
}

// A thread that runs late, here a first ask that outlasts the poll's whole 10 ms, still has the
// poll ask once more: the report queued meanwhile is taken by it, with or without a descriptor.
TEST(TransportWakeupExport, AReportQueuedWhileTheFirstAskOutlastsThePollIsTakenByIt) {
    ASSERT_TRUE(library()) << library().error();
    for (const bool wakeup : {false, true}) {
        SCOPED_TRACE(wakeup ? "with a descriptor" : "without one");
        QueuedTransport transport;
        qv_client* client = connected_over(transport);
        ASSERT_NE(client, nullptr);
        if (wakeup) {
            ASSERT_EQ(api().qv_client_set_transport_wakeup(client, transport.descriptor()), QV_OK);
        }
        transport.after_first_empty = [&transport] {
            std::this_thread::sleep_for(15ms);  // the lateness itself, not a wait for anything
            transport.queue(-2);
        };
        EXPECT_EQ(api().qv_poll(client, 10), 1);
        EXPECT_EQ(api().qv_client_state(client), QV_STATE_HANDSHAKING);
        api().qv_client_destroy(client);
    }
}

// Woken, the poll ends with such a report instead of at its 10 ms: without the descriptor it
// cannot end sooner, so one round of five doing so shows the wake-up (five, so that a loaded
// machine may delay the other four). The report, CONNECT's completion, costs next to nothing.
TEST(TransportWakeupExport, APollEndsWithAReportQueuedDuringItsWait) {
    ASSERT_TRUE(library()) << library().error();
    bool ended_early = false;
    for (int round = 0; round < 5 && !ended_early; ++round) {
        QueuedTransport transport;
        qv_client* client = connected_over(transport);
        ASSERT_NE(client, nullptr);
        ASSERT_EQ(transport.sends, 1);
        ASSERT_EQ(api().qv_client_set_transport_wakeup(client, transport.descriptor()), QV_OK);
        transport.after_first_empty = [&transport] { transport.queue(-2); };
        const auto start = Clock::now();
        EXPECT_EQ(api().qv_poll(client, 10), 1);
        ended_early = Clock::now() - start < 9ms;
        EXPECT_EQ(api().qv_client_state(client), QV_STATE_HANDSHAKING);  // still open
        api().qv_client_destroy(client);
    }
    EXPECT_TRUE(ended_early);
}

// Every export with a NULL handle returns at once with its "nothing" value.
TEST(TazuLibrary, NullHandleIsHarmless) {
    ASSERT_TRUE(library()) << library().error();
    const qv_connect_options o{"127.0.0.1", 1, "u", "t", nullptr, 0, 0};
    EXPECT_EQ(api().qv_client_connect(nullptr, &o), QV_ERR_INVALID_ARG);
    EXPECT_EQ(api().qv_client_set_transport(nullptr, nullptr), QV_ERR_INVALID_ARG);
    EXPECT_EQ(api().qv_poll(nullptr, 0), 0);
    EXPECT_EQ(api().qv_client_state(nullptr), 0);
    EXPECT_EQ(api().qv_client_last_reason(nullptr), 0);
    EXPECT_EQ(api().qv_client_send_text(nullptr, "c", 1, "x", 0), 0u);
    EXPECT_EQ(api().qv_client_subscribe(nullptr, "c", 1, nullptr), 0);
    api().qv_client_on_state(nullptr, record_state, nullptr);
    api().qv_client_close(nullptr);
    api().qv_client_destroy(nullptr);
}

TEST_P(ExportedClient, RefusesMissingArgumentsAndHasNoStateBeforeConnecting) {
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(api().qv_client_send_text(client, "c-1", 1, "x", 0), 0u);
    qv_connect_options o = options();
    o.token = nullptr;
    EXPECT_EQ(api().qv_client_connect(client, &o), QV_ERR_INVALID_ARG);
    o = options(nullptr);
    EXPECT_EQ(api().qv_client_connect(client, &o), QV_ERR_INVALID_ARG);
    qv_transport incomplete{nullptr, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(api().qv_client_set_transport(client, &incomplete), QV_ERR_INVALID_ARG);
    EXPECT_EQ(state(), 0);
    EXPECT_TRUE(seen.states.empty());
    EXPECT_EQ(server->connection_count(), 0u);
}

TEST_P(ExportedClient, HandshakeCarriesTheOptionsAndAgreesKeys) {
    ASSERT_EQ(connect(), QV_OK);
    EXPECT_GE(state(), QV_STATE_CONNECTING);
    ASSERT_TRUE(reach(QV_STATE_CONNECTED));
    EXPECT_EQ(seen.states, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(server->connection_count(), 1u);
    ASSERT_TRUE(server->handshaken(0));
    const auto sent = server->record(0).connect;
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->version, 5);
    EXPECT_EQ(sent->uid, "user-1");
    EXPECT_EQ(sent->token, "token-1");
    EXPECT_EQ(sent->device_id, "device-1");
    EXPECT_EQ(sent->device_kind, 2);  // 0 stands for 2
    EXPECT_EQ(sent->connect_value, 42u);
    EXPECT_EQ(api().qv_client_last_reason(client), 0);

    if (GetParam() == Carriage::named_tcp) {
        // The library's one lookup went through this program's ares_getaddrinfo.
        EXPECT_EQ(lookups_started.load() - lookups_before, 1);
    } else {
        EXPECT_EQ(transport->connects(), 1);
        EXPECT_GE(transport->closes(), 1);  // before the attempt
        // Idle, a caller transport keeps the wait of a poll to 10 ms.
        const auto before = Clock::now();
        api().qv_poll(client, 1000);
        EXPECT_LT(Clock::now() - before, 500ms);
    }
}

TEST_P(ExportedClient, SendsReachTheServiceAndAreAcknowledged) {
    connect_and_reach_connected();
    // Refused before the session: nothing goes out and no client_seq is used.
    EXPECT_EQ(api().qv_client_send_content_with_id(client, "c-1", 1, "{}", 0, ""), 0u);
    EXPECT_EQ(api().qv_client_send_content_with_id(client, "c-1", 1, "{}", 0,
                                                   "0123456789ABCDEF0123456789ABCDEF"),
              0u);
    EXPECT_EQ(api().qv_client_send_content_with_id(client, "c-1", 1, "{}", 0, nullptr), 0u);
    EXPECT_EQ(api().qv_client_send_cmd(client, "c-1", 1, nullptr, "{}"), 0u);
    EXPECT_EQ(api().qv_client_send_text(client, nullptr, 1, "x", 0), 0u);

    const std::string content = R"({"type":1,"content":"plain"})";
    EXPECT_EQ(api().qv_client_send_content(client, "c-1", 1, content.c_str(), 0), 1u);
    EXPECT_EQ(api().qv_client_send_content_with_id(client, "g-2", 2, "{\"type\":2}", 1, kMsgNo),
              2u);
    EXPECT_EQ(api().qv_client_send_text(client, "c-1", 1, "你好", 0), 3u);
    EXPECT_EQ(api().qv_client_send_cmd(client, "c-1", 1, "typing", nullptr), 4u);
    EXPECT_EQ(api().qv_client_send_game(client, "g-2", 2, "move", nullptr, 1), 5u);
    EXPECT_EQ(api().qv_client_subscribe(client, "g-3", 2, R"({"a":1})"), 1);
    EXPECT_EQ(api().qv_client_unsubscribe(client, "g-3", 2), 1);

    ASSERT_TRUE(poll_until([&] { return seen.acks.size() == 5 && seen.subs.size() == 2; }));
    EXPECT_EQ(
        seen.acks,
        (std::vector<Ack>{
            {1, 1000, 1, 1}, {2, 1001, 2, 1}, {3, 1002, 3, 1}, {4, 1003, 4, 1}, {5, 1004, 5, 1}}));
    EXPECT_EQ(seen.subs, (std::vector<Sub>{{"g-3", 2, 1, 1}, {"g-3", 2, 0, 1}}));

    const testing::PeerRecord record = server->record(0);
    ASSERT_EQ(record.sends.size(), 5u);
    struct Expected {
        std::string channel_id;
        std::uint8_t channel_type;
        std::string content;
        bool bit7;
    };
    const std::vector<Expected> expected = {
        {"c-1", 1, content, false},
        {"g-2", 2, "{\"type\":2}", true},
        {"c-1", 1, R"({"content":"你好","type":1})", false},
        {"c-1", 1, R"({"cmd":"typing","type":99})", false},
        {"g-2", 2, R"({"action":"move","type":101})", true},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const testing::ReceivedContent& got = record.sends[i];
        EXPECT_TRUE(got.decrypted && got.sign_ok) << i;
        EXPECT_EQ(got.content, expected[i].content) << i;
        EXPECT_EQ(got.packet.channel_id, expected[i].channel_id) << i;
        EXPECT_EQ(got.packet.channel_type, expected[i].channel_type) << i;
        EXPECT_EQ((got.packet.setting & proto::kSettingBit7) != 0, expected[i].bit7) << i;
        EXPECT_EQ(got.packet.client_seq, i + 1);
    }
    EXPECT_EQ(record.sends[1].packet.client_msg_no, kMsgNo);
    EXPECT_EQ(record.sends[0].packet.client_msg_no.size(), 32u);  // made by the library
    EXPECT_NE(record.sends[0].packet.client_msg_no, record.sends[2].packet.client_msg_no);
    ASSERT_EQ(record.subs.size(), 2u);
    EXPECT_EQ(record.subs[0].action, proto::SubAction::subscribe);
    EXPECT_EQ(record.subs[0].param, R"({"a":1})");
    EXPECT_EQ(record.subs[1].action, proto::SubAction::unsubscribe);
}

TEST_P(ExportedClient, ReceivesMessagesCommandsGamesEventsAndStreams) {
    connect_and_reach_connected();
    const std::string text = R"({"type":1,"content":"hey"})";
    server->push_message(0, {.from_uid = "u-9",
                             .channel_id = "c-5",
                             .message_id = 42,
                             .message_seq = 7,
                             .timestamp = 4'000'000'000u,  // beyond 2038 in 32 unsigned bits
                             .client_msg_no = kMsgNo,
                             .setting = proto::kSettingBit7,
                             .payload = text});
    server->push_message(0, {.message_id = 43,
                             .message_seq = 8,
                             .payload = R"({"cmd":"typing","param":{"a":1},"type":99})"});
    server->push_message(0, {.channel_id = "g-1",
                             .channel_type = 2,
                             .message_id = 44,
                             .message_seq = 9,
                             .payload = R"({"action":"move","data":[1,2],"type":101})"});
    server->push_event(0, {.id = "e-1", .type = "notice", .number = 5, .data = "{}"});
    server->push_stream(0,
                        {.message_id = 50,
                         .message_seq = 10,
                         .client_msg_no = std::string(32, 'a'),
                         .payload = "{}"},
                        {"Hel", "lo"});

    ASSERT_TRUE(poll_until([&] { return seen.streams.size() == 3 && seen.events.size() == 4; }));
    ASSERT_EQ(seen.messages.size(), 2u);
    EXPECT_EQ(seen.messages[0],
              (Message{"u-9", "c-5", 1, 42, 7, text, 1, kMsgNo, 4'000'000'000u, 0}));
    EXPECT_EQ(seen.messages[1].message_id, 50u);
    EXPECT_EQ(seen.messages[1].stream, 1);
    EXPECT_EQ(seen.commands, (std::vector<std::string>{R"(typing|{"a":1}||c-1)"}));
    EXPECT_EQ(seen.games, (std::vector<std::string>{"move|[1,2]|1|g-1"}));
    EXPECT_EQ(seen.events[0], "e-1|notice|5|{}");
    EXPECT_EQ(seen.events[3], std::string(32, 'a') + "|___TextMessageEnd|0|");
    EXPECT_EQ(seen.streams, (std::vector<Stream>{{50, "Hel", QV_TEXT_STREAM_PROGRESS},
                                                 {50, "Hello", QV_TEXT_STREAM_PROGRESS},
                                                 {50, "Hello", QV_TEXT_STREAM_END}}));

    ASSERT_TRUE(acked_by_server(0, 4));
    const auto acks = server->record(0).acks;
    ASSERT_EQ(acks.size(), 4u);  // every message, none of the events
    for (std::size_t i = 0; i < acks.size(); ++i) {
        const std::uint64_t ids[] = {42, 43, 44, 50};
        const std::uint32_t seqs[] = {7, 8, 9, 10};
        EXPECT_EQ(acks[i].message_id, ids[i]);
        EXPECT_EQ(acks[i].message_seq, seqs[i]);
    }
}

TEST_P(ExportedClient, ReconnectsAfterADropAndStopsOnAFinalDisconnect) {
    connect_and_reach_connected();
    // A stream whose end never comes before the drop.
    server->push_message(
        0, {.message_id = 70, .message_seq = 3, .setting = proto::kSettingStream, .payload = "{}"});
    server->push_event(0, {.id = "00112233445566778899aabbccddeeff",
                           .type = "___TextMessageContent",
                           .data = "part"});
    ASSERT_TRUE(poll_until([&] { return !seen.streams.empty(); }));

    server->drop(0);
    ASSERT_TRUE(reach(QV_STATE_RECONNECTING));
    EXPECT_EQ(api().qv_client_last_reason(client), 0);
    EXPECT_EQ(seen.streams.back(), (Stream{70, "part", QV_TEXT_STREAM_DROPPED}));
    EXPECT_EQ(api().qv_client_send_text(client, "c-1", 1, "lost", 0), 0u);

    ASSERT_TRUE(reach(QV_STATE_CONNECTED));  // after the back-off of about a second
    EXPECT_EQ(server->connection_count(), 2u);
    EXPECT_TRUE(server->handshaken(1));
    EXPECT_EQ(api().qv_client_send_text(client, "c-1", 1, "again", 0), 1u);
    ASSERT_TRUE(poll_until([&] { return !seen.acks.empty(); }));
    EXPECT_EQ(server->sends_received(1), 1u);
    if (GetParam() != Carriage::named_tcp) {
        EXPECT_EQ(transport->connects(), 2);
    }

    server->send_disconnect(1, ReasonCode::SignedInElsewhere);
    ASSERT_TRUE(reach(QV_STATE_CLOSED));
    EXPECT_EQ(api().qv_client_last_reason(client), 12);
    poll_for(1500ms);  // longer than the first back-off
    EXPECT_EQ(server->connection_count(), 2u);
    EXPECT_EQ(seen.states, (std::vector<std::int32_t>{1, 2, 3, 4, 1, 2, 3, 5}));
    EXPECT_EQ(api().qv_client_send_text(client, "c-1", 1, "closed", 0), 0u);
}

// From inside a callback: connect and set_transport are refused, poll, close and destroy do
// nothing, sends work.
TEST_P(ExportedClient, CallsFromInsideCallbacksFollowTheBusyRules) {
    struct Inside {
        qv_err connect = -1, set_transport = -1;
        std::int32_t poll = -1, state_after = -1, poll_in_message = -1;
        std::uint32_t send = 0;
    } inside;
    const qv_connect_options o = options();
    seen.state_hook = [&](std::int32_t s) {
        if (s != QV_STATE_CONNECTED || inside.connect != -1) {
            return;
        }
        inside.connect = api().qv_client_connect(client, &o);
        inside.set_transport = api().qv_client_set_transport(client, nullptr);
        inside.poll = api().qv_poll(client, 0);
        api().qv_client_close(client);
        api().qv_client_destroy(client);
        inside.state_after = api().qv_client_state(client);
        inside.send = api().qv_client_send_text(client, "c-1", 1, "from the callback", 0);
    };
    seen.message_hook = [&] { inside.poll_in_message = api().qv_poll(client, 0); };

    connect_and_reach_connected();
    EXPECT_EQ(inside.connect, QV_ERR_BUSY);
    EXPECT_EQ(inside.set_transport, QV_ERR_BUSY);
    EXPECT_EQ(inside.poll, 0);
    EXPECT_EQ(inside.state_after, QV_STATE_CONNECTED);
    EXPECT_EQ(inside.send, 1u);
    ASSERT_TRUE(poll_until([&] { return !seen.acks.empty(); }));
    EXPECT_EQ(seen.acks[0].client_seq, 1u);
    EXPECT_EQ(server->record(0).sends.at(0).content, R"({"content":"from the callback","type":1})");

    server->push_message(0, {.message_id = 80, .payload = "{}"});
    ASSERT_TRUE(poll_until([&] { return !seen.messages.empty(); }));
    EXPECT_EQ(inside.poll_in_message, 0);
    EXPECT_EQ(seen.states, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(server->connection_count(), 1u);

    // Outside a callback, destroy frees the handle without reporting anything.
    api().qv_client_destroy(client);
    client = nullptr;
    EXPECT_EQ(seen.states, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_TRUE(server_sees_closed(0));
}

// One slot serves both registrations; the later one decides whether messages the service did not
// persist are passed on.
TEST_P(ExportedClient, PersistentOnlyRegistrationFiltersUnpersistedMessages) {
    connect_and_reach_connected();
    enum Registration { all, persistent_only };
    struct Case {
        const char* name;
        std::vector<Registration> order;
        std::vector<std::uint64_t> received_by_last;  // message ids
    };
    const std::vector<Case> cases = {
        {"all messages", {all}, {1, 2}},
        {"then persistent only", {all, persistent_only}, {2}},
        {"then all again", {persistent_only, all}, {1, 2}},
    };
    std::uint64_t base = 100;
    std::size_t acks = 0;
    for (const Case& c : cases) {
        std::vector<Recorder> recorders(c.order.size());
        for (std::size_t i = 0; i < c.order.size(); ++i) {
            const auto registration = c.order[i] == all ? api().qv_client_on_message
                                                        : api().qv_client_on_persistent_message;
            registration(client, record_message, &recorders[i]);
        }
        server->push_message(0, {.message_id = base + 1, .not_persisted = true, .payload = "{}"});
        server->push_message(0, {.message_id = base + 2, .payload = "{}"});
        acks += 2;
        ASSERT_TRUE(acked_by_server(0, acks)) << c.name;
        for (std::size_t i = 0; i + 1 < recorders.size(); ++i) {
            EXPECT_TRUE(recorders[i].messages.empty()) << c.name;
        }
        std::vector<std::uint64_t> ids;
        for (const Message& m : recorders.back().messages) {
            ids.push_back(m.message_id - base);
        }
        EXPECT_EQ(ids, c.received_by_last) << c.name;
        base += 100;
    }
    api().qv_client_on_message(client, nullptr, nullptr);
}

// Destroying a connected client with blocks still going out and messages coming in closes the
// stream and leaves nothing behind (the sanitizer build checks the "nothing").
TEST_P(ExportedClient, DestroyWithIoOutstandingClosesTheStream) {
    connect_and_reach_connected();
    const std::string payload(16000, 'p');
    for (std::uint32_t i = 1; i <= 200; ++i) {
        ASSERT_EQ(api().qv_client_send_content(client, "c-1", 1, payload.c_str(), 0), i);
    }
    for (std::uint64_t id = 1; id <= 50; ++id) {
        server->push_message(0, {.message_id = id, .payload = payload});
    }
    const int closes_before = transport ? transport->closes() : 0;
    const std::size_t states_before = seen.states.size();
    api().qv_client_destroy(client);
    client = nullptr;
    EXPECT_EQ(seen.states.size(), states_before);
    if (transport) {
        EXPECT_EQ(transport->closes(), closes_before + 1);
    }
    EXPECT_TRUE(server_sees_closed(0));
}

class CallerTransport : public ClientTest {
  protected:
    void SetUp() override { start(Carriage::caller_transport); }
};

// Installing the library's own connection again ends the carried session without a report; the
// next connect then goes over TCP to the host name.
TEST_F(CallerTransport, ReplacingTheTransportEndsTheSessionQuietly) {
    connect_and_reach_connected();
    const int closes = transport->closes();
    ASSERT_EQ(api().qv_client_set_transport(client, nullptr), QV_OK);
    EXPECT_EQ(transport->closes(), closes + 1);
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(api().qv_client_send_text(client, "c-1", 1, "x", 0), 0u);
    EXPECT_EQ(seen.states, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_TRUE(server_sees_closed(0));

    connect_and_reach_connected();
    EXPECT_EQ(server->connection_count(), 2u);
    EXPECT_EQ(transport->connects(), 1);
    EXPECT_EQ(lookups_started.load() - lookups_before, 1);
}

// While a SENDACK is awaited, a poll asks the transport again at once after the stream moved,
// before it sleeps on the descriptor. Here the transport holds its reports and the descriptor
// never becomes readable, so a poll that slept first asks twice, before and after its wait; one
// that asks again at once asks more often. One round of fifty shows it: a thread held up past the
// half millisecond after its send has no time left to ask in.
TEST_F(CallerTransport, APollAsksAgainAtOnceWhileAnAcknowledgementIsAwaited) {
    connect_and_reach_connected();
    const net::UniqueFd silent{::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)};
    ASSERT_EQ(api().qv_client_set_transport_wakeup(client, silent.get()), QV_OK);
    transport->hold_reports(true);
    int most_asks = 0;
    for (std::size_t round = 1; round <= 50 && most_asks <= 2; ++round) {
        ASSERT_NE(api().qv_client_send_text(client, "c-1", 1, "x", 0), 0u);
        const int before = transport->reads_asked();
        api().qv_poll(client, 10);
        most_asks = std::max(most_asks, transport->reads_asked() - before);
    }
    EXPECT_GT(most_asks, 2);
}

INSTANTIATE_TEST_SUITE_P(Carriages, ExportedClient,
                         ::testing::Values(Carriage::named_tcp, Carriage::caller_transport,
                                           Carriage::woken_transport),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Carriage::named_tcp:
                                     return "NamedTcp";
                                 case Carriage::caller_transport:
                                     return "CallerTransport";
                                 case Carriage::woken_transport:
                                     return "WokenTransport";
                             }
                             return "";
                         });

// The premise of the name tests: c-ares gives the hosts file's addresses in the file's order,
// so the refused 127.0.0.9 is tried before 127.0.0.1.
TEST_F(NamedHost, CaresReturnsTheHostsFileAddressesInOrder) {
    const int before = lookups_started.load();
    auto lookup = net::HostLookup::start(kHost);
    ASSERT_TRUE(lookup);
    const auto end = Clock::now() + 5s;
    while (!lookup->done() && Clock::now() < end) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(lookup->done());
    EXPECT_EQ(lookup->take_addresses(), (std::vector<std::string>{"127.0.0.9", "127.0.0.1"}));
    EXPECT_EQ(lookups_started.load(), before + 1);
}

TEST_F(NamedHost, ANameWithOnlyARefusedAddressFailsTheAttempt) {
    ASSERT_EQ(connect("refused.mirvok.test"), QV_OK);
    ASSERT_TRUE(reach(QV_STATE_RECONNECTING));
    EXPECT_EQ(seen.states, (std::vector<std::int32_t>{1, 4}));
    EXPECT_EQ(api().qv_client_last_reason(client), 0);
    EXPECT_EQ(server->connection_count(), 0u);
}

// A name missing from the hosts file goes to the (silent) name server; destroying the
// client then must not wait for an answer.
TEST_F(NamedHost, DestroyDuringALookupReturnsPromptly) {
    const int ended_before = lookups_ended.load();
    ASSERT_EQ(connect("nowhere.mirvok.test"), QV_OK);
    // The lookup's thread starts the query on its own time.
    const auto until_asked = Clock::now() + 5s;
    while (lookups_started.load() == lookups_before && Clock::now() < until_asked) {
        std::this_thread::sleep_for(100us);
    }
    ASSERT_EQ(lookups_started.load() - lookups_before, 1);
    ASSERT_EQ(lookups_ended.load(), ended_before) << "the silent name server answered";
    EXPECT_EQ(state(), QV_STATE_CONNECTING);

    const auto before = Clock::now();
    api().qv_client_destroy(client);
    client = nullptr;
    EXPECT_LT(Clock::now() - before, 1s);
    // The lookup was ended by the destruction, not answered, and nothing was reported.
    EXPECT_EQ(lookups_ended.load(), ended_before + 1);
    EXPECT_EQ(last_lookup_status.load(), ARES_EDESTRUCTION);
    EXPECT_EQ(seen.states, (std::vector<std::int32_t>{1}));
}

}  // namespace
}  // namespace qv

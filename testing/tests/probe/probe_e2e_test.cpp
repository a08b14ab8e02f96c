// mirvok-core-probe from outside: the program started as a child process on a data folder of the
// test's own, against the scripted REST service over HTTPS (the test CA handed over with
// --ca-file, the signed line catalogue named by --settings) and the scripted real-time server on
// loopback TCP. The test reads only the probe's output lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mirvok-core/http/execute.hpp"
#include "mirvok/json_text.hpp"
#include "testing/dev_settings.hpp"
#include "testing/fake_realtime_server.hpp"
#include "testing/fake_rest_service.hpp"
#include "testing/probe_process.hpp"
#include "testing/signed_catalog.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_ca.hpp"
#include "testing/wait_until.hpp"

namespace mirvok::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The password and the token are distinctive strings because expect_no_secret searches the probe's
// whole output for them.
constexpr const char* kPassword = "secret-pw-771";
constexpr const char* kToken = "pcs_tok-5521";
// Used twice, and both must agree: the fixture scripts the catalogue under this path, and
// write_settings puts the same path into the probe's settings.
constexpr const char* kCatalogPath = "/chat-config/chat-lines.json";

RestReply ok(std::string body) {
    RestReply reply;
    reply.body = std::move(body);
    return reply;
}

// The form in which the probe names a conversation, in requests as well as events. The scripted
// sync's "channel_id":"p9" with "channel_type":1 comes out as this id with kind 1.
JsonValue conversation(const std::string& id) {
    return JsonValue{{"id", id}, {"kind", 1}};
}

bool is_exit(const JsonValue& line) {
    return line.contains("exit");
}

// Sets up the signed-in world before a probe starts: both servers running, the replies to sign-in,
// sync and sign-out scripted, and the settings written. Tests start the probe themselves, as often
// as they need, on the same folders.
class ProbeEndToEnd : public ::testing::Test {
  protected:
    ProbeEndToEnd() : service_({.tls = localhost_identity()}) {
        // The real-time server has to run before the replies are scripted, because the users/u1/im
        // reply carries the port it was given.
        auto started = qv::testing::FakeRealtimeServer::start();
        EXPECT_TRUE(started) << started.error().message();
        realtime_ = std::move(started.value());
        service_.script(RestOrigin::Api, "GET", kCatalogPath,
                        ok(signed_catalog({}, {{"测试线路", line()}})));
        answer("POST", "user/login",
               R"({"data":{"uid":"u1","token":")" + std::string(kToken) + R"(","name":"安"}})");
        // This name differs from the one in the login reply, "安安" against "安", so sign_in's check
        // shows that LoggedIn carries the login reply's name.
        answer("GET", "users/u1", R"({"name":"安安","short_no":"7"})");
        answer("GET", "users/u1/im",
               R"({"tcp_addr":"127.0.0.1:)" + std::to_string(realtime_->port()) + R"("})");
        // One conversation with a single unread message, numbered 801 and sequence 1. Later
        // replies and pushed messages continue from sequence 2.
        answer("POST", "conversation/sync", R"({"conversations":[{"channel_id":"p9",
            "channel_type":1,"timestamp":5,"last_msg_seq":1,"unread":1,"recents":[
            {"message_id":"801","message_seq":1,"from_uid":"p9","timestamp":100,
             "payload":{"type":1,"content":"早上好"}}]}],
            "users":[],"groups":[],"history_clear_boundaries":[],"cmd_version":1})");
        answer("POST", "conversation/syncack", "{}");
        answer("POST", "user/pc/session/logout", "{}");
        write_settings();
        fs::create_directories(dir_.path() / "share");
        fs::create_directories(dir_.path() / "home");
    }

    // Static, since it runs in the constructor's initializer list to build service_, before the
    // rest of the fixture exists.
    static TlsIdentity localhost_identity() {
        const auto& leaf = ca().leaf(TestLeaf::Localhost);
        return TlsIdentity{leaf.certificate_pem, leaf.key_pem};
    }
    static const TestCa& ca() {
        // The authority is made once per test process and shared by the tests. Its reference
        // return leaves nothing to hand back on failure, so the process is aborted.
        static const auto made = TestCa::create();
        if (!made) {
            ADD_FAILURE() << made.error();
            std::abort();
        }
        return **made;
    }
    // The host is written as localhost to match the certificate made for that name, and /v1 is the
    // prefix that answer() puts before the paths it scripts.
    std::string line() const { return service_.url(RestOrigin::Api, "localhost") + "/v1"; }
    void answer(const std::string& method, const std::string& path, std::string body) {
        service_.script(RestOrigin::Api, method, "/v1/" + path, ok(std::move(body)));
    }
    // The development settings with the catalogue address on the scripted service.
    void write_settings() const {
        auto settings = parse_json_str(file_bytes(dev_settings_file()));
        ASSERT_TRUE(settings);
        (*settings)["catalog_url"] = service_.url(RestOrigin::Api, "localhost") + kCatalogPath;
        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk before a probe reads it.
        std::ofstream(settings_file()) << settings->dump();
    }
    fs::path settings_file() const { return dir_.path() / "settings.json"; }
    fs::path data_dir() const { return dir_.path() / "data"; }

    std::unique_ptr<ProbeProcess> start_probe(bool with_ca = true) {
        // HOME and XDG_DATA_HOME point into the test's folder, so whatever the probe writes
        // outside its data folder lands where the first test can list it.
        std::map<std::string, std::string> env = {
            {"HOME", (dir_.path() / "home").string()},
            {"XDG_DATA_HOME", (dir_.path() / "share").string()},
            {"PATH", "/usr/bin:/bin"}};
        // A sanitizer build of the probe reports as the test's own run is told to.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) {
                env[name] = value;
            }
        }
        // The data folder is the same at every start, which lets a second probe find the first
        // one's session and outbox.
        std::vector<std::string> args = {"--data-dir", data_dir().string(), "--settings",
                                         settings_file().string()};
        if (with_ca) {
            args.insert(args.end(), {"--ca-file", ca().bundle().string()});
        }
        return std::make_unique<ProbeProcess>(args, env, dir_.path() / "stderr.txt");
    }
    // The arguments are the line, the account and the password, in that order. An ASSERT in here
    // ends this helper but not the test that called it.
    void sign_in(ProbeProcess& probe) {
        probe.send_request("LoginWithPassword", JsonValue::array({line(), "ann", kPassword}));
        const auto logged_in = probe.next_event("LoggedIn");
        ASSERT_TRUE(logged_in) << probe.raw();
        EXPECT_EQ((*logged_in)["fields"], JsonValue::array({"u1", "安"}));
    }
    // State 3 is what these tests take as online. find looks at the whole output, so a connection
    // that came up before an earlier event was read still counts.
    static void wait_online(ProbeProcess& probe) {
        ASSERT_TRUE(probe.find([](const JsonValue& line) {
            return line.value("event", "") == "ConnectionState" && line["fields"][0] == 3;
        })) << probe.raw();
    }
    // Shutdown by the given way: {"exit": 0} as the last line and exit code 0.
    static void expect_clean_exit(ProbeProcess& probe) {
        const auto exit = probe.next(is_exit);
        ASSERT_TRUE(exit) << probe.raw();
        EXPECT_EQ(*exit, JsonValue({{"exit", 0}}));
        // Reading on to the end brings in anything printed after the exit line, so the check of
        // the last line can catch it.
        probe.read_to_end();
        EXPECT_TRUE(is_exit(probe.lines().back()));
        EXPECT_EQ(probe.wait_exit(), 0);
    }
    void expect_no_secret(const ProbeProcess& probe) const {
        EXPECT_EQ(probe.raw().find(kPassword), std::string::npos) << probe.raw();
        EXPECT_EQ(probe.raw().find(kToken), std::string::npos) << probe.raw();
    }
    // A MessageSent of outbox entry `id`.
    static std::function<bool(const JsonValue&)> is_sent(int id) {
        // The id is captured by value because the predicate is used after this function has
        // returned.
        return [id](const JsonValue& line) {
            return line.value("event", "") == "MessageSent" && line["fields"][1] == id;
        };
    }
    // The next MessageSent of outbox entry `id`.
    static std::optional<JsonValue> sent_of(ProbeProcess& probe, int id) {
        // Moves forward through the output, so a failure and a later success of the same entry are
        // found one after the other.
        return probe.next(is_sent(id));
    }
    // The texts the real-time connection `index` was sent, in order.
    std::vector<std::string> texts_sent(std::size_t index) const {
        std::vector<std::string> texts;
        for (const auto& send : realtime_->record(index).sends) {
            const auto payload = parse_json_str(send.content);
            // Content that is not JSON is listed as it came, so it shows up in a failed comparison
            // instead of vanishing from the list.
            texts.push_back(payload ? payload->value("content", "") : send.content);
        }
        return texts;
    }
    void wait_sent(std::size_t connection, std::size_t count) const {
        // Waits until at least `count` sends have arrived; the exact comparison afterwards also
        // fails on a surplus one.
        testing::wait_until([&] { return realtime_->sends_received(connection) >= count; }, 10s);
        ASSERT_EQ(realtime_->sends_received(connection), count);
    }
    std::string stderr_text() const { return file_bytes(dir_.path() / "stderr.txt"); }
    std::string token_of(std::size_t connection) const {
        const auto record = realtime_->record(connection);
        // A connection that never sent its CONNECT gives an empty string, which no expected token
        // equals.
        return record.connect ? record.connect->token : "";
    }

    // Declared first and so destroyed last: the folder outlives both servers, and the probes,
    // being locals of the tests, are gone before it.
    TempDir dir_;
    FakeRestService service_;
    std::unique_ptr<qv::testing::FakeRealtimeServer> realtime_;
};

TEST_F(ProbeEndToEnd, SignsInSendsReceivesAndARestartRestoresTheSession) {
    {
        auto probe = start_probe();
        ASSERT_TRUE(probe->next_event("SignInRequired")) << probe->raw() << stderr_text();
        // Bad lines answer one error each with their number, and the probe goes on.
        probe->send("not json");
        probe->send(R"({"request": "NoSuchRequest", "args": []})");
        probe->send(R"({"request": "SendText", "args": ["p9"]})");
        // The three lines fail in different ways: no JSON at all, an unknown request name, and a
        // SendText without its text. Their numbers count input lines from 1.
        for (int number : {1, 2, 3}) {
            const auto error = probe->next([](const JsonValue& l) { return l.contains("error"); });
            ASSERT_TRUE(error) << probe->raw();
            EXPECT_EQ((*error)["line"], number);
        }
        sign_in(*probe);
        // Searches the whole output, so it does not matter whether the list was printed before or
        // after LoggedIn.
        const auto list = probe->find(
            [](const JsonValue& l) { return l.value("event", "") == "ConversationListSnapshot"; });
        ASSERT_TRUE(list) << probe->raw();
        ASSERT_EQ((*list)["fields"][0].size(), 1u) << list->dump();
        EXPECT_EQ((*list)["fields"][0][0]["key"], conversation("p9"));
        EXPECT_EQ((*list)["fields"][0][0]["preview"], "早上好");
        wait_online(*probe);
        // Connection 0 is this run's; its token must be the one the login reply handed out.
        EXPECT_EQ(token_of(0), kToken);

        probe->send_request("SendText", JsonValue::array({conversation("p9"), "你好，世界"}));
        const auto queued = probe->next_event("MessageQueued");
        ASSERT_TRUE(queued) << probe->raw();
        EXPECT_EQ((*queued)["fields"][0]["text"], "你好，世界");
        // The outbox id links the two events: MessageSent must name the entry that MessageQueued
        // announced.
        const auto outbox_id = (*queued)["fields"][0]["outbox_id"];
        const auto sent = probe->next_event("MessageSent");
        ASSERT_TRUE(sent) << probe->raw();
        EXPECT_EQ((*sent)["fields"][1], outbox_id);
        EXPECT_EQ((*sent)["fields"][3], true);
        ASSERT_EQ(realtime_->record(0).sends.size(), 1u);
        EXPECT_NE(realtime_->record(0).sends[0].content.find("你好，世界"), std::string::npos);

        // Sent by the peer on the open connection, with sequence 2 after the synced message's 1.
        // It must come out as a MessageReceived in the same conversation.
        realtime_->push_message(0, {.from_uid = "p9",
                                    .channel_id = "p9",
                                    .message_id = 902,
                                    .message_seq = 2,
                                    .payload = R"({"type":1,"content":"收到了"})"});
        const auto received = probe->next_event("MessageReceived");
        ASSERT_TRUE(received) << probe->raw();
        EXPECT_EQ((*received)["fields"][0]["text"], "收到了");
        EXPECT_EQ((*received)["fields"][0]["conversation"], conversation("p9"));

        probe->send(R"({"request": "Shutdown"})");
        expect_clean_exit(*probe);
        expect_no_secret(*probe);
    }
    {
        // The same folder restores the session without a sign-in; then sign-out.
        auto probe = start_probe();
        const auto restored = probe->next_event("LoggedIn");
        ASSERT_TRUE(restored) << probe->raw() << stderr_text();
        EXPECT_EQ((*restored)["fields"][0], "u1");
        wait_online(*probe);
        // The restarted probe is the server's second connection. It presents the saved token, and
        // the single login request counted below, over both runs, shows that it did not sign in
        // again.
        EXPECT_EQ(token_of(1), kToken);
        EXPECT_EQ(service_.requests_to(RestOrigin::Api, "POST", "/v1/user/login").size(), 1u);
        probe->send_request("Logout", JsonValue::array());
        ASSERT_TRUE(probe->next_event("LoggedOut")) << probe->raw();
        probe->close_input();  // end of input shuts down as well
        expect_clean_exit(*probe);
        expect_no_secret(*probe);
    }
    {
        // Signed out, the next run asks for a sign-in; SIGTERM shuts down as well.
        auto probe = start_probe();
        ASSERT_TRUE(probe->next_event("SignInRequired")) << probe->raw();
        probe->signal(SIGTERM);
        expect_clean_exit(*probe);
    }
    // Nothing but the data-protection key folder is written outside the data folder.
    std::vector<std::string> outside;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path() / "home")) {
        outside.push_back(entry.path().string());
    }
    // gtest evaluates the streamed message only when the check fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(outside.empty()) << outside.front();
    for (const auto& entry : fs::directory_iterator(dir_.path() / "share")) {
        outside.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(outside.size(), 1u) << ::testing::PrintToString(outside);
    EXPECT_EQ(stderr_text().find(kPassword), std::string::npos);
}

// The line breaks under a SEND: the text is lost with it, or the service stored it and only the
// acknowledgement is lost. The sync after the reconnection tells which.
TEST_F(ProbeEndToEnd, ATextLostWithTheConnectionFailsAfterTheSyncOrIsConfirmedByIt) {
    struct Case {
        const char* name;
        bool stored;  // by the service, before the line broke
    };
    for (const Case& c : {Case{"lost", false}, Case{"acknowledgement lost", true}}) {
        SCOPED_TRACE(c.name);
        // Connection numbers run on through both cases. The first case uses 0 and 1, so the second
        // starts at 2.
        const auto first = realtime_->connection_count();
        // Only the first connection is told to hang up; the one the probe opens afterwards answers
        // normally.
        realtime_->script_connection(first, {.hang_up_on_send = true});
        // Clearing the data folder makes the second case start signed out and with an empty
        // outbox.
        fs::remove_all(data_dir());
        auto probe = start_probe();
        ASSERT_TRUE(probe->next_event("SignInRequired")) << probe->raw() << stderr_text();
        sign_in(*probe);
        wait_online(*probe);
        probe->send_request("SendText", JsonValue::array({conversation("p9"), "断线时的消息"}));
        const auto queued = probe->next_event("MessageQueued");
        ASSERT_TRUE(queued) << probe->raw();
        const int id = (*queued)["fields"][0]["outbox_id"];
        // The send must have reached the server before its record is read below; the stored case
        // takes its number from there.
        wait_sent(first, 1);
        if (c.stored) {
            // The probe makes up this number itself, so it has to be read from what the server
            // received. Returned in the sync reply, it lets the probe match stored message 950 to
            // its outbox entry.
            const std::string number = realtime_->record(first).sends.at(0).packet.client_msg_no;
            answer("POST", "conversation/sync", R"({"conversations":[{"channel_id":"p9",
                "channel_type":1,"timestamp":6,"last_msg_seq":2,"unread":0,"recents":[
                {"message_id":"950","message_seq":2,"from_uid":"u1","timestamp":200,
                 "client_msg_no":")" + number + R"(","payload":{"type":1,"content":"断线时的消息"}},
                {"message_id":"801","message_seq":1,"from_uid":"p9","timestamp":100,
                 "payload":{"type":1,"content":"早上好"}}]}],
                "users":[],"groups":[],"history_clear_boundaries":[],"cmd_version":2})");
        }
        // Uses next and not find, because the online state from before the break would satisfy a
        // search of the whole output.
        ASSERT_TRUE(probe->next([](const JsonValue& line) {
            return line.value("event", "") == "ConnectionState" && line["fields"][0] == 3;
        })) << "not back online: "
            << probe->raw();
        // Two connections per case, the broken one and its successor; a further attempt would fail
        // here.
        ASSERT_EQ(realtime_->connection_count(), first + 2);
        // What the window asks for once it is back online.
        probe->send_request("SyncConversations", JsonValue::array());
        // The sync that settles it may run before the line is back: look at the whole output.
        const auto settled = probe->find(is_sent(id));
        ASSERT_TRUE(settled) << probe->raw();
        if (c.stored) {
            // The fields are the message id, the outbox id, the sequence and whether it was sent.
            // 950 and 2 come from the sync reply, not from an acknowledgement.
            EXPECT_EQ((*settled)["fields"], JsonValue::array({950, id, 2, true}));
        } else {
            // The usual sync reply lists only message 801, so the text counts as not stored: id
            // and sequence stay 0 and the last field is false.
            EXPECT_EQ((*settled)["fields"], JsonValue::array({0, id, 0, false}));
            probe->send_request("RetryOutboxMessage", JsonValue::array({id, conversation("p9")}));
            ASSERT_TRUE(probe->next_event("OutboxRetrying")) << probe->raw();
            // OutboxRetrying has been read by now, so the next MessageSent for this id is the
            // retry's and not the failure reported before.
            const auto sent = sent_of(*probe, id);
            ASSERT_TRUE(sent) << probe->raw();
            EXPECT_EQ((*sent)["fields"][3], true);
        }
        probe->send_request("SendText", JsonValue::array({conversation("p9"), "下一条"}));
        const auto next = probe->next_event("MessageQueued");
        ASSERT_TRUE(next) << probe->raw();
        const auto next_sent = sent_of(*probe, (*next)["fields"][0]["outbox_id"]);
        ASSERT_TRUE(next_sent) << probe->raw();
        EXPECT_EQ((*next_sent)["fields"][3], true);
        EXPECT_EQ(texts_sent(first), std::vector<std::string>{"断线时的消息"});
        // Stored once, in the order it was written: again after the retry, or not at all.
        using Texts = std::vector<std::string>;
        EXPECT_EQ(texts_sent(first + 1),
                  c.stored ? Texts{"下一条"} : Texts({"断线时的消息", "下一条"}));
        std::size_t reports = 0;
        for (const JsonValue& line : probe->lines()) {
            reports += line.value("event", "") == "MessageSent" && line["fields"][1] == id;
        }
        // The stored text is reported once, as confirmed by the sync; the lost one twice, first as
        // failed and then as sent by the retry.
        EXPECT_EQ(reports, c.stored ? 1u : 2u);
        probe->send(R"({"request": "Shutdown"})");
        expect_clean_exit(*probe);
    }
}

TEST_F(ProbeEndToEnd, AMessageInFlightWhenTheProbeIsKilledIsSentOnceOrStillQueued) {
    qv::testing::PeerScript unanswered;
    // The server takes the text but never acknowledges it, so the message is still in flight when
    // the probe is killed.
    unanswered.ack_sends = false;
    realtime_->script_connection(0, unanswered);
    {
        auto probe = start_probe();
        ASSERT_TRUE(probe->next_event("SignInRequired")) << probe->raw() << stderr_text();
        sign_in(*probe);
        wait_online(*probe);
        probe->send_request("SendText", JsonValue::array({conversation("p9"), "断电前的消息"}));
        ASSERT_TRUE(probe->next_event("MessageQueued")) << probe->raw();
        const auto deadline = Clock::now() + 10s;
        // Polls every 10 ms for up to 10 s. Killing the probe before the text arrived would test a
        // message still waiting, not one in flight.
        while (realtime_->sends_received(0) == 0 && Clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_EQ(realtime_->sends_received(0), 1u);
        probe->kill_now();
    }
    // The restarted probe shows the message queued in the outbox, its delivery unknown.
    auto probe = start_probe();
    const auto stored = probe->next([](const JsonValue& line) {
        // Emptiness is tested before the first element is read, since an event with an empty list
        // has no element 0.
        return line.value("event", "") == "MessagesStored" && !line["fields"][0].empty() &&
               line["fields"][0][0]["text"] == "断电前的消息";
    });
    ASSERT_TRUE(stored) << probe->raw() << stderr_text();
    ASSERT_EQ((*stored)["fields"][0].size(), 1u);
    const JsonValue& queued = (*stored)["fields"][0][0];
    // The folder is new and this was its first text, so its outbox entry is number 1, the id used
    // in the rest of the test.
    EXPECT_EQ(queued["outbox_id"], 1);
    EXPECT_EQ(queued["conversation"], conversation("p9"));
    // Both flags are set: no acknowledgement came, yet the service may have stored the text, and
    // only a sync can settle which.
    EXPECT_EQ(queued["send_failed"], true);
    EXPECT_EQ(queued["send_uncertain"], true);
    wait_online(*probe);
    // The service's history lacks it: once synced, it shows failed and can be sent again.
    probe->send_request("SyncConversations", JsonValue::array());
    const auto failed = probe->find([](const JsonValue& line) {
        return line.value("event", "") == "MessageSent" && line["fields"][1] == 1;
    });
    ASSERT_TRUE(failed) << probe->raw();
    EXPECT_EQ((*failed)["fields"], JsonValue::array({0, 1, 0, false}));
    // Sent again only when asked, and then once.
    probe->send_request("RetryOutboxMessage", JsonValue::array({1, conversation("p9")}));
    ASSERT_TRUE(probe->next_event("OutboxRetrying")) << probe->raw();
    // Read after OutboxRetrying, so this is the report of the retry and not the failure found
    // above.
    const auto sent = probe->next_event("MessageSent");
    ASSERT_TRUE(sent) << probe->raw();
    EXPECT_EQ((*sent)["fields"][1], 1);
    EXPECT_EQ((*sent)["fields"][3], true);
    // Connection 1 belongs to the restarted probe. One send in all means that neither the restart
    // nor the sync sent the text again unasked.
    EXPECT_EQ(realtime_->sends_received(1), 1u);
    EXPECT_NE(realtime_->record(1).sends.at(0).content.find("断电前的消息"), std::string::npos);
    probe->close_input();
    expect_clean_exit(*probe);
}

// Without the test CA the scripted service's certificate is refused: the start-up gets no line
// catalogue and the sign-in reaches no service.
TEST_F(ProbeEndToEnd, WithoutTheTestAuthorityNothingIsTrustedOrSignedIn) {
    // The servers, settings and account are the same as in the other tests; leaving out --ca-file
    // is the one difference.
    auto probe = start_probe(/*with_ca=*/false);
    ASSERT_TRUE(probe->next_event("SignInRequired")) << probe->raw() << stderr_text();
    probe->send_request("LoginWithPassword", JsonValue::array({line(), "ann", kPassword}));
    const auto failed = probe->next_event("OperationFailed");
    ASSERT_TRUE(failed) << probe->raw();
    // The failure names both the reason, the core's certificate text, and the operation it belongs
    // to, "login".
    EXPECT_EQ((*failed)["fields"], JsonValue::array({core::kHttpCertificateText, "login"}));
    probe->send(R"({"request": "Shutdown"})");
    expect_clean_exit(*probe);
    // Checked after the exit, when the output is complete, so a late LoggedIn would be seen as
    // well.
    for (const auto& line : probe->lines()) {
        EXPECT_NE(line.value("event", ""), "LoggedIn") << line.dump();
    }
    // The probe ends the TLS handshake at the certificate, before any HTTP request is sent, so the
    // service has recorded neither the catalogue request nor the login, and the password never
    // left the probe.
    EXPECT_EQ(service_.requests_to(RestOrigin::Api, "GET", kCatalogPath).size(), 0u);
    EXPECT_EQ(service_.requests_to(RestOrigin::Api, "POST", "/v1/user/login").size(), 0u);
}

}  // namespace
}  // namespace mirvok::testing

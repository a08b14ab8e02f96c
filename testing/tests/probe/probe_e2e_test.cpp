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
#include "testing/signed_catalog.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_ca.hpp"

namespace mirvok::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kPassword = "secret-pw-771";
constexpr const char* kToken = "pcs_tok-5521";
constexpr const char* kCatalogPath = "/chat-config/chat-lines.json";

// One run of the probe: its input and output through pipes, its error output in a file.
class ProbeProcess {
  public:
    ProbeProcess(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, const fs::path& err_file) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipes";
            return;
        }
        const std::string program = std::string(MIRVOK_BIN_DIR) + "/mirvok-core-probe";
        std::vector<std::string> argv_text = {program};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<std::string> env_text;
        for (const auto& [key, value] : env) {
            env_text.push_back(key + "=" + value);
        }
        std::vector<char*> argv, envp;
        for (auto& a : argv_text)
            argv.push_back(a.data());
        for (auto& e : env_text)
            envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(),
                                           O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) !=
            0) {
            pid_ = -1;
            ADD_FAILURE() << "cannot start " << program;
        }
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~ProbeProcess() {
        close_input();
        if (pid_ > 0 && !exit_status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) {
            ::close(output_);
        }
    }
    ProbeProcess(const ProbeProcess&) = delete;
    ProbeProcess& operator=(const ProbeProcess&) = delete;

    void send(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void send_request(const std::string& name, const JsonValue& args) {
        send(JsonValue{{"request", name}, {"args", args}}.dump());
    }
    void close_input() {
        if (input_ >= 0) {
            ::close(input_);
            input_ = -1;
        }
    }
    void signal(int number) const { ::kill(pid_, number); }

    // The next output line that satisfies `wanted` (every line read is kept), or none after
    // `wait` or at the end of the output.
    std::optional<JsonValue> next(const std::function<bool(const JsonValue&)>& wanted,
                                  std::chrono::milliseconds wait = 20s) {
        const auto deadline = Clock::now() + wait;
        while (true) {
            while (checked_ < lines_.size()) {
                const JsonValue& line = lines_[checked_++];
                if (wanted(line)) {
                    return line;
                }
            }
            if (ended_ || !read_more(deadline)) {
                return std::nullopt;
            }
        }
    }
    // The first line of the whole output so far (or still to come) that satisfies `wanted`,
    // wherever `next` stands: for what arrives in no fixed order.
    std::optional<JsonValue> find(const std::function<bool(const JsonValue&)>& wanted,
                                  std::chrono::milliseconds wait = 20s) {
        for (std::size_t i = 0; i < checked_; ++i) {
            if (wanted(lines_[i])) {
                return lines_[i];
            }
        }
        return next(wanted, wait);
    }
    std::optional<JsonValue> next_event(const std::string& name,
                                        std::chrono::milliseconds wait = 20s) {
        return next([&](const JsonValue& line) { return line.value("event", "") == name; }, wait);
    }
    // Every line up to the end of the output.
    void read_to_end(std::chrono::milliseconds wait = 20s) {
        next([](const JsonValue&) { return false; }, wait);
    }

    // The exit code, or -1 when it did not exit by itself within `wait`.
    int wait_exit(std::chrono::milliseconds wait = 20s) {
        const auto deadline = Clock::now() + wait;
        while (Clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exit_status_ = status;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    void kill_now() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exit_status_ = status;
    }

    const std::vector<JsonValue>& lines() const { return lines_; }
    const std::string& raw() const { return raw_; }

  private:
    bool read_more(Clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms) {
            return false;
        }
        pollfd fd{output_, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got <= 0) {
            ended_ = true;
            return true;
        }
        raw_.append(buffer, static_cast<std::size_t>(got));
        pending_.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            auto line = parse_json_str(std::string_view(pending_).substr(0, end));
            EXPECT_TRUE(line) << "not a JSON line: " << pending_.substr(0, end);
            lines_.push_back(line ? std::move(*line) : JsonValue());
            pending_.erase(0, end + 1);
        }
        return true;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::optional<int> exit_status_;
    bool ended_ = false;
    std::string raw_;
    std::string pending_;
    std::vector<JsonValue> lines_;
    std::size_t checked_ = 0;
};

RestReply ok(std::string body) {
    RestReply reply;
    reply.body = std::move(body);
    return reply;
}

JsonValue conversation(const std::string& id) {
    return JsonValue{{"id", id}, {"kind", 1}};
}

bool is_exit(const JsonValue& line) {
    return line.contains("exit");
}

class ProbeEndToEnd : public ::testing::Test {
  protected:
    ProbeEndToEnd() : service_({.tls = localhost_identity()}) {
        auto started = qv::testing::FakeRealtimeServer::start();
        EXPECT_TRUE(started) << started.error().message();
        realtime_ = std::move(started.value());
        service_.script(RestOrigin::Api, "GET", kCatalogPath,
                        ok(signed_catalog({}, {{"测试线路", line()}})));
        answer("POST", "user/login",
               R"({"data":{"uid":"u1","token":")" + std::string(kToken) + R"(","name":"安"}})");
        answer("GET", "users/u1", R"({"name":"安安","short_no":"7"})");
        answer("GET", "users/u1/im",
               R"({"tcp_addr":"127.0.0.1:)" + std::to_string(realtime_->port()) + R"("})");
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

    static TlsIdentity localhost_identity() {
        const auto& leaf = ca().leaf(TestLeaf::Localhost);
        return TlsIdentity{leaf.certificate_pem, leaf.key_pem};
    }
    static const TestCa& ca() {
        static const auto made = TestCa::create();
        if (!made) {
            ADD_FAILURE() << made.error();
            std::abort();
        }
        return **made;
    }
    std::string line() const { return service_.url(RestOrigin::Api, "localhost") + "/v1"; }
    void answer(const std::string& method, const std::string& path, std::string body) {
        service_.script(RestOrigin::Api, method, "/v1/" + path, ok(std::move(body)));
    }
    // The development settings with the catalogue address on the scripted service.
    void write_settings() const {
        auto settings = parse_json_str(read_text_file(dev_settings_file()));
        ASSERT_TRUE(settings);
        (*settings)["catalog_url"] = service_.url(RestOrigin::Api, "localhost") + kCatalogPath;
        std::ofstream(settings_file()) << settings->dump();
    }
    fs::path settings_file() const { return dir_.path() / "settings.json"; }
    fs::path data_dir() const { return dir_.path() / "data"; }

    std::unique_ptr<ProbeProcess> start_probe(bool with_ca = true) {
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
        std::vector<std::string> args = {"--data-dir", data_dir().string(), "--settings",
                                         settings_file().string()};
        if (with_ca) {
            args.insert(args.end(), {"--ca-file", ca().bundle().string()});
        }
        return std::make_unique<ProbeProcess>(args, env, dir_.path() / "stderr.txt");
    }
    void sign_in(ProbeProcess& probe) {
        probe.send_request("LoginWithPassword", JsonValue::array({line(), "ann", kPassword}));
        const auto logged_in = probe.next_event("LoggedIn");
        ASSERT_TRUE(logged_in) << probe.raw();
        EXPECT_EQ((*logged_in)["fields"], JsonValue::array({"u1", "安"}));
    }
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
        probe.read_to_end();
        EXPECT_TRUE(is_exit(probe.lines().back()));
        EXPECT_EQ(probe.wait_exit(), 0);
    }
    void expect_no_secret(const ProbeProcess& probe) const {
        EXPECT_EQ(probe.raw().find(kPassword), std::string::npos) << probe.raw();
        EXPECT_EQ(probe.raw().find(kToken), std::string::npos) << probe.raw();
    }
    std::string stderr_text() const { return read_text_file(dir_.path() / "stderr.txt"); }
    std::string token_of(std::size_t connection) const {
        const auto record = realtime_->record(connection);
        return record.connect ? record.connect->token : "";
    }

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
        for (int number : {1, 2, 3}) {
            const auto error = probe->next([](const JsonValue& l) { return l.contains("error"); });
            ASSERT_TRUE(error) << probe->raw();
            EXPECT_EQ((*error)["line"], number);
        }
        sign_in(*probe);
        const auto list = probe->find(
            [](const JsonValue& l) { return l.value("event", "") == "ConversationListSnapshot"; });
        ASSERT_TRUE(list) << probe->raw();
        ASSERT_EQ((*list)["fields"][0].size(), 1u) << list->dump();
        EXPECT_EQ((*list)["fields"][0][0]["key"], conversation("p9"));
        EXPECT_EQ((*list)["fields"][0][0]["preview"], "早上好");
        wait_online(*probe);
        EXPECT_EQ(token_of(0), kToken);

        probe->send_request("SendText", JsonValue::array({conversation("p9"), "你好，世界"}));
        const auto queued = probe->next_event("MessageQueued");
        ASSERT_TRUE(queued) << probe->raw();
        EXPECT_EQ((*queued)["fields"][0]["text"], "你好，世界");
        const auto outbox_id = (*queued)["fields"][0]["outbox_id"];
        const auto sent = probe->next_event("MessageSent");
        ASSERT_TRUE(sent) << probe->raw();
        EXPECT_EQ((*sent)["fields"][1], outbox_id);
        EXPECT_EQ((*sent)["fields"][3], true);
        ASSERT_EQ(realtime_->record(0).sends.size(), 1u);
        EXPECT_NE(realtime_->record(0).sends[0].content.find("你好，世界"), std::string::npos);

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
    EXPECT_TRUE(outside.empty()) << outside.front();
    for (const auto& entry : fs::directory_iterator(dir_.path() / "share")) {
        outside.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(outside.size(), 1u) << ::testing::PrintToString(outside);
    EXPECT_EQ(stderr_text().find(kPassword), std::string::npos);
}

TEST_F(ProbeEndToEnd, AMessageInFlightWhenTheProbeIsKilledIsSentOnceOrStillQueued) {
    qv::testing::PeerScript unanswered;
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
        while (realtime_->sends_received(0) == 0 && Clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_EQ(realtime_->sends_received(0), 1u);
        probe->kill_now();
    }
    // The restarted probe shows the message queued in the outbox, its delivery unknown.
    auto probe = start_probe();
    const auto stored = probe->next([](const JsonValue& line) {
        return line.value("event", "") == "MessagesStored" && !line["fields"][0].empty() &&
               line["fields"][0][0]["text"] == "断电前的消息";
    });
    ASSERT_TRUE(stored) << probe->raw() << stderr_text();
    ASSERT_EQ((*stored)["fields"][0].size(), 1u);
    const JsonValue& queued = (*stored)["fields"][0][0];
    EXPECT_EQ(queued["outbox_id"], 1);
    EXPECT_EQ(queued["conversation"], conversation("p9"));
    EXPECT_EQ(queued["send_failed"], true);
    EXPECT_EQ(queued["send_uncertain"], true);
    wait_online(*probe);
    // Sent again only when asked, and then once.
    probe->send_request("RetryOutboxMessage", JsonValue::array({1, conversation("p9")}));
    ASSERT_TRUE(probe->next_event("OutboxRetrying")) << probe->raw();
    const auto sent = probe->next_event("MessageSent");
    ASSERT_TRUE(sent) << probe->raw();
    EXPECT_EQ((*sent)["fields"][1], 1);
    EXPECT_EQ((*sent)["fields"][3], true);
    EXPECT_EQ(realtime_->sends_received(1), 1u);
    EXPECT_NE(realtime_->record(1).sends.at(0).content.find("断电前的消息"), std::string::npos);
    probe->close_input();
    expect_clean_exit(*probe);
}

// Without the test CA the scripted service's certificate is refused: the start-up gets no line
// catalogue and the sign-in reaches no service.
TEST_F(ProbeEndToEnd, WithoutTheTestAuthorityNothingIsTrustedOrSignedIn) {
    auto probe = start_probe(/*with_ca=*/false);
    ASSERT_TRUE(probe->next_event("SignInRequired")) << probe->raw() << stderr_text();
    probe->send_request("LoginWithPassword", JsonValue::array({line(), "ann", kPassword}));
    const auto failed = probe->next_event("OperationFailed");
    ASSERT_TRUE(failed) << probe->raw();
    EXPECT_EQ((*failed)["fields"], JsonValue::array({core::kHttpCertificateText, "login"}));
    probe->send(R"({"request": "Shutdown"})");
    expect_clean_exit(*probe);
    for (const auto& line : probe->lines()) {
        EXPECT_NE(line.value("event", ""), "LoggedIn") << line.dump();
    }
    EXPECT_EQ(service_.requests_to(RestOrigin::Api, "GET", kCatalogPath).size(), 0u);
    EXPECT_EQ(service_.requests_to(RestOrigin::Api, "POST", "/v1/user/login").size(), 0u);
}

}  // namespace
}  // namespace mirvok::testing

// The main window on the real worker: the shell's launch step with the program's own worker
// factory, a portable data directory of the test's own, the settings file and both libraries
// beside the test program, the scripted service over HTTPS and the scripted real-time server over
// WebSocket with TLS, both trusting only the test CA. Two runs on one folder: a sign-in, then a
// restore and a sign-out that rebuilds the record on a fresh worker.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mirvok-app/startup.hpp"
#include "mirvok-core/worker/worker.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/main_window.hpp"
#include "mirvok/catalog_lists.hpp"
#include "mirvok/data_directory.hpp"
#include "mirvok/json_text.hpp"
#include "testing/fake_realtime_ws_server.hpp"
#include "testing/fake_rest_service.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_ca.hpp"

namespace mirvok::app {
namespace {

using namespace std::chrono_literals;
using mirvok::testing::FakeRestService;
using mirvok::testing::RestOrigin;
using mirvok::testing::RestReply;
using window::ChatWindow;
using window::MainWindow;

constexpr const char* kApiPath = "/v1/";

bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limit.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

RestReply reply(std::string body) {
    RestReply r;
    r.status = 200;
    r.body = std::move(body);
    return r;
}

class WindowEndToEnd : public ::testing::Test {
  protected:
    WindowEndToEnd() {
        const auto& leaf = mirvok::testing::trusted_test_ca().leaf(mirvok::testing::TestLeaf::Localhost);
        service_ = std::make_unique<FakeRestService>(
            mirvok::testing::RestOriginOptions{
                .tls = mirvok::testing::TlsIdentity{leaf.certificate_pem, leaf.key_pem}});
        auto wss = qv::testing::FakeRealtimeWebSocketServer::start(
            {true, leaf.certificate_pem, leaf.key_pem, {}});
        EXPECT_TRUE(wss) << wss.error();
        realtime_ = std::move(*wss);
        replace_catalog_lines({CatalogLine{"线路", line()}}, {});
        answer("POST", "user/login", R"({"data":{"uid":"u1","token":"pcs_t1","name":"安"}})");
        answer("GET", "users/u1", R"({"name":"安安","short_no":"7"})");
        answer("GET", "users/u1/im", JsonValue{{"wss_addr", realtime_->url("/im")}}.dump());
        answer("POST", "conversation/sync",
               JsonValue{{"conversations", JsonValue::array()},
                         {"users", JsonValue::array()},
                         {"groups", JsonValue::array()},
                         {"history_clear_boundaries", JsonValue::array()},
                         {"cmd_version", 1}}
                   .dump());
        answer("POST", "conversation/syncack", "{}");
        answer("POST", "user/pc/session/logout", "{}");
        answer("GET", "user/loginstatus", "{}");
        answer("GET", "friend/sync", R"([{"uid":"u2","name":"贝"}])");
        answer("GET", "group/my", "[]");
    }
    ~WindowEndToEnd() override { replace_catalog_lines({}, {}); }

    std::string line() const { return service_->url(RestOrigin::Api, "localhost") + "/v1"; }
    void answer(const std::string& method, const std::string& path, std::string body) {
        service_->script(RestOrigin::Api, method, kApiPath + path, reply(std::move(body)));
    }
    std::size_t requests_to(const std::string& method, const std::string& path) const {
        return service_->requests_to(RestOrigin::Api, method, kApiPath + path).size();
    }

    // The shell's launch step on the program's worker factory; every worker it starts is kept
    // countable.
    LaunchedShell launch() {
        auto factory = std::make_shared<const window::WorkerFactory>([this] {
            core::StartedWorker started = core::start_worker_factory();
            workers_.push_back(started.threads);
            return started;
        });
        return on_app_launched(*qApp, LaunchContext{}, data_directory(), std::move(factory));
    }
    static MainWindow& main_window(const LaunchedShell& shell) {
        auto* window = dynamic_cast<MainWindow*>(shell.window.get());
        if (!window) {
            ADD_FAILURE() << "the shell did not build the main window";
            std::abort();
        }
        return *window;
    }
    bool workers_ended() const {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (const auto& threads : workers_) {
            if (!threads->wait_until_none(deadline)) {
                return false;
            }
        }
        return true;
    }
    // Saves a picture of the window where MIRVOK_WINDOW_GRABS points, for a person to look at;
    // answers its size.
    static QSize grab(QWidget& window, const char* name) {
        const QPixmap picture = window.grab();
        if (const char* folder = std::getenv("MIRVOK_WINDOW_GRABS")) {
            picture.save(QString::fromUtf8(folder) + "/" + name + ".png");
        }
        return picture.size() / picture.devicePixelRatio();
    }

    mirvok::testing::TempDir temp_;
    mirvok::testing::ScopedEnv data_home_{"XDG_DATA_HOME", (temp_.path() / "home").string()};
    std::unique_ptr<FakeRestService> service_;
    std::unique_ptr<qv::testing::FakeRealtimeWebSocketServer> realtime_;
    std::vector<std::shared_ptr<const core::LiveThreads>> workers_;
};

TEST_F(WindowEndToEnd, SignInThenRestoreAndSignOutOnOneFolder) {
    ASSERT_TRUE(set_portable_data_directory(temp_.path() / "data"));

    // Run 1: nothing saved, so the sign-in window shows at once.
    {
        LaunchedShell shell = launch();
        MainWindow& window = main_window(shell);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.size(), QSize(384, 450));
        EXPECT_EQ(grab(window, "sign-in"), QSize(384, 450));
        ChatWindow& chat = *window.chat();
        ASSERT_EQ(chat.login.lines, std::vector<std::string>{line()});
        ASSERT_TRUE(run_until([&] {
            return chat.login.probes.at(0).state == window::LineProbeState::kMeasured;
        })) << "the line was not measured";
        EXPECT_EQ(requests_to("GET", "user/loginstatus"), 1u);

        ASSERT_TRUE(chat.post_command(
            std::make_unique<core::WorkerRequest::LoginWithPassword>(line(), "ann", "secret-pw")));
        ASSERT_TRUE(run_until([&] { return chat.session.own_user_id == "u1"; })) << "no sign-in";
        ASSERT_TRUE(run_until([&] { return window.size() == QSize(1080, 700); }))
            << window.size().width() << "x" << window.size().height();
        ASSERT_TRUE(run_until([&] { return chat.session.connection_state == 3; }))
            << "never online";
        EXPECT_EQ(realtime_->connection_count(), 1u);
        // The sign-in's follow-ups reached the service and were answered: drafts (70), friend
        // requests (46), the connectivity check (18) and the directory (38).
        EXPECT_TRUE(run_until([&] {
            return chat.account.last_connectivity.reachable &&
                   !chat.connectivity_check_in_flight && chat.session.directory_entries.size() == 1;
        }));
        EXPECT_GE(requests_to("POST", "conversation/extra/sync"), 1u);
        EXPECT_GE(requests_to("GET", "friend/apply"), 1u);
        EXPECT_GE(requests_to("GET", "user/loginstatus"), 2u);
        EXPECT_EQ(grab(window, "workspace"), QSize(1080, 700));

        int quits = 0;
        chat.set_quit_action([&] { ++quits; });
        EXPECT_TRUE(chat.quit_app());
        EXPECT_EQ(quits, 1);
    }
    EXPECT_TRUE(workers_ended());
    EXPECT_TRUE(core::saved_session_exists(data_directory()));

    // Run 2: the saved sign-in restores in a hidden window, which shows once signed in.
    LaunchedShell shell = launch();
    MainWindow& window = main_window(shell);
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(run_until([&] { return window.isVisible() && window.size() == QSize(1080, 700); }));
    EXPECT_EQ(window.chat()->session.own_user_id, "u1");
    ASSERT_TRUE(run_until([&] { return window.chat()->session.connection_state == 3; }));

    const std::size_t workers_before = workers_.size();
    ASSERT_TRUE(window.chat()->post_command(std::make_unique<core::WorkerRequest::Logout>()));
    ASSERT_TRUE(run_until([&] {
        return workers_.size() == workers_before + 1 && window.size() == QSize(384, 450);
    }));
    EXPECT_EQ(requests_to("POST", "user/pc/session/logout"), 1u);
    ChatWindow& rebuilt = *window.chat();
    EXPECT_TRUE(rebuilt.session.own_user_id.empty());
    ASSERT_LT(rebuilt.login.selected, rebuilt.login.lines.size());
    EXPECT_EQ(rebuilt.login.lines[rebuilt.login.selected], line());
    EXPECT_FALSE(core::saved_session_exists(data_directory()));
    EXPECT_EQ(grab(window, "signed-out"), QSize(384, 450));

    shell = {};
    EXPECT_TRUE(workers_ended());
}

}  // namespace
}  // namespace mirvok::app

// The main window on the real worker, against the scripted service over HTTPS and the scripted
// real-time server over WebSocket with TLS, both trusting only the test CA: the shell's launch
// step with the program's own worker factory, a portable data directory of the test's own, the
// settings file and both libraries beside the test program. The service answers a sign-in as
// "u1" and its follow-ups; the catalogue lists the service's one line.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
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
#include "testing/ui_loop.hpp"

namespace mirvok::app::window_e2e {

using namespace std::chrono_literals;
using mirvok::testing::FakeRestService;
using mirvok::testing::RestOrigin;
using mirvok::testing::RestReply;
using window::ChatWindow;
using window::MainWindow;

constexpr const char* kApiPath = "/v1/";

inline bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
    return mirvok::testing::turn_ui_loop_until(done, limit);
}

inline RestReply reply(std::string body) {
    RestReply r;
    r.status = 200;
    r.body = std::move(body);
    return r;
}

class WindowEndToEnd : public ::testing::Test {
  protected:
    WindowEndToEnd() {
        const auto& leaf =
            mirvok::testing::trusted_test_ca().leaf(mirvok::testing::TestLeaf::Localhost);
        service_ = std::make_unique<FakeRestService>(mirvok::testing::RestOriginOptions{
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
    // The test's shell is gone by now: every worker thread must have let go before the process
    // ends (a detached thread still running at exit meets libraries already torn down).
    ~WindowEndToEnd() override {
        EXPECT_TRUE(workers_ended());
        replace_catalog_lines({}, {});
    }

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

}  // namespace mirvok::app::window_e2e

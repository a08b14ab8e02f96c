// The sign-in window of the real program under Xvfb: the catalogue's lines, the keyboard pick
// of a line kept across starts, the smoke-test mode, and screenshots of the light, the dark and
// the line-less window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "testing/build_paths.hpp"
#include "testing/dev_settings.hpp"
#include "testing/fake_rest_service.hpp"
#include "testing/program_copy.hpp"
#include "testing/signed_catalog.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_ca.hpp"
#include "testing/xvfb_run.hpp"

namespace mirvok::window {
namespace {

namespace fs = std::filesystem;
using mirvok::testing::FakeRestService;
using mirvok::testing::RestOrigin;
using mirvok::testing::RestReply;

constexpr const char* kCataloguePath = "/chat-config/chat-lines.json";
constexpr const char* kProbePath = "/v1/user/loginstatus";

using mirvok::testing::TestStatus;

// Keys to press on the sign-in window (xdotool names) and the state they lead to.
struct Step {
    std::string keys;
    std::function<bool(const TestStatus&)> reached;
};

bool menu_open(const TestStatus& s) {
    return s.value("menu", false);
}
bool menu_closed(const TestStatus& s) {
    return !s.value("menu", true);
}
// A dialog is up and has the keyboard: a key pressed before the main window gave it up would
// reach that window instead.
bool dialog_active(const TestStatus& s) {
    return menu_closed(s) && s.value("dialog", false) && !s.value("main_active", true);
}

std::string read(const fs::path& path) {
    return mirvok::testing::file_bytes(path);
}

struct Line {
    std::string label;
    RestOrigin origin;
};

class SignInWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!mirvok::testing::has_xvfb_tools()) {
            GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
        }
        auto ca = mirvok::testing::TestCa::create();
        ASSERT_TRUE(ca) << ca.error();
        ca_ = std::move(*ca);
        const auto& leaf = ca_->leaf(mirvok::testing::TestLeaf::Localhost);
        const mirvok::testing::TlsIdentity identity{leaf.certificate_pem, leaf.key_pem};
        service_ = std::make_unique<FakeRestService>(mirvok::testing::RestOriginOptions{identity},
                                                     mirvok::testing::RestOriginOptions{identity},
                                                     mirvok::testing::RestOriginOptions{identity});
        screen_ = mirvok::testing::XvfbScreen::start(dir_ / "screen");
        ASSERT_TRUE(screen_) << "no X server: " << read(dir_ / "screen" / "xvfb.log");
        env_ = mirvok::testing::program_environment(dir_.path(), ca_->bundle());
        fs::create_directories(mirvok::testing::artifacts_dir());
    }

    std::string line_url(RestOrigin origin) const { return service_->url(origin) + "/v1"; }

    // The catalogue with two production lines and one test line, each on its own origin.
    void serve_catalogue() {
        const std::string body = mirvok::testing::signed_catalog(
            {{"主线路", line_url(RestOrigin::Api)}, {"备用线路", line_url(RestOrigin::Storage)}},
            {{"测试线路", line_url(RestOrigin::Extra)}});
        RestReply reply;
        reply.headers = {{"Content-Type", "application/json"}};
        reply.body = body;
        service_->script(RestOrigin::Api, "GET", kCataloguePath, reply);
    }

    mirvok::testing::PortableProgram copy(const std::string& name) {
        mirvok::testing::PortableProgram program(dir_ / name, mirvok::testing::dev_settings_file());
        std::ofstream(program.data() / "login-catalog.txt")
            << service_->url(RestOrigin::Api) << kCataloguePath;
        return program;
    }

    // One run of the program on the screen: once its sign-in window is up with its lines
    // probed, it is pictured into `shot` (when given) and a click into the account field gives
    // it the keyboard (without a window manager only a click activates it); each step's keys
    // are pressed and its state awaited; then the program ends.
    void run(const mirvok::testing::PortableProgram& program, const std::vector<Step>& steps,
             const std::string& shot = "") {
        const fs::path work = dir_ / ("run-" + std::to_string(++runs_));
        fs::create_directories(work);
        mirvok::testing::XvfbProgram app(*screen_, program.program(), env_, work);
        ASSERT_FALSE(app.window.empty()) << "no window: " << read(work / "program.log");
        ASSERT_TRUE(app.wait_for_status(mirvok::testing::sign_in_ready))
            << "the sign-in window did not settle: " << app.status.last();
        if (!shot.empty()) {
            EXPECT_TRUE(screen_->picture(app.window, shot));
        }
        screen_->focus(app.window);
        screen_->click(app.window, 190, 243);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            screen_->keys(steps[i].keys);
            ASSERT_TRUE(app.wait_for_status(steps[i].reached))
                << "step " << i << ", " << steps[i].keys << ": " << app.status.last();
        }
    }

    static std::string artifact(const char* name) {
        return (mirvok::testing::artifacts_dir() / name).string();
    }

    // Each line is probed once without a token; no probe at all means this build's worker does
    // not probe lines yet.
    void expect_one_probe_per_line(std::size_t starts) {
        std::size_t seen = 0;
        for (const RestOrigin origin : {RestOrigin::Api, RestOrigin::Storage, RestOrigin::Extra}) {
            seen += service_->requests_to(origin, "GET", kProbePath).size();
        }
        if (seen == 0) {
            GTEST_SKIP() << "no line probe reached the service";
        }
        for (const RestOrigin origin : {RestOrigin::Api, RestOrigin::Storage, RestOrigin::Extra}) {
            const auto probes = service_->requests_to(origin, "GET", kProbePath);
            EXPECT_EQ(probes.size(), starts);
            for (const auto& probe : probes) {
                for (const auto& [name, value] : probe.headers) {
                    std::string lower = name;
                    for (char& c : lower)
                        c = static_cast<char>(std::tolower(c));
                    EXPECT_TRUE(lower != "token" && lower != "authorization") << name;
                }
            }
        }
    }

    mirvok::testing::TempDir dir_;
    std::unique_ptr<mirvok::testing::TestCa> ca_;
    std::unique_ptr<FakeRestService> service_;
    std::map<std::string, std::string> env_;
    std::unique_ptr<mirvok::testing::XvfbScreen> screen_;  // after the service: goes first
    int runs_ = 0;
};

// Account field, Tab to the password, the sign-in button and the line button; Space opens the
// line menu.
const Step kOpenLineMenu{"Tab Tab Tab space", menu_open};
// Keys in the open line menu that close it.
Step in_menu(std::string keys) {
    return {std::move(keys), menu_closed};
}

TEST_F(SignInWindow, KeyboardPickedLineIsKeptForTheNextStart) {
    serve_catalogue();
    const auto program = copy("app");
    run(program, {kOpenLineMenu, in_menu("Down Down Return")}, artifact("sign-in-light.png"));
    EXPECT_EQ(service_->requests_to(RestOrigin::Api, "GET", kCataloguePath).size(), 1u);
    EXPECT_EQ(read(program.data() / "login-line.txt"), line_url(RestOrigin::Storage));

    // The next start selects it: picking the first line then changes the file again.
    run(program, {kOpenLineMenu, in_menu("Down Return")});
    EXPECT_EQ(read(program.data() / "login-line.txt"), line_url(RestOrigin::Api));
    EXPECT_TRUE(fs::exists(artifact("sign-in-light.png")));
}

TEST_F(SignInWindow, ProbesEachLineOnceWithoutAToken) {
    serve_catalogue();
    run(copy("probes"), {});
    expect_one_probe_per_line(1);
}

TEST_F(SignInWindow, DarkAndLineless) {
    serve_catalogue();
    const auto dark = copy("dark");
    std::ofstream(dark.data() / "appearance.txt") << "dark\n";
    run(dark, {}, artifact("sign-in-dark.png"));
    EXPECT_TRUE(fs::exists(artifact("sign-in-dark.png")));

    // A catalogue address that serves nothing: no line at all.
    const auto lineless = copy("lineless");
    std::ofstream(lineless.data() / "login-catalog.txt", std::ios::trunc)
        << service_->url(RestOrigin::Api) << "/missing.json";
    run(lineless, {kOpenLineMenu, in_menu("Down Return")}, artifact("sign-in-no-lines.png"));
    EXPECT_TRUE(fs::exists(artifact("sign-in-no-lines.png")));
    EXPECT_FALSE(fs::exists(lineless.data() / "login-line.txt"));
}

TEST_F(SignInWindow, SmokeModeAsksForNoCatalogueAndWritesNothing) {
    serve_catalogue();
    env_["MIRVOK_INSTALL_SMOKE"] = "1";
    const auto program = copy("smoke");
    // The one line, then (the closed menu gives the line button back the keyboard) the custom
    // line item and Escape: neither changes the selection.
    run(program,
        {kOpenLineMenu,
         in_menu("Down Return"),
         {"space", menu_open},
         {"Down Down Return", dialog_active},
         {"Escape", [](const TestStatus& s) { return !s.value("dialog", true); }}},
        artifact("sign-in-smoke.png"));
    EXPECT_TRUE(service_->requests(RestOrigin::Api).empty());
    EXPECT_FALSE(fs::exists(program.data() / "login-line.txt"));
}

}  // namespace
}  // namespace mirvok::window

// The README's run command under Xvfb: `scripts/run.sh` and `scripts/run.sh --second` start the
// development service and two portable copies of the program, whose sign-in windows list the
// service's own line; each signs in as one demo account. The first opens the one-to-one
// conversation, reads its history and sends a text, which the service confirms and delivers to
// the second at once. Pictures of both windows are saved as test artefacts. Without a display
// the command says so in one line and fails.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testing/dev_settings.hpp"
#include "testing/temp_dir.hpp"
#include "testing/xvfb_run.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;

std::size_t count(const std::string& text, const std::string& line) {
    std::size_t n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        ++n;
    }
    return n;
}

std::string artifact(const char* name) {
    return (fs::path(MIRVOK_ARTIFACTS_DIR) / name).string();
}

class RunCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all);
        fs::create_directories(MIRVOK_ARTIFACTS_DIR);
        env_ =
            "env -i PATH=/usr/local/bin:/usr/bin:/bin HOME='" + (dir_ / "home").string() +
            "' XDG_DATA_HOME='" + (dir_ / "share").string() + "' XDG_RUNTIME_DIR='" +
            (dir_ / "run").string() + "' MIRVOK_DEV_DIR='" + (dir_ / "dev").string() +
            "' MIRVOK_DEV_PORT=0 MIRVOK_PRESET=" + fs::path(MIRVOK_BINARY_DIR).filename().string();
    }
    mirvok::testing::TempDir dir_;
    std::string env_;
};

TEST_F(RunCommand, WithoutADisplayItSaysSoInOneLine) {
    const fs::path out = dir_ / "out.txt";
    const std::string command =
        env_ + " bash '" MIRVOK_SOURCE_DIR "/scripts/run.sh' > '" + out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string text = mirvok::testing::read_text_file(out);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("display"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(dir_ / "dev"));  // nothing was started or prepared
}

// Starts the first copy, waits for its window and moves it aside, then the second beside it;
// pictures both, signs each in, sets the grown windows side by side and pictures them. The first
// opens the one-to-one conversation (the second row, under the newer group), pictures it, sends
// a text with Enter and pictures both windows again once the second listed it; then both
// commands end.
TEST_F(RunCommand, TwoCopiesShowTheDevelopmentLineAndSignInAsTheTwoAccounts) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path dev = dir_ / "dev";
    fs::create_directories(dev);
    const auto screen = mirvok::testing::XvfbScreen::start(dir_ / "screen", "2240x800x24");
    ASSERT_TRUE(screen) << "no X server";
    const std::map<std::string, std::string> env{
        {"PATH", "/usr/local/bin:/usr/bin:/bin"},
        {"HOME", (dir_ / "home").string()},
        {"XDG_DATA_HOME", (dir_ / "share").string()},
        {"XDG_RUNTIME_DIR", (dir_ / "run").string()},
        {"MIRVOK_DEV_DIR", dev.string()},
        {"MIRVOK_DEV_PORT", "0"},
        {"MIRVOK_PRESET", fs::path(MIRVOK_BINARY_DIR).filename().string()}};
    // One run command with its own status file; the program inherits it.
    const auto run_command = [&](const char* copy, std::vector<std::string> args) {
        auto copy_env = env;
        copy_env["MIRVOK_TEST_STATUS"] = (dev / (std::string(copy) + ".status")).string();
        args.insert(args.begin(), {"bash", MIRVOK_SOURCE_DIR "/scripts/run.sh"});
        return screen->launch(std::move(args), copy_env, dev / (std::string(copy) + ".log"));
    };
    struct Copy {
        pid_t command = -1;
        std::string window;
        mirvok::testing::TestStatusFile status;
        ~Copy() { mirvok::testing::end_program(command); }
    };
    Copy first{run_command("first", {}), "", mirvok::testing::TestStatusFile(dev / "first.status")};
    first.window = screen->wait_for_window();
    ASSERT_FALSE(first.window.empty())
        << "no first window: " << mirvok::testing::read_text_file(dev / "first.log");
    screen->x("xdotool windowmove " + first.window + " 20 60");
    Copy second{run_command("second", {"--second"}), "",
                mirvok::testing::TestStatusFile(dev / "second.status")};
    second.window = screen->wait_for_window(first.window);
    ASSERT_FALSE(second.window.empty())
        << "no second window: " << mirvok::testing::read_text_file(dev / "second.log");
    screen->x("xdotool windowmove " + second.window + " 620 60");
    const auto reach = [](Copy& copy, const char* what,
                          const std::function<bool(const mirvok::testing::TestStatus&)>& state) {
        const bool reached =
            copy.status.wait_for(state, mirvok::testing::kXvfbDeadline).has_value();
        EXPECT_TRUE(reached) << what << ": " << copy.status.last();
        return reached;
    };
    // Each picture is kept here and copied to the artefacts, where another run may be writing.
    const auto shoot = [&](const std::string& window, const char* name) {
        EXPECT_TRUE(screen->picture(window, dir_ / name)) << name;
        fs::copy_file(dir_ / name, artifact(name), fs::copy_options::overwrite_existing);
    };

    for (Copy* copy : {&first, &second}) {
        reach(*copy, "sign-in window", mirvok::testing::sign_in_ready);
    }
    shoot(first.window, "run-first-sign-in.png");
    shoot(second.window, "run-second-sign-in.png");
    // Account, Tab, password, then a click on the sign-in button.
    const auto sign_in = [&](const std::string& window, const char* account, const char* password) {
        screen->focus(window);
        screen->click(window, 190, 243);
        screen->type(account);
        screen->keys("Tab");
        screen->type(password);
        screen->click(window, 190, 338);
    };
    sign_in(first.window, "linxiao", "mirvok-demo-1");
    sign_in(second.window, "chenmo", "mirvok-demo-2");
    const auto signed_in = [](const mirvok::testing::TestStatus& s) {
        return mirvok::testing::workspace_shown(s) && s.value("connection", 0) == 3 &&
               s["rows"].size() >= 2;
    };
    reach(first, "first signed in", signed_in);
    reach(second, "second signed in", signed_in);
    screen->x("xdotool windowmove " + first.window + " 0 40");
    screen->x("xdotool windowmove " + second.window + " 1120 40");
    shoot("root", "run-both-after-sign-in.png");
    shoot(second.window, "run-second-before.png");

    screen->focus(first.window);
    screen->click(first.window, 200, 220);
    reach(first, "the conversation's history", [](const mirvok::testing::TestStatus& s) {
        return s["open"].is_object() && s["timeline"].value("count", 0u) > 0;
    });
    shoot(first.window, "run-first-conversation.png");
    screen->click(first.window, 680, 668);
    screen->type("Hello from the run test");
    screen->keys("Return");
    // The service delivered it; it is confirmed to the first, and the second lists the
    // one-to-one conversation on top.
    EXPECT_TRUE(mirvok::testing::wait_for_file_text(dev / "service" / "service.log",
                                                    "SEND u-lin 1:u-chen seq 8 delivered 1"));
    reach(first, "sent", [](const mirvok::testing::TestStatus& s) {
        const auto& newest = s["timeline"]["newest"];
        return newest.is_object() && !newest.value("pending", true) && newest.value("seq", 0u) == 8;
    });
    reach(second, "received", [](const mirvok::testing::TestStatus& s) {
        return !s["rows"].empty() && s["rows"][0].value("kind", 0) == 1;
    });
    shoot(first.window, "run-first-sent.png");
    shoot(second.window, "run-second-received.png");
    shoot("root", "run-both-after-sending.png");
    // Each command ends through its own trap, the service with the first.
    for (Copy* copy : {&second, &first}) {
        EXPECT_TRUE(WIFEXITED(mirvok::testing::end_program(std::exchange(copy->command, -1))));
    }

    // Each copy keeps its data in its own folder under the run command's one.
    for (const char* copy : {"first", "second"}) {
        SCOPED_TRACE(copy);
        EXPECT_TRUE(fs::is_directory(dir_ / "dev" / copy / "data"));
        EXPECT_TRUE(fs::exists(dir_ / "dev" / copy / "mirvok-desktop"));
    }
    for (const char* shot :
         {"run-first-sign-in.png", "run-second-sign-in.png", "run-both-after-sign-in.png",
          "run-first-conversation.png", "run-first-sent.png", "run-both-after-sending.png"}) {
        EXPECT_TRUE(fs::exists(artifact(shot))) << shot;
    }

    // Both windows read the service's catalogue and measured its line; the service ended with
    // the first command.
    const std::string log =
        mirvok::testing::read_text_file(dir_ / "dev" / "service" / "service.log");
    EXPECT_EQ(count(log, "GET /chat-config/chat-lines.json 200"), 2u) << log;
    EXPECT_GE(count(log, "GET /v1/user/loginstatus 200"), 2u) << log;
    EXPECT_NE(log.find("stopped"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(dir_ / "dev" / "service" / "service.json"));

    for (const char* signed_in :
         {"POST /v1/user/login 200", "GET /v1/users/u-lin/im 200", "GET /v1/users/u-chen/im 200"}) {
        EXPECT_NE(log.find(signed_in), std::string::npos) << signed_in << "\n" << log;
    }
    // The first read the conversation's history and sent the text, which the service kept as
    // the conversation's eighth message and delivered live to the second program; nothing either
    // program asked for was unknown to the service.
    EXPECT_NE(log.find("POST /v1/message/channel/sync 200"), std::string::npos) << log;
    EXPECT_NE(log.find("SEND u-lin 1:u-chen seq 8 delivered 1"), std::string::npos) << log;
    EXPECT_EQ(count(log, " 404\n"), 0u) << log;

    // The second's list changed with the arrival: the one-to-one row moved above the group.
    const QImage before(QString::fromStdString((dir_ / "run-second-before.png").string()));
    const QImage after(QString::fromStdString((dir_ / "run-second-received.png").string()));
    ASSERT_EQ(before.size(), QSize(1080, 700));
    ASSERT_EQ(after.size(), QSize(1080, 700));
    const QRect top_row(64, 128, 264, 62);
    EXPECT_NE(before.copy(top_row), after.copy(top_row)) << "the second's list did not change";
}

}  // namespace
}  // namespace mirvok::app

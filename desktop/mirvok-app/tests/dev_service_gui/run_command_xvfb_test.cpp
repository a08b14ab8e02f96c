// The README's run command under Xvfb: `scripts/run.sh` and `scripts/run.sh --second` start the
// development service and two portable copies of the program, whose sign-in windows list the
// service's own line; each signs in as one demo account. The first opens the group, keeps a
// draft, opens the one-to-one conversation and sends a text, which the service confirms and
// delivers to the second at once; a second run on the same folder restores both sessions and
// the history and goes on from the next sequence, and a run with --reset forgets them. Pictures
// of both windows are saved as test artefacts. Without a display the command says so in one
// line and fails.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/build_paths.hpp"
#include "testing/dev_settings.hpp"
#include "testing/lasting_port.hpp"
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
    return (mirvok::testing::artifacts_dir() / name).string();
}

class RunCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all);
        fs::create_directories(mirvok::testing::artifacts_dir());
        env_ = "env -i PATH=/usr/local/bin:/usr/bin:/bin HOME='" + (dir_ / "home").string() +
               "' XDG_DATA_HOME='" + (dir_ / "share").string() + "' XDG_RUNTIME_DIR='" +
               (dir_ / "run").string() + "' MIRVOK_DEV_DIR='" + (dir_ / "dev").string() +
               "' MIRVOK_DEV_PORT=0 MIRVOK_PRESET=" +
               mirvok::testing::binary_dir().filename().string();
    }
    mirvok::testing::TempDir dir_;
    std::string env_;
};

TEST_F(RunCommand, WithoutADisplayItSaysSoInOneLine) {
    const fs::path out = dir_ / "out.txt";
    const std::string command = env_ + " bash '" +
                                (mirvok::testing::source_dir() / "scripts/run.sh").string() +
                                "' > '" + out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string text = mirvok::testing::file_bytes(out);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("display"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(dir_ / "dev"));  // nothing was started or prepared
}

// The README's run command twice over one development folder, the service restarted between the
// runs. The first run starts the first copy, waits for its window and moves it aside, then the
// second beside it; pictures both, signs each in, sets the grown windows side by side and
// pictures them. The first opens the group (the top row), whose members load, and types a draft
// the service keeps once typing pauses; then it opens the one-to-one conversation (the second
// row), pictures it, sends a text with Enter and pictures both windows again once the second
// listed it; the second opens the conversation, the text its newest, and the first the contacts;
// then both commands end. The second run signs neither copy in: both restore their sessions; the
// first shows the first run's text as the newest of the one-to-one conversation (now the top row)
// and sends another, which gets the next sequence and shows in both timelines. Neither run's
// programs asked the service anything it does not know or refuses, no window showed a failure text
// while signed in, and the service's log holds no password, token or text. A third run, with
// --reset, finds no session to restore.
TEST_F(RunCommand, TwoCopiesChatAndASecondRunRestoresTheSessionsAndTheHistory) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path dev = dir_ / "dev";
    fs::create_directories(dev);
    const auto screen = mirvok::testing::XvfbScreen::start(dir_ / "screen", "2240x800x24");
    ASSERT_TRUE(screen) << "no X server";
    // The two runs share the ports, so the second's saved sessions name the same line.
    const std::uint16_t port = mirvok::testing::lasting_port(3);
    ASSERT_NE(port, 0) << "no three free ports in a row";
    const std::map<std::string, std::string> env{
        {"PATH", "/usr/local/bin:/usr/bin:/bin"},
        {"HOME", (dir_ / "home").string()},
        {"XDG_DATA_HOME", (dir_ / "share").string()},
        {"XDG_RUNTIME_DIR", (dir_ / "run").string()},
        {"MIRVOK_DEV_DIR", dev.string()},
        {"MIRVOK_DEV_PORT", std::to_string(port)},
        {"MIRVOK_PRESET", mirvok::testing::binary_dir().filename().string()}};
    // One run command with its own status file and log (`name`); the program inherits it.
    const auto run_command = [&](const std::string& name, std::vector<std::string> args) {
        auto copy_env = env;
        copy_env["MIRVOK_TEST_STATUS"] = (dev / (name + ".status")).string();
        args.insert(args.begin(),
                    {"bash", (mirvok::testing::source_dir() / "scripts/run.sh").string()});
        return screen->launch(std::move(args), copy_env, dev / (name + ".log"));
    };
    struct Copy {
        pid_t command = -1;
        std::string window;
        mirvok::testing::TestStatusFile status;
        ~Copy() { mirvok::testing::end_program(command); }
    };
    using State = std::function<bool(const mirvok::testing::TestStatus&)>;
    const auto reach = [](Copy& copy, const char* what, const State& state) {
        const bool reached =
            copy.status.wait_for(state, mirvok::testing::kXvfbDeadline).has_value();
        EXPECT_TRUE(reached) << what << ": " << copy.status.last();
        return reached;
    };
    // One copy's command (`name`) started, its window found beside `beside` and moved to `x`;
    // false when no window came. With `lined`, a start whose sign-in window comes up without a
    // line is made again (`start_signed_out`).
    const auto start_copy = [&](Copy& copy, const std::string& name, std::vector<std::string> args,
                                const std::string& beside, int x, bool lined) {
        const auto start = [&] {
            copy.window = screen->open_window([&] { copy.command = run_command(name, args); },
                                              copy.status.path(), beside, x, 60);
            return !copy.window.empty();
        };
        if (!lined) {
            return start();
        }
        mirvok::testing::start_signed_out(copy.status, start, [&] {
            mirvok::testing::end_program(std::exchange(copy.command, -1));
        });
        return !copy.window.empty();
    };
    // The first copy's command, its window moved aside; once it shows `first_ready`, the
    // second's beside it. The second's start (its command's checks and copies of the program)
    // then does not slow the first's start-up download of the line catalogue, whose time is
    // limited, on a machine with few cores. Ending the first command ends the service, which
    // its next start starts again on the same world.
    const auto start_both = [&](Copy& first, Copy& second, const std::string& run,
                                const State& first_ready, bool lined) {
        ASSERT_TRUE(start_copy(first, "first" + run, {}, "", 20, lined))
            << "no first window: " << mirvok::testing::file_bytes(dev / ("first" + run + ".log"));
        reach(first, ("first" + run + " ready").c_str(), first_ready);
        ASSERT_TRUE(start_copy(second, "second" + run, {"--second"}, first.window, 620, lined))
            << "no second window: " << mirvok::testing::file_bytes(dev / ("second" + run + ".log"));
    };
    // Each picture is kept here and copied to the artefacts, where another run may be writing.
    const auto shoot = [&](const std::string& window, const char* name) {
        EXPECT_TRUE(screen->picture(window, dir_ / name)) << name;
        fs::copy_file(dir_ / name, artifact(name), fs::copy_options::overwrite_existing);
    };
    const auto signed_in = [](const mirvok::testing::TestStatus& s) {
        return mirvok::testing::workspace_connected(s, 2);
    };
    // The list has `id` as its row `index` (from the top), where the next click lands: a click
    // waits for it, as a loaded machine may still be ordering the list.
    const auto listed_at = [](std::size_t index, const char* id) {
        return [index, id](const mirvok::testing::TestStatus& s) {
            return s["rows"].is_array() && s["rows"].size() > index &&
                   s["rows"][index].value("id", "") == id;
        };
    };
    // The conversation open in the window is `id`, its newest message confirmed with `seq`.
    const auto showing = [](const char* id, unsigned seq) {
        return [id, seq](const mirvok::testing::TestStatus& s) {
            const auto& newest = s["timeline"]["newest"];
            return s["open"].is_object() && s["open"].value("id", "") == id && newest.is_object() &&
                   !newest.value("pending", true) && newest.value("seq", 0u) == seq;
        };
    };
    const fs::path service_log = dev / "service" / "service.log";
    // Each command ends through its own trap, the service with the first; then the log of the
    // service's run.
    const auto end_both = [&](Copy& first, Copy& second) {
        for (Copy* copy : {&second, &first}) {
            EXPECT_TRUE(WIFEXITED(mirvok::testing::end_program(std::exchange(copy->command, -1))));
        }
        return mirvok::testing::file_bytes(service_log);
    };
    // Nothing either program asked for was unknown to the service or refused, no status line of a
    // copy showed the member list failing, and while signed in neither window showed a failure
    // under its timeline or in its composer. The requests and sends the service logged after its
    // banner name no password, no session token, no text sent and no draft.
    const auto nothing_unknown = [&](const std::string& log, const std::string& run) {
        EXPECT_EQ(count(log, " 404\n"), 0u) << log;
        // Nor was anything refused: every request the log names was answered 200.
        std::istringstream log_lines(log);
        for (std::string line; std::getline(log_lines, line);) {
            const bool request = line.starts_with("GET ") || line.starts_with("POST ") ||
                                 line.starts_with("PUT ") || line.starts_with("DELETE ");
            EXPECT_TRUE(!request || line.ends_with(" 200")) << line;
        }
        for (const char* copy : {"first", "second"}) {
            const std::string statuses =
                mirvok::testing::file_bytes(dev / (copy + run + ".status"));
            EXPECT_EQ(statuses.find("无法加载群成员"), std::string::npos) << copy << run;
            std::istringstream lines(statuses);
            std::set<std::string> shown;
            std::size_t signed_in_lines = 0;
            for (std::string line; std::getline(lines, line);) {
                const auto s = mirvok::testing::TestStatus::parse(line, nullptr, false);
                if (s.is_object() && s.value("signed_in", false)) {
                    ++signed_in_lines;
                    const auto composer = s.value("composer", mirvok::testing::TestStatus());
                    for (const std::string& text : {s.value("status", std::string()),
                                                    composer.value("notice", std::string())}) {
                        if (!text.empty()) {
                            shown.insert(text);
                        }
                    }
                }
            }
            EXPECT_GT(signed_in_lines, 0u) << copy << run;
            EXPECT_EQ(shown, std::set<std::string>()) << copy << run;
        }
        const std::size_t banner_end = log.find("Ctrl-C ends it.\n");
        ASSERT_NE(banner_end, std::string::npos) << log;
        const std::string requests = log.substr(banner_end);
        EXPECT_NE(requests.find("SEND u-lin"), std::string::npos) << log;
        for (const char* secret : {"mirvok-demo-", "pcs_", "Hello from the run test",
                                   "Hello again after the restart", "see you on Saturday"}) {
            EXPECT_EQ(requests.find(secret), std::string::npos) << secret << "\n" << log;
        }
    };

    // The first run.
    std::string log;
    {
        Copy first{-1, "", mirvok::testing::TestStatusFile(dev / "first.status")};
        Copy second{-1, "", mirvok::testing::TestStatusFile(dev / "second.status")};
        start_both(first, second, "", mirvok::testing::sign_in_ready, true);
        if (HasFatalFailure()) {
            return;
        }
        for (Copy* copy : {&first, &second}) {
            reach(*copy, "sign-in window", mirvok::testing::sign_in_ready);
        }
        shoot(first.window, "run-first-sign-in.png");
        shoot(second.window, "run-second-sign-in.png");
        mirvok::testing::sign_in_with_password(*screen, first.window, "linxiao", "mirvok-demo-1");
        mirvok::testing::sign_in_with_password(*screen, second.window, "chenmo", "mirvok-demo-2");
        reach(first, "first signed in", signed_in);
        reach(second, "second signed in", signed_in);
        screen->x("xdotool windowmove " + first.window + " 0 40");
        screen->x("xdotool windowmove " + second.window + " 1120 40");
        shoot("root", "run-both-after-sign-in.png");
        shoot(second.window, "run-second-before.png");

        // The group: its history and members load, and a pause in typing keeps the draft.
        screen->focus(first.window);
        reach(first, "the group on top", listed_at(0, "g-weekend"));
        screen->click(first.window, 200, 159);
        reach(first, "the group's history", [](const mirvok::testing::TestStatus& s) {
            return s["open"].is_object() && s["open"].value("id", "") == "g-weekend" &&
                   s["timeline"].value("count", 0u) > 0;
        });
        EXPECT_TRUE(mirvok::testing::wait_for_file_text(service_log,
                                                        "GET /v1/groups/g-weekend/membersync 200"));
        screen->click(first.window, 680, 668);
        screen->type("see you on Saturday");
        EXPECT_TRUE(mirvok::testing::wait_for_file_text(
            service_log, "POST /v1/conversations/g-weekend/2/extra 200"));
        shoot(first.window, "run-first-group-draft.png");

        reach(first, "the conversation second", listed_at(1, "u-chen"));
        screen->click(first.window, 200, 220);
        reach(first, "the conversation's history", [](const mirvok::testing::TestStatus& s) {
            return s["open"].is_object() && s["open"].value("id", "") == "u-chen" &&
                   s["timeline"].value("count", 0u) > 0;
        });
        shoot(first.window, "run-first-conversation.png");
        screen->click(first.window, 680, 668);
        screen->type("Hello from the run test");
        screen->keys("Return");
        // The service delivered it; it is confirmed to the first, and the second lists the
        // one-to-one conversation on top.
        EXPECT_TRUE(mirvok::testing::wait_for_file_text(service_log,
                                                        "SEND u-lin 1:u-chen seq 9 delivered 1"));
        reach(first, "sent", showing("u-chen", 9));
        reach(second, "received", [](const mirvok::testing::TestStatus& s) {
            return !s["rows"].empty() && s["rows"][0].value("kind", 0) == 1;
        });
        shoot(first.window, "run-first-sent.png");
        shoot(second.window, "run-second-received.png");
        shoot("root", "run-both-after-sending.png");
        // The second opens the one-to-one conversation, its top row now: the text is its newest.
        screen->focus(second.window);
        screen->click(second.window, 200, 159);
        reach(second, "the received text", showing("u-lin", 9));
        shoot(second.window, "run-second-conversation.png");
        // The contacts tab (under the conversations one).
        screen->focus(first.window);
        screen->click(first.window, 31, 186);
        reach(first, "the contacts",
              [](const mirvok::testing::TestStatus& s) { return s["pane"].value("nav", 0) == 1; });
        shoot(first.window, "run-first-contacts.png");
        log = end_both(first, second);
    }

    // Each copy keeps its data in its own folder under the run command's one.
    for (const char* copy : {"first", "second"}) {
        SCOPED_TRACE(copy);
        EXPECT_TRUE(fs::is_directory(dir_ / "dev" / copy / "data"));
        EXPECT_TRUE(fs::exists(dir_ / "dev" / copy / "mirvok-desktop"));
    }
    for (const char* shot :
         {"run-first-sign-in.png", "run-second-sign-in.png", "run-both-after-sign-in.png",
          "run-first-group-draft.png", "run-first-conversation.png", "run-first-sent.png",
          "run-both-after-sending.png", "run-second-conversation.png", "run-first-contacts.png"}) {
        EXPECT_TRUE(fs::exists(artifact(shot))) << shot;
    }

    // Both windows read the service's catalogue and measured its line; the service ended with
    // the first command.
    EXPECT_EQ(count(log, "GET /chat-config/chat-lines.json 200"), 2u) << log;
    EXPECT_GE(count(log, "GET /v1/user/loginstatus 200"), 2u) << log;
    EXPECT_NE(log.find("stopped"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(dir_ / "dev" / "service" / "service.json"));

    for (const char* signed_in_request :
         {"POST /v1/user/login 200", "GET /v1/users/u-lin/im 200", "GET /v1/users/u-chen/im 200"}) {
        EXPECT_NE(log.find(signed_in_request), std::string::npos) << signed_in_request << "\n"
                                                                  << log;
    }
    // The first read the group's members and the conversation's history and sent the text,
    // which the service kept as the conversation's eighth message and delivered live to the
    // second program.
    EXPECT_NE(log.find("POST /v1/message/channel/sync 200"), std::string::npos) << log;
    EXPECT_NE(log.find("SEND u-lin 1:u-chen seq 9 delivered 1"), std::string::npos) << log;
    nothing_unknown(log, "");

    // The second's list changed with the arrival: the one-to-one row moved above the group.
    const QImage before(QString::fromStdString((dir_ / "run-second-before.png").string()));
    const QImage after(QString::fromStdString((dir_ / "run-second-received.png").string()));
    ASSERT_EQ(before.size(), QSize(1080, 700));
    ASSERT_EQ(after.size(), QSize(1080, 700));
    const QRect top_row(64, 128, 264, 62);
    EXPECT_NE(before.copy(top_row), after.copy(top_row)) << "the second's list did not change";

    // The second run: the service starts again on its world, both copies on their data.
    {
        Copy first{-1, "", mirvok::testing::TestStatusFile(dev / "first-again.status")};
        Copy second{-1, "", mirvok::testing::TestStatusFile(dev / "second-again.status")};
        start_both(first, second, "-again", signed_in, false);
        if (HasFatalFailure()) {
            return;
        }
        reach(first, "first restored", signed_in);
        reach(second, "second restored", signed_in);
        screen->x("xdotool windowmove " + first.window + " 0 40");
        screen->x("xdotool windowmove " + second.window + " 1120 40");
        // The one-to-one conversation is on top now, with the first run's text its newest.
        screen->focus(first.window);
        reach(first, "the conversation on top", listed_at(0, "u-chen"));
        screen->click(first.window, 200, 159);
        reach(first, "the first run's text", showing("u-chen", 9));
        screen->focus(second.window);
        reach(second, "the conversation on top", listed_at(0, "u-lin"));
        screen->click(second.window, 200, 159);
        reach(second, "the first run's text", showing("u-lin", 9));
        screen->focus(first.window);
        screen->click(first.window, 680, 668);
        screen->type("Hello again after the restart");
        screen->keys("Return");
        EXPECT_TRUE(mirvok::testing::wait_for_file_text(service_log,
                                                        "SEND u-lin 1:u-chen seq 10 delivered 1"));
        reach(first, "sent after the restart", showing("u-chen", 10));
        reach(second, "received after the restart", showing("u-lin", 10));
        shoot("root", "run-both-second-run.png");
        log = end_both(first, second);
    }
    // Neither copy signed in with a password again: both restored their sessions.
    EXPECT_EQ(count(log, "POST /v1/user/login "), 0u) << log;
    EXPECT_NE(log.find("GET /v1/users/u-lin/im 200"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /v1/users/u-chen/im 200"), std::string::npos) << log;
    nothing_unknown(log, "-again");

    // A run with --reset: the world starts afresh and both copies' data is gone, so the first
    // copy has no session to restore and shows the sign-in window.
    {
        Copy first{-1, "", mirvok::testing::TestStatusFile(dev / "first-reset.status")};
        const auto written = mirvok::testing::status_written_since(first.status.path());
        first.command = run_command("first-reset", {"--reset"});
        first.window = screen->wait_for_window("", mirvok::testing::kXvfbDeadline, written);
        ASSERT_FALSE(first.window.empty())
            << "no window: " << mirvok::testing::file_bytes(dev / "first-reset.log");
        reach(first, "the sign-in window", mirvok::testing::sign_in_ready);
        EXPECT_FALSE(fs::exists(dev / "second" / "data"));
        const std::string statuses = mirvok::testing::file_bytes(first.status.path());
        EXPECT_EQ(statuses.find("\"restoring\":true"), std::string::npos) << statuses;
        EXPECT_TRUE(WIFEXITED(mirvok::testing::end_program(std::exchange(first.command, -1))));
    }
    log = mirvok::testing::file_bytes(service_log);
    EXPECT_EQ(count(log, "GET /v1/users/u-lin "), 0u) << log;
    EXPECT_NE(log.find("stopped"), std::string::npos) << log;
}

}  // namespace
}  // namespace mirvok::app

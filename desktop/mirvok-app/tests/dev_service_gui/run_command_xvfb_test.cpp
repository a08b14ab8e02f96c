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
#include <string>

#include "testing/dev_settings.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;

// Starts the first copy, waits for its window and moves it aside, then the second beside it;
// pictures both, signs each in ($3/$4 first account, $5/$6 second), waits, sets the grown
// windows side by side and pictures them. The first opens the one-to-one conversation (the
// second row, under the newer group), pictures it, sends $7 with Enter and pictures both
// windows again; then both commands end. Prints "first=<id>" and "second=<id>" once each window
// was seen.
constexpr const char* kScript = R"(#!/bin/sh
src="$1"; shots="$2"
window_other_than() {
  for i in $(seq 1200); do
    for w in $(xdotool search --name '^MIRVOK$' 2>/dev/null); do
      [ "$w" != "$1" ] && { echo "$w"; return; }
    done
    sleep 0.05
  done
}
focus() {
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus "$1" 2>/dev/null
  sleep 0.3
}
sign_in() {
  focus "$1"
  xdotool mousemove --window "$1" 190 243 click 1
  sleep 0.2
  xdotool type --delay 30 "$2"
  xdotool key Tab
  xdotool type --delay 30 "$3"
  xdotool mousemove --window "$1" 190 338 click 1
}
bash "$src/scripts/run.sh" > "$MIRVOK_DEV_DIR/first.log" 2>&1 & first_pid=$!
first=$(window_other_than none)
echo "first=$first"
[ -n "$first" ] && xdotool windowmove "$first" 20 60
bash "$src/scripts/run.sh" --second > "$MIRVOK_DEV_DIR/second.log" 2>&1 & second_pid=$!
second=$(window_other_than "$first")
echo "second=$second"
if [ -n "$first" ] && [ -n "$second" ]; then
  xdotool windowmove "$second" 620 60
  sleep 2
  import -window "$first" "$shots/run-first-sign-in.png"
  import -window "$second" "$shots/run-second-sign-in.png"
  sign_in "$first" "$3" "$4"
  sign_in "$second" "$5" "$6"
  sleep 6
  xdotool windowmove "$first" 0 40
  xdotool windowmove "$second" 1120 40
  sleep 1
  import -window root "$shots/run-both-after-sign-in.png"
  import -window "$second" "$shots/run-second-before.png"
  focus "$first"
  xdotool mousemove --window "$first" 200 220 click 1
  sleep 3
  import -window "$first" "$shots/run-first-conversation.png"
  xdotool mousemove --window "$first" 680 668 click 1
  sleep 0.3
  xdotool type --delay 30 "$7"
  xdotool key Return
  sleep 4
  import -window "$first" "$shots/run-first-sent.png"
  import -window "$second" "$shots/run-second-received.png"
  import -window root "$shots/run-both-after-sending.png"
fi
kill -TERM $second_pid; wait $second_pid
kill -TERM $first_pid; wait $first_pid
echo "ended"
)";

std::size_t count(const std::string& text, const std::string& line) {
    std::size_t n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        ++n;
    }
    return n;
}

bool has_tools() {
    return std::system(
               "command -v xvfb-run > /dev/null && command -v xdotool > /dev/null && "
               "command -v import > /dev/null") == 0;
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
        std::ofstream(dir_ / "drive.sh") << kScript;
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

TEST_F(RunCommand, TwoCopiesShowTheDevelopmentLineAndSignInAsTheTwoAccounts) {
    if (!has_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    fs::create_directories(dir_ / "dev");
    const fs::path out = dir_ / "out.txt";
    const std::string command =
        env_ + " xvfb-run -a -s '-screen 0 2240x800x24' sh '" + (dir_ / "drive.sh").string() +
        "' '" MIRVOK_SOURCE_DIR "' '" + fs::path(MIRVOK_ARTIFACTS_DIR).string() +
        "' linxiao mirvok-demo-1 chenmo mirvok-demo-2 'Hello from the run test' > '" +
        out.string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << mirvok::testing::read_text_file(out);
    const std::string text = mirvok::testing::read_text_file(out);
    EXPECT_EQ(text.find("first=\n"), std::string::npos) << "no first window: " << text;
    EXPECT_EQ(text.find("second=\n"), std::string::npos) << "no second window: " << text;
    EXPECT_NE(text.find("ended"), std::string::npos) << text;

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
    const QImage before(QString::fromStdString(artifact("run-second-before.png")));
    const QImage after(QString::fromStdString(artifact("run-second-received.png")));
    ASSERT_EQ(before.size(), QSize(1080, 700));
    ASSERT_EQ(after.size(), QSize(1080, 700));
    const QRect top_row(64, 128, 264, 62);
    EXPECT_NE(before.copy(top_row), after.copy(top_row)) << "the second's list did not change";
}

}  // namespace
}  // namespace mirvok::app

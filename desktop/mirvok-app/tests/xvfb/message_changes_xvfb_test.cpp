// Message changes between two copies of the real program under Xvfb: the README's run command
// starts the development service with 林晓's copy, and its --second form 陈默's beside it. 林晓
// replies to 陈默's "那就早上八点见。" (the banner shows); 陈默 recalls it from his menu and
// confirms; once the service logged the recall and 林晓's sync of the changes, her banner goes
// and the row turns into the recall notice. 陈默 then edits "你好！周末有空吗？" and her row of it
// changes. Where to click is read from the programs' test status; every wait is on the service's
// log or on the screen's pixels. Pictures of both windows before and after go under the build
// tree's artifacts.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gallery_run.hpp"
#include "testing/build_paths.hpp"
#include "testing/temp_dir.hpp"
#include "testing/wait_until.hpp"
#include "testing/xvfb_run.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;
using mirvok::testing::TestStatus;
using test::count_pixels;

using test::click_at;
using test::rect_from;

std::optional<TestStatus> painted_row(const TestStatus& s, std::uint64_t seq) {
    for (const auto& row : s.value("message_rows", TestStatus::array())) {
        if (row.value("seq", 0u) == seq && row["bubble"].is_array()) {
            return row;
        }
    }
    return std::nullopt;
}

// 陈默's "那就早上八点见。" and "你好！周末有空吗？" in the world's one-to-one history.
constexpr std::uint64_t kRecalled = 8;
constexpr std::uint64_t kEdited = 2;
// Where a window's conversation header ends, in the window.
constexpr int kHeaderBottom = 100;

struct Copy {
    pid_t command = -1;
    std::string window;
    mirvok::testing::TestStatusFile status;
    ~Copy() { mirvok::testing::end_program(command); }
};

TEST(MessageChangesXvfb, ARecallEndsTheOtherSidesReplyAndAnEditReachesItsRow) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "message-changes";
    fs::create_directories(artifacts);
    mirvok::testing::TempDir dir;
    const fs::path dev = dir.path() / "dev";
    fs::create_directories(dev);
    fs::create_directories(dir.path() / "run");
    fs::permissions(dir.path() / "run", fs::perms::owner_all);
    const auto screen = mirvok::testing::XvfbScreen::start(dir.path() / "screen", "2240x800x24");
    ASSERT_TRUE(screen) << "no X server";
    const auto env = mirvok::testing::run_command_environment(dir.path(), dev);
    const auto run_command = [&](const std::string& name, std::vector<std::string> args) {
        auto copy_env = env;
        copy_env["MIRVOK_TEST_STATUS"] = (dev / (name + ".status")).string();
        args.insert(args.begin(),
                    {"bash", (mirvok::testing::source_dir() / "scripts/run.sh").string()});
        return screen->launch(std::move(args), copy_env, dev / (name + ".log"));
    };
    // Her copy first (it owns the service), his beside it.
    Copy lin{-1, "", mirvok::testing::TestStatusFile(dev / "first.status")};
    Copy chen{-1, "", mirvok::testing::TestStatusFile(dev / "second.status")};
    const auto lin_written = mirvok::testing::status_written_since(lin.status.path());
    lin.command = run_command("first", {});
    lin.window = screen->wait_for_window("", mirvok::testing::kXvfbDeadline, lin_written);
    ASSERT_FALSE(lin.window.empty()) << mirvok::testing::file_bytes(dev / "first.log");
    screen->x("xdotool windowmove " + lin.window + " 20 60");
    const auto chen_written = mirvok::testing::status_written_since(chen.status.path());
    chen.command = run_command("second", {"--second"});
    chen.window = screen->wait_for_window(lin.window, mirvok::testing::kXvfbDeadline, chen_written);
    ASSERT_FALSE(chen.window.empty()) << mirvok::testing::file_bytes(dev / "second.log");
    screen->x("xdotool windowmove " + chen.window + " 620 60");

    const auto reach = [](Copy& copy, const char* what,
                          const std::function<bool(const TestStatus&)>& state) {
        auto found = copy.status.wait_for(state, mirvok::testing::kXvfbDeadline);
        EXPECT_TRUE(found) << what << ": " << copy.status.last();
        return found;
    };
    const fs::path service_log = dev / "service" / "service.log";
    const auto logged = [&](const std::string& line) {
        const bool found = mirvok::testing::wait_for_file_text(service_log, line);
        EXPECT_TRUE(found) << line << "\n" << mirvok::testing::file_bytes(service_log);
        return found;
    };
    const auto shoot = [&](const std::string& name) {
        const fs::path path = artifacts / name;
        EXPECT_TRUE(screen->picture("root", path)) << name;
        return QImage(QString::fromStdString(path.string()));
    };
    // Pictures the screen until `area` differs from `before` in more than `least` pixels.
    const auto changes = [&](const QImage& before, const QRect& area, int least,
                             const std::string& name) {
        const fs::path path = artifacts / name;
        return mirvok::testing::wait_until(
            [&] {
                screen->picture("root", path, std::chrono::seconds(5));
                return test::differing_pixels(before, QImage(QString::fromStdString(path.string())),
                                              area) > least;
            },
            mirvok::testing::kXvfbDeadline);
    };
    // A right click on the row's bubble, then a click on the menu's action `number`.
    const auto menu_action = [&](Copy& copy, std::uint64_t seq, int number) {
        const auto row = reach(copy, "the row painted", [seq](const TestStatus& s) {
            return painted_row(s, seq).has_value();
        });
        if (!row) {
            return false;
        }
        click_at(*screen, rect_from((*painted_row(*row, seq))["bubble"]).center(), 3);
        const std::string id = "message-menu-action-" + std::to_string(number);
        const auto menu = reach(
            copy, "the menu", [&](const TestStatus& s) { return s["popup_entries"].contains(id); });
        if (!menu) {
            return false;
        }
        click_at(*screen, rect_from((*menu)["popup_entries"][id]).center(), 1);
        return true;
    };

    for (Copy* copy : {&lin, &chen}) {
        reach(*copy, "sign-in window", mirvok::testing::sign_in_ready);
    }
    const auto signed_in = [](const TestStatus& s) {
        return mirvok::testing::workspace_connected(s, 2);
    };
    mirvok::testing::sign_in_with_password(*screen, lin.window, "linxiao", "mirvok-demo-1");
    mirvok::testing::sign_in_with_password(*screen, chen.window, "chenmo", "mirvok-demo-2");
    ASSERT_TRUE(reach(lin, "her sign-in", signed_in));
    ASSERT_TRUE(reach(chen, "his sign-in", signed_in));
    screen->x("xdotool windowmove " + lin.window + " 0 40");
    screen->x("xdotool windowmove " + chen.window + " 1120 40");
    // Each opens their one-to-one conversation, the second row of both lists.
    const auto open_with = [&](Copy& copy, const char* peer) {
        screen->focus(copy.window);
        screen->click(copy.window, 200, 220);
        return reach(copy, "the conversation", [peer](const TestStatus& s) {
            return s["open"].is_object() && s["open"].value("id", "") == peer &&
                   s["timeline"].value("count", 0u) >= 7;
        });
    };
    ASSERT_TRUE(open_with(lin, "u-chen"));
    ASSERT_TRUE(open_with(chen, "u-lin"));

    // 林晓 replies to "那就早上八点见。" (sequence 8): the banner over her input.
    screen->focus(lin.window);
    ASSERT_TRUE(menu_action(lin, kRecalled, 0));
    const auto replying = reach(lin, "her reply banner", [](const TestStatus& s) {
        return s["composer"]["reply"].is_array();
    });
    ASSERT_TRUE(replying);
    const QRect banner = rect_from((*replying)["composer"]["reply"]);
    const QRect recalled_bubble = rect_from((*painted_row(*replying, kRecalled))["bubble"]);
    const QImage before = shoot("both-before.png");

    // 陈默 recalls it from his menu and confirms.
    screen->focus(chen.window);
    ASSERT_TRUE(menu_action(chen, kRecalled, 5));
    const auto dialog = reach(chen, "the recall's question", [](const TestStatus& s) {
        return s["popup_entries"].contains("confirm-dialog-confirm");
    });
    ASSERT_TRUE(dialog);
    click_at(*screen, rect_from((*dialog)["popup_entries"]["confirm-dialog-confirm"]).center(), 1);
    ASSERT_TRUE(logged("POST /v1/message/revoke 200\n"));
    ASSERT_TRUE(logged("EXTRA u-lin 1:u-chen"));
    // Her banner goes and the row turns into the notice: both regions change on the screen.
    EXPECT_TRUE(
        changes(before, banner, banner.width() * banner.height() / 20, "both-after-recall.png"))
        << "her reply banner stayed";
    EXPECT_TRUE(
        changes(before, recalled_bubble, recalled_bubble.width() * 2, "both-after-recall.png"))
        << "her row of the recalled text did not change";
    EXPECT_TRUE(reach(lin, "the recall notice, no banner", [](const TestStatus& s) {
        const auto& rows = s.value("message_rows", TestStatus::array());
        return s["composer"]["reply"].is_null() &&
               std::ranges::any_of(rows, [](const TestStatus& row) {
                   return row.value("seq", 0u) == kRecalled && row.value("notice", false);
               });
    }));

    // 陈默 edits his first text; her row of it changes. Both scroll up to it first.
    // Painted whole, below the conversation's header (the windows stand at y 40).
    const auto has_edited_row = [](const TestStatus& s) {
        const auto row = painted_row(s, kEdited);
        return row && rect_from((*row)["bubble"]).top() >= 40 + kHeaderBottom;
    };
    for (Copy* copy : {&lin, &chen}) {
        const auto painted = reach(*copy, "a painted row", [](const TestStatus& s) {
            const auto& rows = s.value("message_rows", TestStatus::array());
            return std::ranges::any_of(
                rows, [](const TestStatus& row) { return row["bubble"].is_array(); });
        });
        if (!painted) {
            continue;
        }
        QPoint over;
        for (const auto& row : (*painted)["message_rows"]) {
            if (row["bubble"].is_array()) {
                over = rect_from(row["bubble"]).center();
            }
        }
        for (int turn = 0; turn < 12 && !has_edited_row(*painted); ++turn) {
            click_at(*screen, over, 4);
            if (copy->status.wait_for(has_edited_row, std::chrono::seconds(2))) {
                break;
            }
        }
    }
    const auto lin_sees = reach(lin, "her row of his first text", has_edited_row);
    ASSERT_TRUE(lin_sees);
    const QRect edited_bubble = rect_from((*painted_row(*lin_sees, kEdited))["bubble"]);
    const QImage before_edit = shoot("both-before-edit.png");
    screen->focus(chen.window);
    ASSERT_TRUE(menu_action(chen, kEdited, 4));
    ASSERT_TRUE(reach(chen, "his edit",
                      [](const TestStatus& s) { return s["composer"].value("editing", false); }));
    screen->keys("ctrl+a");
    screen->type("See you on Sunday instead?");
    screen->keys("Return");
    ASSERT_TRUE(logged("EDIT u-chen 1:u-lin message "));
    EXPECT_TRUE(
        changes(before_edit, edited_bubble, edited_bubble.width() * 2, "both-after-edit.png"))
        << "her row of the edited text did not change";
}

}  // namespace
}  // namespace mirvok::app

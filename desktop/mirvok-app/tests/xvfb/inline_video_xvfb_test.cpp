// The video that plays silently in its card, in the real program under Xvfb with openbox: the
// README's run command starts the development service and a portable copy, which signs in as
// 陈默 and opens the gallery with 赵磊. A video card plays (its region changes between two
// pictures of the window), its thread "mirvok-video-pr" runs in the program; minimised, the
// thread is gone; raised, it plays again. Pictures under the build tree's artifacts.
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "gallery_run.hpp"
#include "testing/build_paths.hpp"
#include "testing/file_bytes.hpp"
#include "testing/xvfb_run.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;
using mirvok::testing::TestStatus;

constexpr std::chrono::milliseconds kMovingPicture{1500};
// How long a wheel notch may take to show in the status before it is taken as lost.
constexpr std::chrono::seconds kLostNotch{5};

using mirvok::testing::file_bytes;

// The program whose environment names this run's status file.
std::optional<int> program_pid(const fs::path& status_file) {
    const std::string wanted = "MIRVOK_TEST_STATUS=" + status_file.string();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::string comm = file_bytes(entry.path() / "comm");
        if (comm.rfind("mirvok-desktop", 0) != 0) {
            continue;
        }
        const std::string environ = file_bytes(entry.path() / "environ");
        std::istringstream variables(environ);
        for (std::string variable; std::getline(variables, variable, '\0');) {
            if (variable == wanted) {
                return std::stoi(name);
            }
        }
    }
    return std::nullopt;
}

bool preview_thread_runs(int pid) {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        if (file_bytes(task.path() / "comm") == "mirvok-video-pr\n") {
            return true;
        }
    }
    return false;
}

// Where the window's client area stands on the screen ("Position: 20,40").
std::optional<QPoint> window_origin(const test::GalleryRun& run) {
    const std::string text = run.screen().x_output("xdotool getwindowgeometry " + run.window());
    const std::size_t at = text.find("Position: ");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    int x = 0;
    int y = 0;
    if (std::sscanf(text.c_str() + at, "Position: %d,%d", &x, &y) != 2) {
        return std::nullopt;
    }
    return QPoint(x, y);
}

bool plays_with_frame(const TestStatus& s) {
    return s.is_object() && s.contains("inline_video") && s["inline_video"].is_object() &&
           s["inline_video"].value("frame", false);
}

// The playing card's rect in the window, from the status line that shows it.
std::optional<QRect> playing_card(const TestStatus& s) {
    if (!plays_with_frame(s) || !s.contains("cards")) {
        return std::nullopt;
    }
    const std::string id =
        "preview-" + std::to_string(s["inline_video"].value("seq", 0u)) + "-None";
    for (const auto& card : s["cards"]) {
        if (card.value("id", "") == id) {
            return test::rect_from(card["rect"]);
        }
    }
    return std::nullopt;
}

TEST(InlineVideoXvfb, AVideoPlaysInItsCardStopsWhenMinimisedAndPlaysAgainRaised) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "inline-video";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    run.with_window_manager();
    ASSERT_TRUE(run.open_gallery(7));
    ASSERT_TRUE(run.reach("a video playing in its card", plays_with_frame));
    const std::optional<int> pid = program_pid(run.status().path());
    ASSERT_TRUE(pid);
    EXPECT_TRUE(preview_thread_runs(*pid));

    // Two pictures of the screen whose playing card's regions differ: the card moves. The
    // playing row may only touch the viewport, and the cards around it still fill in: the wheel
    // brings a playing card whole into the timeline and the check repeats until two pictures
    // were taken with the card in one place. A playing window never settles, so each picture
    // is the last one its short wait took.
    const std::optional<QPoint> origin = window_origin(run);
    ASSERT_TRUE(origin);
    const auto whole = [](const QRect& r) { return r.top() >= 100 && r.bottom() <= 620; };
    const fs::path first = artifacts / "playing-first.png";
    const fs::path second = artifacts / "playing-second.png";
    std::optional<QRect> card;
    // The wheel turns one notch toward the card and turns again only once a line shows the
    // card moved: a busy program draws a notch late, and notches taken on its older lines
    // scrolled the videos out of the timeline, where none plays.
    std::optional<QRect> notched_from;
    auto notched_at = std::chrono::steady_clock::now();
    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] {
            card = playing_card(run.newest_status());
            if (!card) {
                return false;  // between two videos, the next one has no frame yet
            }
            if (!whole(*card)) {
                const auto now = std::chrono::steady_clock::now();
                if (card != notched_from || now - notched_at >= kLostNotch) {
                    const int button = card->top() < 100 ? 4 : 5;  // up : down
                    test::click_at(run.screen(), *origin + QPoint(700, 300), button);
                    notched_from = card;
                    notched_at = now;
                }
                return false;
            }
            const QRect on_screen = card->translated(*origin);
            run.screen().picture("root", first, kMovingPicture);
            run.screen().picture("root", second, kMovingPicture);
            if (playing_card(run.newest_status()) != card) {
                return false;
            }
            const QImage before = QImage(QString::fromStdString(first.string())).copy(on_screen);
            const QImage after = QImage(QString::fromStdString(second.string())).copy(on_screen);
            return !before.isNull() && before != after;
        },
        mirvok::testing::kXvfbDeadline))
        << "no playing card whose region changed: " << run.status().last();

    run.screen().x("xdotool windowminimize " + run.window());
    EXPECT_TRUE(mirvok::testing::wait_until([&] { return !preview_thread_runs(*pid); },
                                            mirvok::testing::kXvfbDeadline))
        << "the preview thread still runs while minimised";

    run.screen().x("xdotool windowactivate --sync " + run.window());
    EXPECT_TRUE(mirvok::testing::wait_until([&] { return preview_thread_runs(*pid); },
                                            mirvok::testing::kXvfbDeadline))
        << "raised, the preview did not start again: " << run.status().last();
    EXPECT_TRUE(run.reach("playing again", plays_with_frame));
    run.screen().picture("root", artifacts / "raised.png", kMovingPicture);
    EXPECT_TRUE(fs::exists(artifacts / "raised.png"));
    run.end();
}

}  // namespace
}  // namespace mirvok::app

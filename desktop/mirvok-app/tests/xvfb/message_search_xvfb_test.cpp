// The real program's message search under Xvfb: the run command starts the development service
// and a portable copy, which signs in as 林晓 with no conversation open. Ctrl+F opens the search
// pane; "相机", pasted into it in one step, sends one search to the service once the input pauses
// (its log); the hit of 陈默's "我带相机 📷" in 周末小队 shows (pixels in its row); a click opens
// that conversation at the message; "本地缓存" then shows the hit from the local cache with no
// further search in the service's log. Where to click is read from the program's test status, in
// the window's coordinates; pictures of the window go under the build tree's artifacts.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "gallery_run.hpp"
#include "testing/build_paths.hpp"
#include "testing/wait_until.hpp"
#include "testing/xvfb_run.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;
using mirvok::testing::TestStatus;
using test::count_pixels;
using test::rect_from;

constexpr const char* kSearchLine = "SEARCH u-lin 相机 1\n";

std::size_t occurrences(const std::string& text, const std::string& line) {
    std::size_t count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos;
         at = text.find(line, at + line.size())) {
        ++count;
    }
    return count;
}

bool hit_in_weekend(const TestStatus& s) {
    const TestStatus& search = s["message_search"];
    if (!search.value("open", false)) {
        return false;
    }
    for (const auto& hit : search["hits"]) {
        if (hit["conversation"].value("id", "") == "g-weekend") {
            return true;
        }
    }
    return false;
}

TestStatus weekend_hit(const TestStatus& s) {
    for (const auto& hit : s["message_search"]["hits"]) {
        if (hit["conversation"].value("id", "") == "g-weekend") {
            return hit;
        }
    }
    return TestStatus();
}

// Clicks the middle of a rectangle of the window's coordinates.
void click_in(const mirvok::testing::XvfbScreen& screen, const std::string& window,
              const QRect& rect) {
    screen.click(window, rect.center().x(), rect.center().y());
}

// Pictures the window into `shot` until `area` holds more than `least` pixels that pass `test`.
bool window_shows(const mirvok::testing::XvfbScreen& screen, const std::string& window,
                  const fs::path& shot, const QRect& area, const std::function<bool(QColor)>& test,
                  int least) {
    return mirvok::testing::wait_until(
        [&] {
            screen.picture(window, shot, std::chrono::seconds(5));
            return count_pixels(QImage(QString::fromStdString(shot.string())), area, test) > least;
        },
        mirvok::testing::kXvfbDeadline);
}

// The title's dark strokes on the row's light fill.
bool dark_title(QColor c) {
    return c.red() < 90 && c.green() < 90 && c.blue() < 110;
}

TEST(MessageSearchXvfb, TypedTermSearchesOnceAfterThePauseAndAHitOpensItsMessage) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "message-search";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    ASSERT_TRUE(run.start_signed_out());
    mirvok::testing::XvfbScreen& screen = run.screen();
    mirvok::testing::sign_in_with_password(screen, run.window(), "linxiao", "mirvok-demo-1");
    ASSERT_TRUE(run.reach("signed in", [](const TestStatus& s) {
        return mirvok::testing::workspace_connected(s, 2) && s["open"].is_null();
    }));

    screen.focus(run.window());
    screen.keys("ctrl+f");
    ASSERT_TRUE(run.reach("the search pane", [](const TestStatus& s) {
        return s["message_search"].value("open", false);
    }));
    // One edit however loaded the machine: typed key by key, a pause could end between the keys.
    const fs::path term = run.dir() / "term.txt";
    std::ofstream(term) << "相机";
    // xclip stays behind as the clipboard's owner until the screen goes.
    ASSERT_EQ(screen.x("xclip -selection clipboard -t UTF8_STRING -i '" + term.string() + "'"), 0);
    screen.keys("ctrl+v");
    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] { return run.service_log().find(kSearchLine) != std::string::npos; },
        mirvok::testing::kXvfbDeadline))
        << run.service_log();
    const auto found =
        run.reach("the hit in 周末小队", [](const TestStatus& s) { return hit_in_weekend(s); });
    ASSERT_TRUE(found);
    const QRect row = rect_from(weekend_hit(*found)["rect"]);
    const fs::path hits_shot = artifacts / "service-hits.png";
    EXPECT_TRUE(window_shows(screen, run.window(), hits_shot, row, dark_title, 20))
        << "no hit painted: " << hits_shot;
    // One search, of the whole term: none for "相" alone and no second one.
    const std::string log = run.service_log();
    EXPECT_EQ(occurrences(log, "SEARCH "), 1u) << log;
    EXPECT_EQ(occurrences(log, kSearchLine), 1u) << log;

    const std::uint64_t seq = weekend_hit(*found).value("seq", 0u);
    ASSERT_GT(seq, 0u);
    click_in(screen, run.window(), row);
    const auto opened = run.reach("周末小队 at the message", [&](const TestStatus& s) {
        return s["open"].is_object() && s["open"].value("id", "") == "g-weekend" &&
               s["message_search"]["located"] == TestStatus(seq);
    });
    ASSERT_TRUE(opened) << mirvok::testing::file_bytes(run.dev() / "copy.log");
    screen.picture(run.window(), artifacts / "opened.png", std::chrono::seconds(5));

    // The local cache holds the opened conversation's history: its hit shows from there, and
    // the service is asked nothing more.
    ASSERT_TRUE((*opened)["message_search"].value("open", false));
    const QRect local = rect_from((*opened)["message_search"]["local_button"]);
    click_in(screen, run.window(), local);
    const auto local_found = run.reach("the local hit in 周末小队", [](const TestStatus& s) {
        return s["message_search"].value("local", false) &&
               !s["message_search"].value("running", true) && hit_in_weekend(s);
    });
    ASSERT_TRUE(local_found);
    const QRect local_row = rect_from(weekend_hit(*local_found)["rect"]);
    EXPECT_EQ(weekend_hit(*local_found).value("seq", 0u), seq);
    const fs::path local_shot = artifacts / "local-hits.png";
    EXPECT_TRUE(window_shows(screen, run.window(), local_shot, local_row, dark_title, 20))
        << "no local hit painted: " << local_shot;
    EXPECT_EQ(occurrences(run.service_log(), "SEARCH "), 1u) << run.service_log();
}

}  // namespace
}  // namespace mirvok::app

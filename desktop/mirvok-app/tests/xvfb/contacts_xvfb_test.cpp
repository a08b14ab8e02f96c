// The real program's contacts pane under Xvfb: the run command starts the development service
// and a portable copy, which signs in as 周航. "nav-contacts" loads the directory (friend/sync
// in the service's log) and the list's region changes; a typed filter narrows it; "directory-more"
// → "好友申请" → "接受" is recorded by the service as friend/sure and the row changes; the
// blacklist and a found user are pictured, and the list again in the dark theme. Where to click
// is read from the program's test status, in the window's coordinates; pictures go under the
// build tree's artifacts.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <string>

#include "gallery_run.hpp"
#include "testing/build_paths.hpp"
#include "testing/wait_until.hpp"
#include "testing/xvfb_run.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;
using mirvok::testing::TestStatus;
using test::rect_from;

QImage picture(const mirvok::testing::XvfbScreen& screen, const std::string& window,
               const fs::path& shot) {
    screen.picture(window, shot, std::chrono::seconds(5));
    return QImage(QString::fromStdString(shot.string()));
}

// How many pixels of `area` differ clearly between two pictures.
int changed_pixels(const QImage& before, const QImage& after, const QRect& area) {
    int n = 0;
    const QRect inside = area.intersected(before.rect()).intersected(after.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor a = before.pixelColor(x, y);
            const QColor b = after.pixelColor(x, y);
            n += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                             std::abs(a.blue() - b.blue()) >
                         60
                     ? 1
                     : 0;
        }
    }
    return n;
}

// Pictures the window into `shot` until `area` differs from `before` in more than `least` pixels.
bool area_changes(const mirvok::testing::XvfbScreen& screen, const std::string& window,
                  const fs::path& shot, const QImage& before, const QRect& area, int least) {
    return mirvok::testing::wait_until(
        [&] { return changed_pixels(before, picture(screen, window, shot), area) > least; },
        mirvok::testing::kXvfbDeadline);
}

void click_rect(const mirvok::testing::XvfbScreen& screen, const std::string& window,
                const TestStatus& rect) {
    const QPoint at = rect_from(rect).center();
    screen.click(window, at.x(), at.y());
}

bool logged(const test::GalleryRun& run, const std::string& line) {
    return mirvok::testing::wait_until(
        [&] { return run.service_log().find(line) != std::string::npos; },
        mirvok::testing::kXvfbDeadline);
}

TestStatus directory_of(const TestStatus& s) {
    return s["pane"]["directory"];
}

// Goes back to the contacts page when another page shows, then opens "directory-more" and
// chooses the entry of `page`.
bool choose_contacts_menu(test::GalleryRun& run, int page) {
    mirvok::testing::XvfbScreen& screen = run.screen();
    const auto shown = run.reach("the header", [](const TestStatus& s) {
        return directory_of(s)["back"].is_array() || directory_of(s)["more"].is_array();
    });
    if (!shown) {
        return false;
    }
    if (directory_of(*shown)["back"].is_array()) {
        click_rect(screen, run.window(), directory_of(*shown)["back"]);
    }
    const auto contacts = run.reach("the contacts page", [](const TestStatus& s) {
        return directory_of(s)["more"].is_array();
    });
    if (!contacts) {
        return false;
    }
    click_rect(screen, run.window(), directory_of(*contacts)["more"]);
    const std::string entry = "contacts-menu-" + std::to_string(page);
    const auto menu = run.reach("the contacts menu", [&](const TestStatus& s) {
        return s["popup_entries"].contains(entry);
    });
    if (!menu) {
        return false;
    }
    test::click_at(screen, rect_from((*menu)["popup_entries"][entry]).center(), 1);
    return run
        .reach("the chosen page",
               [&](const TestStatus& s) { return s["pane"].value("directory_page", 0) == page; })
        .has_value();
}

// Signs in as 周航 and opens the contacts tab until the directory is loaded; the list's region
// changed from what the conversations tab showed there.
std::optional<TestStatus> open_contacts(test::GalleryRun& run, const fs::path& before_shot,
                                        const fs::path& after_shot) {
    mirvok::testing::XvfbScreen& screen = run.screen();
    mirvok::testing::sign_in_with_password(screen, run.window(), "zhouhang", "mirvok-demo-6");
    const auto signed_in = run.reach("signed in", [](const TestStatus& s) {
        return mirvok::testing::workspace_connected(s) && directory_of(s)["tab"].is_array();
    });
    if (!signed_in) {
        return std::nullopt;
    }
    const QImage before = picture(screen, run.window(), before_shot);
    click_rect(screen, run.window(), directory_of(*signed_in)["tab"]);
    const auto loaded = run.reach("the loaded directory", [](const TestStatus& s) {
        return directory_of(s).value("load_state", 0) == 2 && directory_of(s)["list"].is_array() &&
               directory_of(s).value("items", 0) > 10;
    });
    if (!loaded) {
        return std::nullopt;
    }
    EXPECT_TRUE(logged(run, "GET /v1/friend/sync 200")) << run.service_log();
    EXPECT_TRUE(area_changes(screen, run.window(), after_shot, before,
                             rect_from(directory_of(*loaded)["list"]), 200))
        << "the list's region did not change: " << after_shot;
    return loaded;
}

TEST(ContactsXvfb, TheDirectoryLoadsFiltersAndAnswersARequest) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "contacts";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    ASSERT_TRUE(run.start_signed_out());
    mirvok::testing::XvfbScreen& screen = run.screen();
    const auto loaded =
        open_contacts(run, artifacts / "conversations.png", artifacts / "list-light.png");
    ASSERT_TRUE(loaded) << mirvok::testing::file_bytes(run.dev() / "copy.log");
    const std::size_t all = directory_of(*loaded).value("items", 0u);

    // A typed filter narrows the list: "an" is in Ivan's name, not in most others.
    click_rect(screen, run.window(), directory_of(*loaded)["filter"]);
    screen.type("an");
    const auto filtered = run.reach("the filtered list", [&](const TestStatus& s) {
        const std::size_t items = directory_of(s).value("items", 0u);
        return items > 0 && items < all;
    });
    ASSERT_TRUE(filtered);
    picture(screen, run.window(), artifacts / "list-filtered.png");
    screen.keys("ctrl+a BackSpace");

    // "directory-more" → "好友申请" → "接受".
    ASSERT_TRUE(choose_contacts_menu(run, 3));
    const auto requests = run.reach("the request page", [](const TestStatus& s) {
        return s["pane"].value("directory_page", 0) == 3 && !directory_of(s)["approve"].empty();
    });
    ASSERT_TRUE(requests);
    const fs::path requests_shot = artifacts / "requests.png";
    const QImage before_answer = picture(screen, run.window(), requests_shot);
    // The one request that waits with its token.
    const TestStatus approve = directory_of(*requests)["approve"].begin().value();
    click_rect(screen, run.window(), approve);
    EXPECT_TRUE(logged(run, "POST /v1/friend/sure 200")) << run.service_log();
    QRect row = rect_from(approve);
    row.setLeft(0);
    row.setRight(row.right() + 200);
    EXPECT_TRUE(area_changes(screen, run.window(), artifacts / "request-answered.png",
                             before_answer, row, 100))
        << "the answered row did not change";

    // Back, then "directory-more" → "个人黑名单".
    ASSERT_TRUE(choose_contacts_menu(run, 4));
    EXPECT_TRUE(logged(run, "GET /v1/user/blacklists 200")) << run.service_log();
    picture(screen, run.window(), artifacts / "blacklist.png");

    // Back, "directory-add", a search that finds 路人甲.
    const auto blacklist = run.reach(
        "the back button", [](const TestStatus& s) { return directory_of(s)["back"].is_array(); });
    ASSERT_TRUE(blacklist);
    click_rect(screen, run.window(), directory_of(*blacklist)["back"]);
    const auto page0 = run.reach(
        "the add button", [](const TestStatus& s) { return directory_of(s)["add"].is_array(); });
    ASSERT_TRUE(page0);
    click_rect(screen, run.window(), directory_of(*page0)["add"]);
    ASSERT_TRUE(run.reach("the add-friend page", [](const TestStatus& s) {
        return s["pane"].value("directory_page", 0) == 1;
    }));
    screen.type("passerby");
    screen.keys("Return");
    ASSERT_TRUE(run.reach("the found user", [](const TestStatus& s) {
        return directory_of(s)["found"].is_array();
    })) << run.service_log();
    picture(screen, run.window(), artifacts / "found-user.png");

    // The list in the dark theme, after a restart on the same data without its saved sign-in.
    const fs::path data = run.dev() / "first" / "data";
    std::ofstream(data / "appearance.txt") << "dark";
    fs::remove(data / "session.dpapi");
    ASSERT_TRUE(run.restart_signed_out());
    ASSERT_TRUE(
        open_contacts(run, artifacts / "conversations-dark.png", artifacts / "list-dark.png"));
}

}  // namespace
}  // namespace mirvok::app

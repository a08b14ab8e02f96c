// The contact card in the real program under Xvfb: the run command starts the development service
// and a portable copy, which signs in as 周航 and opens his chat with 安然, whose newest message is
// 路人甲's card. A click on the card opens one "名片详情" window with 路人甲's name and "个人名片";
// "添加好友" is logged by the service as friend/apply and the card then reads "好友申请已发送". In
// the dark theme 读书会's card of 范彬 opens as "已是好友", and "发送消息" opens the chat with him.
// A directory row's menu opens a friend's "用户详情", whose saved remark reaches the service. Where
// to click is read from the program's test status; pictures of the card in the timeline, of its
// window (light, dark) and of the details go under the build tree's artifacts.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>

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

// The newest painted row that shows a contact card.
std::optional<TestStatus> newest_card_row(const TestStatus& s) {
    std::optional<TestStatus> found;
    for (const auto& row : s.value("message_rows", TestStatus::array())) {
        if (row["card"].is_array() && (!found || row.value("seq", 0u) > found->value("seq", 0u))) {
            found = row;
        }
    }
    return found;
}

// The open "名片详情" window.
std::optional<TestStatus> card_window_of(const TestStatus& s) {
    for (const TestStatus& window : s["utility"]["windows"]) {
        if (window.value("title", "") == "名片详情") {
            return window;
        }
    }
    return std::nullopt;
}

// Whether the status object names `id` with a rectangle.
bool shown_in(const TestStatus& object, const char* id) {
    return object.is_object() && object.contains(id) && object[id].is_array();
}

std::string card_text(const TestStatus& window, const char* id) {
    return window["texts"].value(id, std::string());
}

// How many pixels of `area` are far from the colour at its top left corner.
int card_marked_pixels(const QImage& image, const QRect& area) {
    const QColor ground = image.pixelColor(area.topLeft() + QPoint(2, 2));
    return test::count_pixels(image, area, [&](QColor c) {
        return std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                   std::abs(c.blue() - ground.blue()) >
               90;
    });
}

// Clicks the newest card of the open timeline and waits for its window to show `name` with the
// control `control`; pictures the timeline's card and the window.
std::optional<TestStatus> open_newest_card(test::GalleryRun& run, const std::string& name,
                                           const char* control, const fs::path& timeline_shot,
                                           const fs::path& window_shot) {
    mirvok::testing::XvfbScreen& screen = run.screen();
    const auto painted = run.reach(
        "a card painted", [](const TestStatus& s) { return newest_card_row(s).has_value(); });
    if (!painted) {
        return std::nullopt;
    }
    const QRect card = rect_from((*newest_card_row(*painted))["card"]);
    EXPECT_TRUE(run.screen_shows(timeline_shot, [&](const QImage& image) {
        // The name, the label and the icon on the card's ground.
        return card_marked_pixels(image, card) > 150;
    })) << timeline_shot;
    test::click_at(screen, card.center(), 1);
    const auto shown = run.reach("the card's window", [&](const TestStatus& s) {
        const auto window = card_window_of(s);
        return window && card_text(*window, "contact-card-name") == name &&
               shown_in((*window)["controls"], control);
    });
    if (!shown) {
        return std::nullopt;
    }
    const QRect frame = rect_from((*card_window_of(*shown))["rect"]);
    EXPECT_TRUE(run.screen_shows(window_shot, [&](const QImage& image) {
        return card_marked_pixels(image, frame.adjusted(8, 40, -8, -8)) > 300;
    })) << window_shot;
    return card_window_of(*shown);
}

TEST(ContactCardXvfb, ACardOpensItsWindowSendsAFriendRequestAndOpensAFriendsChat) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "contact-card";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    // 读书会 lists first, the chat with 安然 second.
    ASSERT_TRUE(run.open_conversation({"zhouhang", "mirvok-demo-6", 2, 219, "u-dir01"}, 3));
    mirvok::testing::XvfbScreen& screen = run.screen();

    const auto stranger =
        open_newest_card(run, "路人甲", "contact-card-add-friend", artifacts / "timeline-light.png",
                         artifacts / "stranger-light.png");
    ASSERT_TRUE(stranger) << run.service_log();
    EXPECT_EQ(card_text(*stranger, "contact-card-relation"), "个人名片");
    test::click_at(screen, rect_from((*stranger)["controls"]["contact-card-add-friend"]).center(),
                   1);
    EXPECT_TRUE(run.logged("POST /v1/friend/apply 200"));
    ASSERT_TRUE(run.reach("the request sent", [](const TestStatus& s) {
        const auto window = card_window_of(s);
        return window && card_text(*window, "contact-card-status") == "好友申请已发送";
    }));
    EXPECT_TRUE(screen.picture("root", artifacts / "stranger-request-sent.png"));

    // Dark, after a restart on the same data without its saved sign-in: 读书会's card of a friend.
    const fs::path data = run.dev() / "first" / "data";
    std::ofstream(data / "appearance.txt") << "dark";
    fs::remove(data / "session.dpapi");
    ASSERT_TRUE(run.restart_signed_out());
    mirvok::testing::sign_in_with_password(screen, run.window(), "zhouhang", "mirvok-demo-6");
    ASSERT_TRUE(run.reach("signed in", [](const TestStatus& s) {
        return mirvok::testing::workspace_connected(s, 2);
    }));
    screen.click(run.window(), 200, 157);
    ASSERT_TRUE(run.reach("读书会", [](const TestStatus& s) {
        return s["open"].is_object() && s["open"].value("id", "") == "g-reading";
    }));
    const auto friend_card =
        open_newest_card(run, "范彬", "contact-card-send-message", artifacts / "timeline-dark.png",
                         artifacts / "friend-dark.png");
    ASSERT_TRUE(friend_card) << run.service_log();
    EXPECT_EQ(card_text(*friend_card, "contact-card-relation"), "已是好友");
    test::click_at(screen,
                   rect_from((*friend_card)["controls"]["contact-card-send-message"]).center(), 1);
    EXPECT_TRUE(run.reach("the friend's chat", [](const TestStatus& s) {
        return s["open"].is_object() && s["open"].value("id", "") == "u-dir05" &&
               !card_window_of(s).has_value();
    }));
    EXPECT_TRUE(screen.picture("root", artifacts / "friend-chat-dark.png"));
}

// A right press on a directory row opens its menu; "用户详情" opens the person's details, where a
// new remark is saved: the service logs friend/remark.
TEST(ContactCardXvfb, AFriendsDetailsFromTheRowsMenuSaveARemark) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "contact-card";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    ASSERT_TRUE(run.start_signed_out());
    mirvok::testing::XvfbScreen& screen = run.screen();
    const std::string window = run.window();
    mirvok::testing::sign_in_with_password(screen, window, "zhouhang", "mirvok-demo-6");
    const auto signed_in = run.reach("signed in", [](const TestStatus& s) {
        return mirvok::testing::workspace_connected(s) && s["pane"]["directory"]["tab"].is_array();
    });
    ASSERT_TRUE(signed_in);
    const QPoint tab = rect_from((*signed_in)["pane"]["directory"]["tab"]).center();
    screen.click(window, tab.x(), tab.y());
    const char* row_id = "directory-entry-row-1:u-dir02";
    const auto listed = run.reach("Bella's row", [&](const TestStatus& s) {
        const TestStatus& directory = s["pane"]["directory"];
        return directory.value("load_state", 0) == 2 && shown_in(directory["rows"], row_id);
    });
    ASSERT_TRUE(listed);
    const QPoint row = rect_from((*listed)["pane"]["directory"]["rows"][row_id]).center();
    screen.x("xdotool mousemove --window " + window + " " + std::to_string(row.x()) + " " +
             std::to_string(row.y()) + " click 3");
    const auto menu = run.reach("the row's menu", [](const TestStatus& s) {
        return shown_in(s["popup_entries"], "entry-menu-detail");
    });
    ASSERT_TRUE(menu);
    test::click_at(screen, rect_from((*menu)["popup_entries"]["entry-menu-detail"]).center(), 1);
    const auto details = run.reach("用户详情", [](const TestStatus& s) {
        const TestStatus* w = test::clickable_window(s, "用户详情");
        return w != nullptr && shown_in((*w)["controls"], "friend_remark_input") &&
               shown_in((*w)["controls"], "save-friend-remark");
    });
    ASSERT_TRUE(details);
    TestStatus page;
    for (const TestStatus& w : (*details)["utility"]["windows"]) {
        if (w.value("title", "") == "用户详情") {
            page = w;
        }
    }
    EXPECT_TRUE(screen.picture("root", artifacts / "user-detail-light.png"));
    test::click_at(screen, rect_from(page["controls"]["friend_remark_input"]).center(), 1);
    screen.keys("ctrl+a BackSpace");
    screen.type("reading");
    test::click_at(screen, rect_from(page["controls"]["save-friend-remark"]).center(), 1);
    EXPECT_TRUE(run.logged("PUT /v1/friend/remark 200"));
    // The details opened the friend's chat, listed under the friend's name.
    EXPECT_TRUE(run.reach("Bella's chat", [](const TestStatus& s) {
        const auto& rows = s.value("rows", TestStatus::array());
        return s["open"].is_object() && s["open"].value("id", "") == "u-dir02" &&
               std::ranges::any_of(
                   rows, [](const TestStatus& r) { return r.value("id", "") == "u-dir02"; });
    }));
    EXPECT_TRUE(screen.picture("root", artifacts / "user-detail-saved.png"));
}

}  // namespace
}  // namespace mirvok::app

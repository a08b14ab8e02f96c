// The real program's located messages under Xvfb: the run command starts the development service
// and a portable copy, which signs in as 林晓 and opens 周末小队. Above its timeline the pinned
// banner reads "1/2" (its bookmark's gold on the screen), the reminder strip holds "记得带相机" and
// the "@" badge counts 陈默's mention of her, older than the newest page. "@" makes the service
// sync from five below the mention (its log), the context shows inline in the timeline's place
// (its highlighted target on the screen), the mention's completion reaches the service (its log);
// the back button returns to the timeline, where the badge is gone. "查看" on the reminder opens
// the context as a popup (on the screen), and Escape closes it. Where to click is read from the
// program's test status; pictures of each step go under the build tree's artifacts.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <optional>
#include <string>

#include "gallery_run.hpp"
#include "testing/build_paths.hpp"
#include "testing/wait_until.hpp"
#include "testing/xvfb_run.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;
using mirvok::testing::TestStatus;
using test::click_at;
using test::count_pixels;
using test::rect_from;

// The world's reminders of 林晓: the mention (id 1, message 70) and "记得带相机" (id 2).
constexpr const char* kMentionSyncLine = "HISTORY u-lin 2:g-weekend from 65 ";
constexpr const char* kCompletionLine = "REMINDERS DONE u-lin 1 version 3\n";

const TestStatus* button(const TestStatus& s, const std::string& id) {
    const TestStatus& buttons = s["located"]["buttons"];
    return buttons.contains(id) ? &buttons[id] : nullptr;
}

std::optional<std::string> pinned_button(const TestStatus& s) {
    for (const auto& [id, entry] : s["located"]["buttons"].items()) {
        if (id.starts_with("locate-pinned-")) {
            return id;
        }
    }
    return std::nullopt;
}

// The bookmark's #B57920.
bool bookmark_gold(QColor c) {
    return c.red() > 150 && c.green() > 90 && c.green() < 150 && c.blue() < 80;
}
// The "@" in the accent blue #3478C8.
bool accent_blue(QColor c) {
    return c.blue() > 160 && c.red() < 110 && c.green() > 90 && c.green() < 150;
}
// The located message's highlight #EEF2F6.
bool highlight(QColor c) {
    return c.red() == 0xEE && c.green() == 0xF2 && c.blue() == 0xF6;
}
// The conversation list's fill.
bool list_white(QColor c) {
    return c.red() == 255 && c.green() == 255 && c.blue() == 255;
}
// Dark text: the foreground #17253B and its anti-aliased edges.
bool dark_text(QColor c) {
    return c.red() < 90 && c.green() < 100 && c.blue() < 120;
}

int whole_screen(const fs::path& shot, bool (*test)(QColor)) {
    const QImage image(QString::fromStdString(shot.string()));
    return count_pixels(image, image.rect(), test);
}

TEST(LocatedXvfb, BannersMentionJumpInlineContextAndReminderPopup) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "located";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    // 林晓's list: the weekend group first.
    ASSERT_TRUE(run.open_conversation({"linxiao", "mirvok-demo-1", 2, 157, "g-weekend"}, 11));
    mirvok::testing::XvfbScreen& screen = run.screen();
    const fs::path service_log = run.dev() / "service" / "service.log";
    const auto logged = [&](const char* line) {
        return mirvok::testing::wait_for_file_text(service_log, line);
    };

    const auto banners = run.reach("the banner, the strip and the badge", [](const TestStatus& s) {
        const TestStatus* mention = button(s, "next-unread-mention");
        return s["located"]["pinned_position"] == "1/2" && pinned_button(s) &&
               button(s, "locate-reminder-2") && button(s, "complete-reminder-2") && mention &&
               (*mention)["enabled"] == true;
    });
    ASSERT_TRUE(banners);
    const QRect pinned = rect_from((*button(*banners, *pinned_button(*banners)))["rect"]);
    const QRect mention = rect_from((*button(*banners, "next-unread-mention"))["rect"]);
    const fs::path banners_shot = artifacts / "banners.png";
    EXPECT_TRUE(run.screen_shows(banners_shot,
                                 [&](const QImage& image) {
                                     return count_pixels(image, pinned, bookmark_gold) > 20 &&
                                            count_pixels(image, mention, accent_blue) > 15;
                                 }))
        << "no bookmark or no \"@\" on the screen: " << banners_shot;
    const int highlight_before = whole_screen(banners_shot, highlight);

    // "@": the context of the mention, inline, and its completion.
    click_at(screen, mention.center(), 1);
    EXPECT_TRUE(logged(kMentionSyncLine)) << mirvok::testing::file_bytes(service_log);
    const auto shown = run.reach("the inline context", [](const TestStatus& s) {
        const TestStatus& context = s["located"]["context"];
        return context.is_object() && context["inline"] == true && context["target"] == 70u &&
               context["shown"].get<unsigned>() > 1u &&
               button(s, "close-inline-message-context") != nullptr;
    });
    ASSERT_TRUE(shown);
    const fs::path inline_shot = artifacts / "inline-context.png";
    EXPECT_TRUE(run.screen_shows(inline_shot,
                                 [&](const QImage& image) {
                                     return count_pixels(image, image.rect(), highlight) >
                                            highlight_before + 4000;
                                 }))
        << "no highlighted message on the screen: " << inline_shot;
    EXPECT_TRUE(logged(kCompletionLine)) << mirvok::testing::file_bytes(service_log);

    // Back to the timeline: the mention done, no badge.
    click_at(screen, rect_from((*button(*shown, "close-inline-message-context"))["rect"]).center(),
             1);
    const auto back = run.reach("the timeline without the badge", [](const TestStatus& s) {
        return s["located"]["context"].is_null() && button(s, "complete-reminder-2") &&
               button(s, "next-unread-mention") == nullptr;
    });
    ASSERT_TRUE(back);
    screen.picture("root", artifacts / "returned.png", std::chrono::seconds(5));

    // "查看": the popup, closed with Escape.
    click_at(screen, rect_from((*button(*back, "locate-reminder-2"))["rect"]).center(), 1);
    const auto popup = run.reach("the popup context", [](const TestStatus& s) {
        const TestStatus& context = s["located"]["context"];
        return context.is_object() && context["inline"] == false &&
               s["located"]["popup"].is_array();
    });
    ASSERT_TRUE(popup);
    const QRect panel = rect_from((*popup)["located"]["popup"]);
    const QRect title_bar(panel.left(), panel.top(), panel.width(), 48);
    // Beside the panel, over the white conversation list: dimmed by the backdrop.
    const QRect beside(panel.left() - 120, panel.top() + panel.height() / 2, 100,
                       panel.height() / 2);
    ASSERT_GT(
        count_pixels(QImage(QString::fromStdString(banners_shot.string())), beside, list_white),
        1000)
        << "the list is not beside the panel: " << banners_shot;
    const fs::path popup_shot = artifacts / "popup-context.png";
    EXPECT_TRUE(run.screen_shows(popup_shot,
                                 [&](const QImage& image) {
                                     return count_pixels(image, beside, list_white) == 0 &&
                                            count_pixels(image, title_bar, dark_text) > 30;
                                 }))
        << "no popup over the dimmed window: " << popup_shot;
    screen.x("xdotool key Escape");
    EXPECT_TRUE(run.reach("the popup closed", [](const TestStatus& s) {
        return s["located"]["context"].is_null() && s["located"]["popup"].is_null();
    }));
    const fs::path closed_shot = artifacts / "popup-closed.png";
    EXPECT_TRUE(run.screen_shows(
        closed_shot,
        [&](const QImage& image) { return count_pixels(image, beside, list_white) > 1000; }))
        << "the window is still dimmed: " << closed_shot;
}

}  // namespace
}  // namespace mirvok::app

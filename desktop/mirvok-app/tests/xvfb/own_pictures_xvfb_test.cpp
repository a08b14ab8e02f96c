// The real program's own pictures under Xvfb with openbox, signed in as 林晓 through the run
// command against the development service.
//
// Backgrounds: 周末小队's "chat-background" menu gives it 雾蓝 (0xDBE7F1 in the light theme), the
// built-in picture and 深灰; the last one writes the conversation's record and turns the
// timeline's empty part 0x2B2F3A, and after a restart with the saved sign-in it is back. The own
// avatar: the personal settings' round button opens the chooser, which takes a typed path;
// "裁切头像" opens, "设为头像" reaches the service's upload, and the rail's avatar shows the new
// picture. Where to click comes from the program's test status; the pixels are read off pictures of
// the screen, which go under the build tree's artifacts.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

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

fs::path own_pictures_artifacts() {
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "own-pictures";
    fs::create_directories(artifacts);
    return artifacts;
}

// 林晓 with 周末小队 open on a screen with openbox.
bool open_weekend_group(test::GalleryRun& run) {
    run.with_window_manager();
    return run.open_conversation({"linxiao", "mirvok-demo-1", 2, 157, "g-weekend"}, 11);
}

// The conversation records the copy keeps under its data folder, wherever that lies in the run.
std::size_t background_records(const fs::path& run) {
    std::size_t found = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(run, error), end; it != end; it.increment(error)) {
        if (it->is_regular_file(error) &&
            it->path().parent_path().filename() == "chat-backgrounds") {
            ++found;
        }
    }
    return found;
}

bool has_entry(const TestStatus& s, const std::string& name) {
    return s.contains("popup_entries") && s["popup_entries"].contains(name) &&
           s["popup_entries"][name].is_array();
}

// Opens the background menu and chooses built-in entry `index`; the menu's picture goes to
// `shot` when one is given.
void choose_background(test::GalleryRun& run, int index, const std::optional<fs::path>& shot) {
    const auto shown = run.reach("the background button", [](const TestStatus& s) {
        return s["chat_background"].is_object() && s["chat_background"]["button"].is_array();
    });
    ASSERT_TRUE(shown);
    click_at(run.screen(), rect_from((*shown)["chat_background"]["button"]).center(), 1);
    const std::string entry = "chat-background-choice-" + std::to_string(index);
    const auto menu =
        run.reach("the background menu", [&](const TestStatus& s) { return has_entry(s, entry); });
    ASSERT_TRUE(menu);
    if (shot) {
        EXPECT_TRUE(run.screen().picture("root", *shot)) << *shot;
    }
    click_at(run.screen(), rect_from((*menu)["popup_entries"][entry]).center(), 1);
    EXPECT_TRUE(run.reach("the menu closed", [](const TestStatus& s) { return !s["menu"]; }));
}

// Whether a picture of the screen shows at least `least` pixels of `colour` in the timeline.
bool timeline_shows(test::GalleryRun& run, const fs::path& shot, QRgb colour, int least) {
    const auto placed = run.reach("the timeline", [](const TestStatus& s) {
        return s["chat_background"].is_object() && s["chat_background"]["timeline"].is_array();
    });
    if (!placed) {
        return false;
    }
    const QRect timeline = rect_from((*placed)["chat_background"]["timeline"]);
    return run.screen_shows(shot, [&](const QImage& image) {
        return count_pixels(image, timeline, [&](QColor c) { return c.rgb() == colour; }) >= least;
    });
}

TEST(OwnPicturesXvfb, BackgroundsFromTheMenuAndTheSavedOneAfterARestart) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = own_pictures_artifacts();
    test::GalleryRun run;
    ASSERT_TRUE(open_weekend_group(run));
    // A share of the viewport that the rows leave empty.
    constexpr int kLeast = 2000;

    choose_background(run, 1, artifacts / "background-menu.png");
    // 雾蓝 in the light theme.
    EXPECT_TRUE(timeline_shows(run, artifacts / "background-mist-blue.png", qRgb(0xDB, 0xE7, 0xF1),
                               kLeast));
    choose_background(run, 2, std::nullopt);
    // The built-in picture at 20 %: the flat colour is gone from the rows' gaps.
    const auto placed = run.reach("the timeline", [](const TestStatus& s) {
        return s["chat_background"]["timeline"].is_array();
    });
    ASSERT_TRUE(placed);
    const QRect timeline = rect_from((*placed)["chat_background"]["timeline"]);
    EXPECT_TRUE(run.screen_shows(artifacts / "background-preset.png", [&](const QImage& image) {
        return count_pixels(image, timeline,
                            [](QColor c) { return c.rgb() == qRgb(0xDB, 0xE7, 0xF1); }) < 100;
    }));
    choose_background(run, 4, std::nullopt);
    EXPECT_TRUE(timeline_shows(run, artifacts / "background-dark-grey.png", qRgb(0x2B, 0x2F, 0x3A),
                               kLeast));
    EXPECT_TRUE(mirvok::testing::wait_until([&] { return background_records(run.dir()) == 1; },
                                            mirvok::testing::kXvfbDeadline))
        << background_records(run.dir()) << " records";

    // Started again, the saved sign-in opens the workspace with nothing open (the old copy's
    // lines all had the group open); the group keeps its background.
    ASSERT_TRUE(run.restart_until("signed in again", [](const TestStatus& s) {
        return mirvok::testing::workspace_connected(s, 2) && s["open"].is_null();
    }));
    run.screen().click(run.window(), 200, 157);
    ASSERT_TRUE(run.reach("周末小队 again", [](const TestStatus& s) {
        return s["open"].is_object() && s["open"].value("id", "") == "g-weekend";
    }));
    EXPECT_TRUE(timeline_shows(run, artifacts / "background-after-restart.png",
                               qRgb(0x2B, 0x2F, 0x3A), kLeast));
}

TEST(OwnPicturesXvfb, TheOwnAvatarChosenCroppedAndUploaded) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = own_pictures_artifacts();
    test::GalleryRun run;
    ASSERT_TRUE(open_weekend_group(run));
    mirvok::testing::XvfbScreen& screen = run.screen();
    const fs::path picture = run.dir() / "new-avatar.png";
    QImage green(300, 200, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    ASSERT_TRUE(green.save(QString::fromStdString(picture.string()), "PNG"));
    const auto green_in = [](const QImage& image, const QRect& area) {
        return count_pixels(
            image, area, [](QColor c) { return c.green() > 180 && c.red() < 30 && c.blue() < 30; });
    };

    const auto rail = run.reach("the rail's avatar", [](const TestStatus& s) {
        return s["utility"]["profile"].is_array();
    });
    ASSERT_TRUE(rail);
    const QRect own_avatar = rect_from((*rail)["utility"]["profile"]);
    const fs::path before = artifacts / "rail-before.png";
    ASSERT_TRUE(screen.picture("root", before));
    EXPECT_EQ(green_in(QImage(QString::fromStdString(before.string())), own_avatar), 0);

    click_at(screen, own_avatar.center(), 1);
    const auto personal = run.reach("the avatar button", [](const TestStatus& s) {
        const TestStatus* window = test::clickable_window(s, "个人设置");
        return window != nullptr && (*window)["controls"].contains("upload-own-avatar");
    });
    ASSERT_TRUE(personal);
    QPoint button;
    for (const TestStatus& window : (*personal)["utility"]["windows"]) {
        if (window.value("title", "") == "个人设置") {
            button = rect_from(window["controls"]["upload-own-avatar"]).center();
        }
    }
    click_at(screen, button, 1);
    ASSERT_TRUE(run.reach("the chooser's name field", [](const TestStatus& s) {
        const TestStatus& prompt = s["attachment"]["prompt"];
        return prompt.is_object() && prompt.value("typing", false);
    }));
    screen.type(picture.string());
    ASSERT_TRUE(run.reach("the typed path", [&](const TestStatus& s) {
        const TestStatus& prompt = s["attachment"]["prompt"];
        return prompt.is_object() && prompt.value("text", "") == picture.string();
    }));
    screen.keys("Return");

    const auto crop = run.reach("裁切头像", [](const TestStatus& s) {
        return s["avatar_crop"].is_object() &&
               s["avatar_crop"]["controls"]["avatar-crop-confirm"].is_array();
    });
    ASSERT_TRUE(crop);
    EXPECT_EQ((*crop)["avatar_crop"].value("title", ""), "裁切头像");
    // The window manager may still place and activate the new window: the newest status must
    // show it active and agree with the screen, the picture under the circle where the status
    // puts the frame.
    TestStatus placed = *crop;
    const fs::path crop_shot = artifacts / "crop-window.png";
    EXPECT_TRUE(run.screen_shows(crop_shot, [&](const QImage& image) {
        placed = run.newest_status();
        const TestStatus& controls = placed["avatar_crop"]["controls"];
        return placed["avatar_crop"].value("active", false) && controls.is_object() &&
               controls["avatar-crop-frame"].is_array() &&
               controls["avatar-crop-confirm"].is_array() &&
               green_in(image, rect_from(controls["avatar-crop-frame"])) > 1000;
    })) << "the chosen picture under the circle";
    click_at(screen, rect_from(placed["avatar_crop"]["controls"]["avatar-crop-confirm"]).center(),
             1);

    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] {
            return run.service_log().find("POST /v1/users/u-lin/avatar 200") != std::string::npos;
        },
        mirvok::testing::kXvfbDeadline))
        << run.service_log();
    EXPECT_TRUE(run.reach("the crop window gone",
                          [](const TestStatus& s) { return s["avatar_crop"].is_null(); }));
    EXPECT_TRUE(run.screen_shows(artifacts / "rail-after.png", [&](const QImage& image) {
        return green_in(image, own_avatar) > own_avatar.width() * own_avatar.height() / 3;
    })) << "the rail's avatar did not change";
}

}  // namespace
}  // namespace mirvok::app

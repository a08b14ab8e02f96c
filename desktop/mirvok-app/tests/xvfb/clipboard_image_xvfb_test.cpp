// A pasted picture with the real program under Xvfb, through the README's run command (signed in
// as 陈默, the one-to-one gallery with 赵磊 open): a PNG put on the X clipboard, Ctrl+V in the
// focused input opens the clipboard-image dialog with the picture, "发送" uploads it at once; the
// service records the presign and the storage PUT, the message arrives, and it is still in the
// conversation after the program and the service start again on the same world. Each step waits
// on the program's test status stream, the screen's pixels or the service's log; a picture of the
// dialog goes under the build tree's artifacts.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "gallery_run.hpp"
#include "testing/build_paths.hpp"
#include "testing/wait_until.hpp"
#include "testing/xvfb_run.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;
using mirvok::testing::TestStatus;

const QColor kPasted(210, 40, 150);

// The run command once more on a run's world, copy and status stream, on a new screen; it ends
// with the value.
struct Restart {
    std::unique_ptr<mirvok::testing::XvfbScreen> screen;
    pid_t command = -1;
    std::string window;

    explicit Restart(const test::GalleryRun& run)
        : screen(mirvok::testing::XvfbScreen::start(run.dir() / "screen-again", "1280x800x24")) {
        if (!screen) {
            return;
        }
        auto env = mirvok::testing::run_command_environment(run.dir(), run.dev());
        env["MIRVOK_TEST_STATUS"] = run.status().path().string();
        const auto written = mirvok::testing::status_written_since(run.status().path());
        command =
            screen->launch({"bash", (mirvok::testing::source_dir() / "scripts/run.sh").string()},
                           env, run.dev() / "copy-again.log");
        window = screen->wait_for_window("", mirvok::testing::kXvfbDeadline, written);
        EXPECT_FALSE(window.empty()) << mirvok::testing::file_bytes(run.dev() / "copy-again.log");
    }
    ~Restart() {
        if (command > 0) {
            mirvok::testing::end_program(command);
        }
    }
    Restart(const Restart&) = delete;
    Restart& operator=(const Restart&) = delete;
};

bool near_pasted(QColor c) {
    return std::abs(c.red() - kPasted.red()) < 24 && std::abs(c.green() - kPasted.green()) < 24 &&
           std::abs(c.blue() - kPasted.blue()) < 24;
}

TEST(ClipboardImageXvfb, APastedPictureIsConfirmedSentAndKept) {
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "clipboard-image";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    ASSERT_TRUE(run.open_gallery(10));
    mirvok::testing::XvfbScreen& screen = run.screen();
    const fs::path picture = run.dir() / "pasted.png";
    QImage image(360, 240, QImage::Format_RGB32);
    image.fill(kPasted);
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));
    const auto before = run.reach("the gallery's newest message", [](const TestStatus& s) {
        return s["timeline"]["newest"].is_object() && s["attachment"]["input"].is_array();
    });
    ASSERT_TRUE(before);
    const std::uint64_t newest_before = (*before)["timeline"]["newest"].value("seq", 0u);

    // xclip stays behind as the clipboard's owner until the screen goes.
    ASSERT_EQ(screen.x("xclip -selection clipboard -t image/png -i '" + picture.string() + "'"), 0);
    const QRect input = test::rect_from((*before)["attachment"]["input"]);
    screen.click(run.window(), input.center().x(), input.center().y());
    ASSERT_TRUE(run.reach("the input with the keyboard", [](const TestStatus& s) {
        return s["attachment"].is_object() && s["attachment"].value("input_focused", false);
    }));
    screen.keys("ctrl+v");
    const auto dialog = run.reach("the clipboard-image dialog", [](const TestStatus& s) {
        return s["attachment"]["clipboard_dialog"].is_array() &&
               s["attachment"]["clipboard_send"].is_array();
    });
    ASSERT_TRUE(dialog);
    const QRect panel = test::rect_from((*dialog)["attachment"]["clipboard_dialog"]);
    const fs::path shot = artifacts / "dialog.png";
    const bool shown = mirvok::testing::wait_until(
        [&] {
            screen.picture(run.window(), shot, std::chrono::seconds(5));
            const QImage seen(QString::fromStdString(shot.string()));
            // The preview fits the 3:2 picture into the panel's width: a wide band of its colour.
            return test::count_pixels(seen, panel, near_pasted) >
                   panel.width() * panel.height() / 5;
        },
        mirvok::testing::kXvfbDeadline);
    EXPECT_TRUE(shown) << "the pasted picture in the dialog, see " << shot;
    EXPECT_EQ(panel.width(), 440);
    const int window_height = (*dialog)["window"][1].get<int>();
    EXPECT_EQ(panel.height(), std::min(440, static_cast<int>(window_height * 0.78)));

    const QRect send = test::rect_from((*dialog)["attachment"]["clipboard_send"]);
    screen.click(run.window(), send.center().x(), send.center().y());
    const auto sent = run.reach("the sent picture in the conversation", [&](const TestStatus& s) {
        const TestStatus& newest = s["timeline"]["newest"];
        return s["attachment"]["clipboard_dialog"].is_null() &&
               s["attachment"]["pending"].is_null() && newest.is_object() &&
               !newest.value("pending", true) && newest.value("seq", 0u) > newest_before;
    });
    ASSERT_TRUE(sent);
    const std::uint64_t sent_seq = (*sent)["timeline"]["newest"].value("seq", 0u);
    run.upload_logged();

    // Both start again on the same world and copy, on a screen of their own; the copy signs
    // itself back in from what it kept, and the picture is still the conversation's newest.
    run.end();
    const fs::path status = run.status().path();
    fs::rename(status, status.string() + ".first-run");
    const Restart again(run);
    ASSERT_TRUE(again.screen);
    mirvok::testing::TestStatusFile second(status);
    const auto reach = [&](const char* what, const test::GalleryRun::State& state) {
        auto found = second.wait_for(state, mirvok::testing::kXvfbDeadline);
        EXPECT_TRUE(found) << what << ": " << second.last();
        return found;
    };
    // The sent picture moves the conversation to the top of the list once the list follows the
    // service (the kept list may show it lower first, and a click there would open another).
    ASSERT_TRUE(reach("signed in again with the conversation first", [](const TestStatus& s) {
        return mirvok::testing::workspace_connected(s, 3) &&
               s["rows"][0].value("id", "") == "u-zhao";
    }));
    again.screen->focus(again.window);
    again.screen->click(again.window, 200, 157);
    EXPECT_TRUE(reach("the sent picture after the restart", [&](const TestStatus& s) {
        return s["open"].is_object() && s["open"].value("id", "") == "u-zhao" &&
               s["timeline"]["newest"].is_object() &&
               s["timeline"]["newest"].value("seq", 0u) == sent_seq &&
               !s["timeline"]["newest"].value("pending", true);
    })) << run.service_log();
}

}  // namespace
}  // namespace mirvok::app

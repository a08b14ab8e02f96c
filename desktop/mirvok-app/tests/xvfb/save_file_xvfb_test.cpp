// Saving received files in the real program under Xvfb: the README's run command starts the
// development service and a portable copy with a home of its own, which signs in as 王芳 and
// opens the history with 赵磊. The photo opens in the viewer; its menu's "另存为…" opens the save
// dialog, a path typed there gets the photo's served bytes. The report's "另存文件" downloads
// it from the service and, beside a copy already in the home's Downloads, saves it as
// "港口季度报告 (1).pdf". Every step waits on the test status stream, the files or the service's
// log. Pictures of the dialog and of the status line go under the build tree's artifacts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "gallery_run.hpp"
#include "testing/build_paths.hpp"
#include "testing/dev_service/dev_media.hpp"
#include "testing/file_bytes.hpp"
#include "testing/wait_until.hpp"
#include "testing/xvfb_run.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;
using mirvok::testing::TestStatus;
using test::viewer_open;

std::optional<TestStatus> card_showing(const TestStatus& s, const std::string& body) {
    for (const auto& card : s.value("cards", TestStatus::array())) {
        if (card.value("body", "") == body) {
            return card;
        }
    }
    return std::nullopt;
}

std::pair<int, int> centre_of(const TestStatus& r) {
    return {r[0].get<int>() + r[2].get<int>() / 2, r[1].get<int>() + r[3].get<int>() / 2};
}

using mirvok::testing::file_bytes;

// The file there holds exactly `bytes` (written whole: never a part of them).
bool holds(const fs::path& path, const std::string& bytes) {
    return mirvok::testing::wait_until([&] { return file_bytes(path) == bytes; },
                                       mirvok::testing::kXvfbDeadline);
}

bool prompt_typing(const TestStatus& s) {
    const TestStatus& prompt = s["attachment"]["prompt"];
    return prompt.is_object() && prompt.value("typing", false);
}

TEST(SaveFileXvfb, TheViewerSavesThePhotoAndTheFileCardDownloadsTheReport) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "save-file";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    const fs::path downloads = run.dir() / "home" / "Downloads";
    fs::create_directories(downloads);
    std::ofstream(downloads / dev::kHarbourReportName) << "an older copy";
    ASSERT_TRUE(run.open_conversation({"wangfang", "mirvok-demo-3", 2, 219, "u-zhao"}, 4));
    mirvok::testing::XvfbScreen& screen = run.screen();
    const std::string& window = run.window();
    const fs::path service_log = run.dev() / "service" / "service.log";
    const auto served = [&](const std::string& line) {
        return mirvok::testing::wait_until(
            [&] {
                return mirvok::testing::file_bytes(service_log).find(line) != std::string::npos;
            },
            mirvok::testing::kXvfbDeadline);
    };

    // The photo in the viewer, once its full-size bytes came.
    const auto photo = run.reach("the photo's card", [](const TestStatus& s) {
        return card_showing(s, "picture") && card_showing(s, "save");
    });
    ASSERT_TRUE(photo);
    const auto [px, py] = centre_of((*card_showing(*photo, "picture"))["rect"]);
    screen.click(window, px, py);
    const auto loaded = run.reach("the photo loaded in the viewer", [](const TestStatus& s) {
        return viewer_open(s) && !s["viewer"].value("loading", true) &&
               s["viewer"].value("active", false);
    });
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(served("GET /v1/file/preview/chat/dev/harbour.jpg 200\n"))
        << mirvok::testing::file_bytes(service_log);
    const auto [cx, cy] = centre_of((*loaded)["viewer"]["canvas"]);
    screen.x("xdotool mousemove " + std::to_string(cx) + " " + std::to_string(cy) + " click 3");
    ASSERT_TRUE(run.reach("the viewer's menu", [](const TestStatus& s) {
        return viewer_open(s) && s.value("menu", false);
    }));
    // "另存为…" stands just above the last item, "关闭预览".
    screen.keys("Up");
    screen.keys("Up");
    screen.keys("Return");
    const auto dialog = run.reach("the save dialog's name field", prompt_typing);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->at("attachment").at("prompt").value("text", ""), "harbour.jpg")
        << "the suggested name";
    const fs::path typed = run.dir() / "chosen-photo.jpg";
    screen.keys("ctrl+a");
    screen.type(typed.string());
    ASSERT_TRUE(run.reach("the typed path", [&](const TestStatus& s) {
        return prompt_typing(s) && s["attachment"]["prompt"].value("text", "") == typed.string();
    }));
    screen.picture("root", artifacts / "save-dialog.png", std::chrono::seconds(5));
    screen.keys("Return");
    ASSERT_TRUE(run.reach("the viewer's status after the save", [](const TestStatus& s) {
        return viewer_open(s) && s["viewer"].value("status", "") == "已保存" &&
               !s["viewer"].value("saving", true);
    }));
    EXPECT_TRUE(holds(typed, dev::sunset_jpeg(dev::kHarbourWidth, dev::kHarbourHeight)))
        << "the saved photo differs from the served one: " << typed;

    // Back in the main window: the report's "另存文件" downloads it and saves it beside the
    // older copy under the numbered name the dialog suggests.
    screen.keys("Escape");
    const auto main = run.reach("the viewer closed", [](const TestStatus& s) {
        return s["viewer"].is_null() && s.value("main_active", false) && card_showing(s, "save");
    });
    ASSERT_TRUE(main);
    const auto [sx, sy] = centre_of((*card_showing(*main, "save"))["rect"]);
    screen.click(window, sx, sy);
    const std::string numbered = "港口季度报告 (1).pdf";
    ASSERT_TRUE(run.reach("the save dialog with the free name", [&](const TestStatus& s) {
        return prompt_typing(s) && s["attachment"]["prompt"].value("text", "") == numbered;
    }));
    screen.keys("Return");
    ASSERT_TRUE(run.reach("the saved report's status", [](const TestStatus& s) {
        return s["attachment"]["prompt"].is_null() && s.value("status", "") == "文件已保存";
    }));
    EXPECT_TRUE(served("GET /v1/file/preview/chat/dev/harbour-report.pdf 200\n"))
        << mirvok::testing::file_bytes(service_log);
    EXPECT_TRUE(holds(downloads / numbered, dev::harbour_report()));
    EXPECT_EQ(file_bytes(downloads / dev::kHarbourReportName), "an older copy");
    screen.picture(window, artifacts / "saved-status.png", std::chrono::seconds(5));
    for (const auto& entry : fs::directory_iterator(downloads)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp"))
            << "a temporary file was left: " << entry.path();
    }
}

}  // namespace
}  // namespace mirvok::app

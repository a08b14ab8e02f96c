// Sending a picked file with the real program under Xvfb, through the README's run command
// (signed in as 陈默, the one-to-one gallery with 赵磊 open): the attachment menu's first entry
// opens the file prompt, a PNG's path typed there and Enter stage it above the input, Enter in the
// input sends it; the service records the presign and the storage PUT, and the new message's card
// shows the picture without a download of its key. A file changed after its pick fails with
// "所选文件内容已变化，请重新选择" and its row offers the re-pick. Each step waits on the program's
// test status stream or the service's log; pictures of the Ready and failed rows go under the build
// tree's artifacts, and of the uploading row while the service holds the upload.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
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
using test::centre;

const TestStatus* pending(const TestStatus& s) {
    if (!s.contains("attachment") || !s["attachment"]["pending"].is_object()) {
        return nullptr;
    }
    return &s["attachment"]["pending"];
}

// Opens the menu, its first entry, and types `path` into the prompt; false when a step did not
// come (reported).
bool pick(test::GalleryRun& run, const fs::path& path) {
    auto& screen = run.screen();
    const auto trigger = run.reach("the attachment trigger", [](const TestStatus& s) {
        return s.contains("attachment") && s["attachment"]["trigger"].is_array();
    });
    if (!trigger) {
        return false;
    }
    const auto [tx, ty] = centre((*trigger)["attachment"]["trigger"]);
    screen.click(run.window(), tx, ty);
    const auto menu = run.reach("the attachment menu", [](const TestStatus& s) {
        return s["attachment"]["choose"].is_array();
    });
    if (!menu) {
        return false;
    }
    const auto [cx, cy] = centre((*menu)["attachment"]["choose"]);
    screen.click(run.window(), cx, cy);
    // Keys go where the keyboard is: type only once the name field has it, and press Enter only
    // once the whole path arrived.
    if (!run.reach("the file prompt's name field", [](const TestStatus& s) {
            const TestStatus& prompt = s["attachment"]["prompt"];
            return prompt.is_object() && prompt.value("typing", false);
        })) {
        return false;
    }
    screen.type(path.string());
    if (!run.reach("the typed path in the prompt", [&path](const TestStatus& s) {
            const TestStatus& prompt = s["attachment"]["prompt"];
            return prompt.is_object() && prompt.value("text", "") == path.string();
        })) {
        return false;
    }
    screen.keys("Return");
    return run
        .reach("the picked file waiting above the input",
               [](const TestStatus& s) {
                   const TestStatus* p = pending(s);
                   return s["attachment"]["prompt"].is_null() && p &&
                          p->value("state", "") == "ready";
               })
        .has_value();
}

// Enter in the message input.
void send_from_input(test::GalleryRun& run, const TestStatus& line) {
    const auto [ix, iy] = centre(line["attachment"]["input"]);
    run.screen().click(run.window(), ix, iy);
    run.screen().keys("Return");
}

TEST(SendFileXvfb, APickedPictureIsSentAndAChangedFileOffersTheRepick) {
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "send-file";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    // The service holds the storage PUT while this file exists, so the upload row can be pictured.
    const fs::path hold = run.dir() / "hold-uploads";
    std::ofstream(hold) << "held\n";
    run.serve_with({"--hold-uploads", hold.string()});
    ASSERT_TRUE(run.open_gallery(10));
    const fs::path files = run.dir() / "picked";
    fs::create_directories(files);
    const fs::path picture = files / "harbour.png";
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(30, 150, 90));
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));
    const auto before = run.reach("the gallery's newest message", [](const TestStatus& s) {
        return s["timeline"]["newest"].is_object();
    });
    ASSERT_TRUE(before);
    const std::uint64_t newest_before = (*before)["timeline"]["newest"].value("seq", 0u);

    ASSERT_TRUE(pick(run, picture));
    run.screen().picture(run.window(), artifacts / "ready-row.png", std::chrono::seconds(5));
    const auto ready = run.reach(
        "the input", [](const TestStatus& s) { return s["attachment"]["input"].is_array(); });
    ASSERT_TRUE(ready);
    send_from_input(run, *ready);
    const auto uploading = run.reach("the upload row", [](const TestStatus& s) {
        const TestStatus* p = pending(s);
        return p && p->value("state", "") == "uploading" && (*p)["button"].is_array();
    });
    EXPECT_TRUE(uploading);
    EXPECT_TRUE(run.screen().picture(run.window(), artifacts / "uploading-row.png",
                                     std::chrono::seconds(5)));
    fs::remove(hold);

    // Sent: the entry ends and the new message's card shows the picture at once.
    ASSERT_TRUE(run.reach("the sent picture's card", [newest_before](const TestStatus& s) {
        const TestStatus& newest = s["timeline"]["newest"];
        if (pending(s) != nullptr || !newest.is_object() || newest.value("pending", true) ||
            newest.value("seq", 0u) <= newest_before) {
            return false;
        }
        const std::string id = "preview-" + std::to_string(newest.value("seq", 0u)) + "-None";
        for (const auto& card : s["cards"]) {
            if (card.value("id", "") == id) {
                return card.value("body", "") == "picture";
            }
        }
        return false;
    }));
    run.upload_logged();
    // The picture came from the pick, not from the service, which logs the gallery's downloads.
    EXPECT_NE(run.service_log().find("GET /v1/file/preview/chat/dev/"), std::string::npos)
        << run.service_log();
    EXPECT_EQ(run.service_log().find("GET /v1/file/preview/chat/1/u-zhao/"), std::string::npos)
        << run.service_log();

    // A file changed after its pick.
    const fs::path notes = files / "notes.txt";
    std::ofstream(notes) << "first version\n";
    ASSERT_TRUE(pick(run, notes));
    std::ofstream(notes, std::ios::app) << "changed\n";
    const auto staged = run.reach(
        "the input", [](const TestStatus& s) { return s["attachment"]["input"].is_array(); });
    ASSERT_TRUE(staged);
    send_from_input(run, *staged);
    // The row follows the entry's state at its next paint: the status of one sync can show the
    // failed entry beside the row's look from before it.
    const auto failed =
        run.reach("the changed file's failure offering the re-pick", [](const TestStatus& s) {
            const TestStatus* p = pending(s);
            return p && p->value("state", "") == "failed" && (*p)["button"].is_array() &&
                   p->value("repick", false);
        });
    ASSERT_TRUE(failed);
    EXPECT_EQ((*pending(*failed))["failure"], "所选文件内容已变化，请重新选择");
    run.screen().picture(run.window(), artifacts / "failed-row.png", std::chrono::seconds(5));
}

}  // namespace
}  // namespace mirvok::app

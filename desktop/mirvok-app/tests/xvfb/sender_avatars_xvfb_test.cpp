// The sender avatars of a group's timeline under Xvfb, through the README's run command: signed in
// as 林晓, 周末小队 opens while the development service holds back every account's avatar, and the
// rows in view show their senders' letters; once the hold ends the service logs each sender's
// get and the rows show the pictures it served (read off the screen's pixels). Both timelines go
// to the build tree's artifacts.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "gallery_run.hpp"
#include "served_avatar.hpp"
#include "testing/build_paths.hpp"
#include "testing/xvfb_run.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;
using mirvok::testing::TestStatus;

// The senders of the painted rows that show an avatar, with where it is on the screen.
std::map<std::string, QRect> sender_avatars(const TestStatus& s) {
    std::map<std::string, QRect> found;
    for (const auto& row : s.value("message_rows", TestStatus::array())) {
        if (row["avatar"].is_array() && !row.value("own", true)) {
            found[row.value("sender", "")] = test::rect_from(row["avatar"]);
        }
    }
    return found;
}

// The senders of the painted rows whose avatar shows the placeholder's letter.
std::set<std::string> lettered(const TestStatus& s) {
    std::set<std::string> found;
    for (const auto& row : s.value("message_rows", TestStatus::array())) {
        if (row["avatar"].is_array() && !row.value("own", true) &&
            !row.value("avatar_picture", true)) {
            found.insert(row.value("sender", ""));
        }
    }
    return found;
}

TEST(SenderAvatarsXvfb, TheGroupsSenderAvatarsTurnFromLettersToTheServedPictures) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "sender-avatars";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    // The service answers no avatar while the hold file exists.
    const fs::path hold = run.dir() / "hold-avatars";
    std::ofstream(hold) << "hold\n";
    run.serve_with({"--hold-avatars", hold.string()});
    // 林晓's list: the weekend group first.
    ASSERT_TRUE(run.open_conversation({"linxiao", "mirvok-demo-1", 2, 157, "g-weekend"}, 11));

    // The rows in view show their senders' letters, and none of their avatars is served yet.
    const auto first = run.reach("rows with letters for their senders",
                                 [](const TestStatus& s) { return !lettered(s).empty(); });
    ASSERT_TRUE(first);
    const std::set<std::string> letters = lettered(*first);
    const auto at_first = sender_avatars(*first);
    EXPECT_TRUE(run.screen_shows(artifacts / "group-sender-letters.png", [&](const QImage& image) {
        for (const std::string& uid : letters) {
            if (test::pixels_near(image, at_first.at(uid), test::served_colour(uid)) > 0) {
                return false;
            }
        }
        return !image.isNull();
    })) << "a served colour under a letter";
    for (const std::string& uid : letters) {
        EXPECT_EQ(run.service_log().find("GET /v1/users/" + uid + "/avatar 200"), std::string::npos)
            << uid;
    }
    fs::remove(hold);

    // Each lettered sender's get, then its picture in the row.
    for (const std::string& uid : letters) {
        EXPECT_TRUE(mirvok::testing::wait_for_file_text(run.dev() / "service" / "service.log",
                                                        "GET /v1/users/" + uid + "/avatar 200"))
            << uid << ": " << run.service_log();
    }
    const auto pictured = run.reach("the senders' pictures", [&](const TestStatus& s) {
        const auto avatars = sender_avatars(s);
        const std::set<std::string> still = lettered(s);
        for (const std::string& uid : letters) {
            if (!avatars.contains(uid) || still.contains(uid)) {
                return false;
            }
        }
        return true;
    });
    ASSERT_TRUE(pictured);
    const auto avatars = sender_avatars(*pictured);
    const fs::path shot = artifacts / "group-sender-avatars.png";
    std::map<std::string, int> shown;
    EXPECT_TRUE(run.screen_shows(shot,
                                 [&](const QImage& image) {
                                     bool all = true;
                                     for (const std::string& uid : letters) {
                                         const QRect at = avatars.at(uid);
                                         shown[uid] =
                                             test::pixels_near(image, at, test::served_colour(uid));
                                         // The circle inside its square: well over half of it.
                                         all = all && shown[uid] > at.width() * at.height() / 2;
                                     }
                                     return all;
                                 }))
        << [&] {
               std::string counts;
               for (const auto& [uid, n] : shown) {
                   counts += uid + ": " + std::to_string(n) + " px; ";
               }
               return counts + shot.string();
           }();
}

}  // namespace
}  // namespace mirvok::app

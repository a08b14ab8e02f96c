// The real program's group invitations and group creation under Xvfb: the run command starts the
// development service and a portable copy, which signs in as 林晓. In 徒步俱乐部, where she is an
// admin, the invitation notice's "查看邀请" loads its details (group/invites in the service's
// log) and "确认通过邀请" approves it (group/invite/sure), and the review's pixels change; in the
// contacts pane "directory-create", two friends picked and a name create a group (group/create),
// which then heads the conversation list and shows in the directory. Where to click is read from
// the program's test status, in the window's coordinates; pictures go under the build tree's
// artifacts.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <set>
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

// 林晓's third conversation row, 徒步俱乐部: its history is older than the other two.
constexpr int kHikingRowMiddle = 281;

QImage invites_picture(const mirvok::testing::XvfbScreen& screen, const std::string& window,
                       const fs::path& shot) {
    screen.picture(window, shot, std::chrono::seconds(5));
    return QImage(QString::fromStdString(shot.string()));
}

void click_status_rect(const mirvok::testing::XvfbScreen& screen, const std::string& window,
                       const TestStatus& rect) {
    const QPoint at = rect_from(rect).center();
    screen.click(window, at.x(), at.y());
}

TestStatus invites_of(const TestStatus& s) {
    return s.value("group_invites", TestStatus::object());
}

// The one painted review with `label`, when there is one.
std::optional<TestStatus> review_labelled(const TestStatus& s, const std::string& label) {
    const TestStatus reviews = invites_of(s).value("reviews", TestStatus::object());
    for (const auto& [id, review] : reviews.items()) {
        if (review.value("label", "") == label) {
            return review;
        }
    }
    return std::nullopt;
}

TEST(GroupInvitesXvfb, AnAdminApprovesAnInvitationAndTwoFriendsMakeAGroup) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "group-invites";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    ASSERT_TRUE(run.start_signed_out());
    mirvok::testing::XvfbScreen& screen = run.screen();
    mirvok::testing::sign_in_with_password(screen, run.window(), "linxiao", "mirvok-demo-1");
    ASSERT_TRUE(run.reach("signed in", [](const TestStatus& s) {
        return mirvok::testing::workspace_connected(s, 3);
    }));

    // 徒步俱乐部's notice shows the review once her role is known.
    screen.click(run.window(), 200, kHikingRowMiddle);
    const auto idle = run.reach("the invitation's review", [](const TestStatus& s) {
        return s["open"].is_object() && s["open"].value("id", "") == "g-hiking" &&
               review_labelled(s, "查看邀请");
    });
    ASSERT_TRUE(idle);
    const QRect first = rect_from((*review_labelled(*idle, "查看邀请"))["rect"]);
    const QImage before = invites_picture(screen, run.window(), artifacts / "review-idle.png");
    screen.click(run.window(), first.center().x(), first.center().y());
    EXPECT_TRUE(run.logged("GET /v1/group/invites/inv-"));
    const auto loaded = run.reach("the loaded invitation", [](const TestStatus& s) {
        return review_labelled(s, "确认通过邀请").has_value();
    });
    ASSERT_TRUE(loaded);
    click_status_rect(screen, run.window(), (*review_labelled(*loaded, "确认通过邀请"))["rect"]);
    EXPECT_TRUE(run.logged("POST /v1/group/invite/sure"));
    const auto approved = run.reach("the approved invitation", [](const TestStatus& s) {
        return review_labelled(s, "已通过").has_value();
    });
    ASSERT_TRUE(approved);
    QRect row = rect_from((*review_labelled(*approved, "已通过"))["rect"]);
    row.setLeft(0);
    row.setRight(before.width() - 1);
    const fs::path approved_shot = artifacts / "approval-row.png";
    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] {
            return test::differing_pixels(
                       before, invites_picture(screen, run.window(), approved_shot), row) > 100;
        },
        mirvok::testing::kXvfbDeadline))
        << "the review's row did not change: " << approved_shot;

    // The contacts pane's "directory-create": 陈默 and 赵磊 picked, a name, "创建群聊".
    click_status_rect(screen, run.window(), (*approved)["pane"]["directory"]["tab"]);
    const auto contacts = run.reach("the create entry", [](const TestStatus& s) {
        return s["pane"]["directory"].value("load_state", 0) == 2 &&
               invites_of(s)["create_entry"].is_array();
    });
    ASSERT_TRUE(contacts);
    click_status_rect(screen, run.window(), invites_of(*contacts)["create_entry"]);
    const auto page = run.reach("the creation page", [](const TestStatus& s) {
        const TestStatus rows = s["pane"]["directory"]["rows"];
        return s["pane"].value("directory_page", 0) == 2 &&
               rows.contains("directory-entry-row-1:u-chen") &&
               rows.contains("directory-entry-row-1:u-zhao") && invites_of(s)["name"].is_array();
    });
    ASSERT_TRUE(page);
    click_status_rect(screen, run.window(),
                      (*page)["pane"]["directory"]["rows"]["directory-entry-row-1:u-chen"]);
    click_status_rect(screen, run.window(),
                      (*page)["pane"]["directory"]["rows"]["directory-entry-row-1:u-zhao"]);
    ASSERT_TRUE(run.reach(
        "two picks", [](const TestStatus& s) { return invites_of(s).value("picked", 0) == 2; }));
    click_status_rect(screen, run.window(), invites_of(*page)["name"]);
    screen.type("hiking crew");
    invites_picture(screen, run.window(), artifacts / "create-page.png");
    click_status_rect(screen, run.window(), invites_of(*page)["create"]);
    EXPECT_TRUE(run.logged("POST /v1/group/create 200"));
    const auto created = run.reach("the new group listed", [](const TestStatus& s) {
        const TestStatus& first_row = s["rows"][0];
        const std::string id = first_row.value("id", "");
        return first_row.value("kind", 0) == 2 && id != "g-weekend" && id != "g-hiking" &&
               s["pane"].value("directory_page", 0) == 0 &&
               s["pane"]["directory"]["rows"].contains("directory-entry-row-2:" + id);
    });
    ASSERT_TRUE(created);
    invites_picture(screen, run.window(), artifacts / "created.png");

    // 徒步俱乐部's "群资料" from its directory row's menu, its "group-info-qr", then "生成二维码":
    // the service is asked for the code and the page's image region turns into a picture.
    const std::string hiking_row = "directory-entry-row-2:g-hiking";
    const auto listed = run.reach("徒步俱乐部's directory row", [&](const TestStatus& s) {
        return run.newest(s) && s["pane"]["directory"]["rows"].contains(hiking_row);
    });
    ASSERT_TRUE(listed);
    const QPoint row_at = rect_from((*listed)["pane"]["directory"]["rows"][hiking_row]).center();
    screen.x("xdotool mousemove --window " + run.window() + " " + std::to_string(row_at.x()) + " " +
             std::to_string(row_at.y()) + " click 3");
    const auto menu = run.reach("the row's menu", [&](const TestStatus& s) {
        return run.newest(s) && s["popup_entries"].contains("entry-menu-detail");
    });
    ASSERT_TRUE(menu);
    test::click_at(screen, rect_from((*menu)["popup_entries"]["entry-menu-detail"]).center(), 1);
    // The control `id` of the open utility window titled `title`, once that window takes clicks.
    const auto control_of = [](const TestStatus& s, const char* title,
                               const char* id) -> std::optional<TestStatus> {
        const TestStatus* w = test::clickable_window(s, title);
        return w != nullptr && (*w)["controls"].contains(id) ? std::optional((*w)["controls"][id])
                                                             : std::nullopt;
    };
    const auto details = run.reach("群资料's code entry", [&](const TestStatus& s) {
        return run.newest(s) && control_of(s, "群资料", "group-info-qr").has_value();
    });
    ASSERT_TRUE(details);
    test::click_at(screen, rect_from(*control_of(*details, "群资料", "group-info-qr")).center(), 1);
    const auto qr_page = run.reach("the code page", [&](const TestStatus& s) {
        return run.newest(s) && control_of(s, "群二维码", "group-qr").has_value() &&
               !invites_of(s)["qr"].value("loading", true);
    });
    ASSERT_TRUE(qr_page);
    // The page's opening may have asked already: the click asks once more.
    const auto code_requests = [&] {
        const std::string log = run.service_log();
        std::size_t count = 0;
        for (auto at = log.find("/groups/g-hiking/qrcode"); at != std::string::npos;
             at = log.find("/groups/g-hiking/qrcode", at + 1)) {
            ++count;
        }
        return count;
    };
    const std::size_t asked_before = code_requests();
    test::click_at(screen, rect_from(*control_of(*qr_page, "群二维码", "group-qr")).center(), 1);
    EXPECT_TRUE(mirvok::testing::wait_until([&] { return code_requests() > asked_before; },
                                            mirvok::testing::kXvfbDeadline))
        << run.service_log();
    const auto shown = run.reach("the code's image", [&](const TestStatus& s) {
        return run.newest(s) && invites_of(s)["qr"].value("held", false) &&
               control_of(s, "群二维码", "group-qr-image").has_value();
    });
    ASSERT_TRUE(shown);
    const QRect image = rect_from(*control_of(*shown, "群二维码", "group-qr-image"));
    const fs::path qr_shot = artifacts / "qr-page.png";
    // The image region holds both dark and light modules once the code is drawn.
    const auto colours_in = [&](const QImage& screen_shot) {
        std::set<QRgb> seen;
        for (int y = image.top(); y <= image.bottom() && seen.size() < 2; ++y) {
            for (int x = image.left(); x <= image.right() && seen.size() < 2; ++x) {
                if (screen_shot.rect().contains(x, y)) {
                    seen.insert(screen_shot.pixel(x, y));
                }
            }
        }
        return seen.size();
    };
    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] { return colours_in(invites_picture(screen, "root", qr_shot)) >= 2; },
        mirvok::testing::kXvfbDeadline))
        << "the code's image region stays one colour: " << qr_shot;
}

}  // namespace
}  // namespace mirvok::app

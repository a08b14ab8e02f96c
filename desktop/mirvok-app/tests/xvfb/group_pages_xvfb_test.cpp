// A group's pages in the real program through the run command, signed in as 林晓: 安静小组, muted
// as a whole and where she is a plain member, draws its composer as the refusal alone, unlike
// 周末小队's; its "群资料" offers no "管理"; 周末小队's, as its owner, does, and its "群管理"
// switches "全员禁言" on: the service logs the whole-group mute and tells the members. Where to
// click comes from the program's test status; pictures of the pages go under the build tree's
// artifacts.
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
using test::rect_from;

// The conversation list's rows: the third row's middle and the rows' height, in window pixels.
constexpr int kThirdRowMiddle = 281;
constexpr int kListRowHeight = 62;

bool group_shown_in(const TestStatus& object, const char* id) {
    return object.is_object() && object.contains(id) && object[id].is_array();
}

std::optional<std::size_t> row_of(const TestStatus& s, const std::string& id) {
    const TestStatus& rows = s["rows"];
    for (std::size_t i = 0; rows.is_array() && i < rows.size(); ++i) {
        if (rows[i].value("id", "") == id) {
            return i;
        }
    }
    return std::nullopt;
}

// The open utility window titled `title` once its control `control` shows.
std::optional<TestStatus> group_window(test::GalleryRun& run, const char* title,
                                       const char* control) {
    const auto found = run.reach(title, [&](const TestStatus& s) {
        for (const TestStatus& w : s["utility"]["windows"]) {
            if (w.value("title", "") == title && group_shown_in(w["controls"], control)) {
                return true;
            }
        }
        return false;
    });
    if (!found) {
        return std::nullopt;
    }
    for (const TestStatus& w : (*found)["utility"]["windows"]) {
        if (w.value("title", "") == title && group_shown_in(w["controls"], control)) {
            return w;
        }
    }
    return std::nullopt;
}

// Opens the group's conversation from its list row and waits until its composer shows `state`.
std::optional<TestStatus> open_group(test::GalleryRun& run, const TestStatus& listed,
                                     const char* group, const test::GalleryRun::State& state) {
    const auto index = row_of(listed, group);
    EXPECT_TRUE(index) << group << " is not listed";
    if (!index) {
        return std::nullopt;
    }
    run.screen().click(run.window(), 200,
                       kThirdRowMiddle + kListRowHeight * (static_cast<int>(*index) - 2));
    return run.reach(group, [&](const TestStatus& s) {
        return s["open"].is_object() && s["open"].value("id", "") == group && state(s);
    });
}

// The group's "群资料" from its directory row's menu.
std::optional<TestStatus> open_group_details(test::GalleryRun& run, const char* group,
                                             const char* control) {
    const std::string row_id = std::string("directory-entry-row-2:") + group;
    const auto listed = run.reach("the group's directory row", [&](const TestStatus& s) {
        const TestStatus& directory = s["pane"]["directory"];
        return directory.value("load_state", 0) == 2 &&
               group_shown_in(directory["rows"], row_id.c_str());
    });
    if (!listed) {
        return std::nullopt;
    }
    const QPoint row = rect_from((*listed)["pane"]["directory"]["rows"][row_id]).center();
    run.screen().x("xdotool mousemove --window " + run.window() + " " + std::to_string(row.x()) +
                   " " + std::to_string(row.y()) + " click 3");
    const auto menu = run.reach("the row's menu", [](const TestStatus& s) {
        return group_shown_in(s["popup_entries"], "entry-menu-detail");
    });
    if (!menu) {
        return std::nullopt;
    }
    click_at(run.screen(), rect_from((*menu)["popup_entries"]["entry-menu-detail"]).center(), 1);
    return group_window(run, "群资料", control);
}

TEST(GroupPagesXvfb, TheMutedComposerTheProfileByRoleAndTheWholeGroupMute) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "group-pages";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    ASSERT_TRUE(run.start_signed_out());
    mirvok::testing::XvfbScreen& screen = run.screen();
    mirvok::testing::sign_in_with_password(screen, run.window(), "linxiao", "mirvok-demo-1");
    const auto signed_in = run.reach("signed in", [](const TestStatus& s) {
        return mirvok::testing::workspace_connected(s, 4) && row_of(s, "g-weekend") &&
               row_of(s, "g-quiet") && group_shown_in(s["pane"]["directory"], "tab");
    });
    ASSERT_TRUE(signed_in);

    // The same strip of the window, 周末小队's composer and 安静小组's refusal.
    const auto weekend = open_group(run, *signed_in, "g-weekend", [](const TestStatus& s) {
        return s["composer"]["rect"].is_array() && s["attachment"]["input"].is_array() &&
               s["composer"].value("refusal", "x").empty();
    });
    ASSERT_TRUE(weekend);
    const QRect strip = rect_from((*weekend)["composer"]["rect"]);
    const fs::path open_shot = artifacts / "weekend-composer.png";
    ASSERT_TRUE(screen.picture(run.window(), open_shot));
    const auto quiet = open_group(run, *signed_in, "g-quiet", [](const TestStatus& s) {
        return s["composer"].value("refusal", "") == "此群已开启全员禁言" &&
               s["attachment"]["input"].is_null();
    });
    ASSERT_TRUE(quiet);
    const fs::path muted_shot = artifacts / "quiet-composer.png";
    EXPECT_TRUE(run.screen_shows(muted_shot, [&](const QImage& muted) {
        const QImage open(QString::fromStdString(open_shot.string()));
        return test::differing_pixels(open, muted, strip) > strip.width() * 4;
    })) << "the muted group's composer looks like the open group's";

    // As a plain member of 安静小组: its profile without "管理".
    const QPoint tab = rect_from((*signed_in)["pane"]["directory"]["tab"]).center();
    screen.click(run.window(), tab.x(), tab.y());
    const auto member_view = open_group_details(run, "g-quiet", "group-info-invite");
    ASSERT_TRUE(member_view);
    EXPECT_FALSE(group_shown_in((*member_view)["controls"], "group-info-manage"));
    EXPECT_TRUE(group_shown_in((*member_view)["controls"], "退出群聊"));
    EXPECT_TRUE(screen.picture("root", artifacts / "detail-as-member.png"));

    // As 周末小队's owner: "管理" opens "群管理", whose "全员禁言" reaches the service.
    const auto owner_view = open_group_details(run, "g-weekend", "group-info-manage");
    ASSERT_TRUE(owner_view);
    EXPECT_FALSE(group_shown_in((*owner_view)["controls"], "group-info-all-members"))
        << "five listed members (the blacklisted one not counted): no 查看全部成员";
    EXPECT_TRUE(screen.picture("root", artifacts / "detail-as-owner.png"));
    click_at(screen, rect_from((*owner_view)["controls"]["group-info-manage"]).center(), 1);
    const auto manage = group_window(run, "群管理", "group-mute-all");
    ASSERT_TRUE(manage);
    EXPECT_TRUE(group_shown_in((*manage)["controls"], "解散群聊"));
    EXPECT_TRUE(screen.picture("root", artifacts / "manage-page.png"));
    click_at(screen, rect_from((*manage)["controls"]["group-mute-all"]).center(), 1);
    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] {
            const std::string log = run.service_log();
            return log.find("POST /v1/groups/g-weekend/forbidden/1 200") != std::string::npos &&
                   log.find("PUSH channelUpdate 2:g-weekend to u-lin") != std::string::npos;
        },
        mirvok::testing::kXvfbDeadline))
        << run.service_log();
    EXPECT_TRUE(screen.picture("root", artifacts / "manage-page-muted.png"));
}

}  // namespace
}  // namespace mirvok::app

// A group's pages in the real program through the run command, signed in as 林晓: 安静小组, muted
// as a whole and where she is a plain member, draws its composer as the refusal alone, unlike
// 周末小队's; its "群资料" offers no "管理"; 周末小队's, as its owner, does, and its "群管理"
// switches "全员禁言" on: the service logs the whole-group mute and tells the members. Its
// "群成员" window mutes 王芳 from her row's menu for ten minutes: the service logs the mute, the
// member list is fetched again and her row shows the mute. Where to click comes from the
// program's test status; pictures of the pages go under the build tree's artifacts.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <filesystem>
#include <optional>
#include <string>

#include "gallery_run.hpp"
#include "list_rows.hpp"
#include "testing/build_paths.hpp"
#include "testing/wait_until.hpp"
#include "testing/xvfb_run.hpp"

namespace mirvok::app {
namespace {

namespace fs = std::filesystem;
using mirvok::testing::TestStatus;
using test::click_at;
using test::rect_from;

using test::list_row_middle;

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

// The open utility window titled `title` once its control `control` shows and it takes clicks.
std::optional<TestStatus> group_window(test::GalleryRun& run, const char* title,
                                       const char* control) {
    const auto ready = [&](const TestStatus& s) {
        const TestStatus* window = test::clickable_window(s, title);
        return window != nullptr && group_shown_in((*window)["controls"], control) ? window
                                                                                   : nullptr;
    };
    const auto found = run.reach(title, [&](const TestStatus& s) { return ready(s) != nullptr; });
    if (!found) {
        return std::nullopt;
    }
    return *ready(*found);
}

// Opens the group's conversation from its list row and waits until its composer shows `state`.
std::optional<TestStatus> open_group(test::GalleryRun& run, const char* group,
                                     const test::GalleryRun::State& state) {
    // The list as it is now: rows that came since signing in moved the older ones down.
    const auto index = row_of(run.newest_status(), group);
    EXPECT_TRUE(index) << group << " is not listed";
    if (!index) {
        return std::nullopt;
    }
    run.screen().click(run.window(), 200, list_row_middle(*index));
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

// Starts the program signed out and signs in as 林晓 until her groups and the contacts tab show.
std::optional<TestStatus> signed_in_as_lin(test::GalleryRun& run) {
    if (!run.start_signed_out()) {
        ADD_FAILURE() << "the program did not start signed out";
        return std::nullopt;
    }
    mirvok::testing::sign_in_with_password(run.screen(), run.window(), "linxiao", "mirvok-demo-1");
    return run.reach("signed in", [](const TestStatus& s) {
        return mirvok::testing::workspace_connected(s, 5) && row_of(s, "g-weekend") &&
               row_of(s, "g-quiet") && group_shown_in(s["pane"]["directory"], "tab");
    });
}

TEST(GroupPagesXvfb, TheMutedComposerTheProfileByRoleAndTheWholeGroupMute) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "group-pages";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    const auto signed_in = signed_in_as_lin(run);
    ASSERT_TRUE(signed_in);
    mirvok::testing::XvfbScreen& screen = run.screen();

    // The same strip of the window, 周末小队's composer and 安静小组's refusal.
    const auto weekend = open_group(run, "g-weekend", [](const TestStatus& s) {
        return s["composer"]["rect"].is_array() && s["attachment"]["input"].is_array() &&
               s["composer"].value("refusal", "x").empty();
    });
    ASSERT_TRUE(weekend);
    const QRect strip = rect_from((*weekend)["composer"]["rect"]);
    const fs::path open_shot = artifacts / "weekend-composer.png";
    ASSERT_TRUE(screen.picture(run.window(), open_shot));
    const auto quiet = open_group(run, "g-quiet", [](const TestStatus& s) {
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

// The open "群成员" window's status line of member `uid`'s row, none while the row does not show.
std::optional<std::string> member_status(const TestStatus& s, const std::string& uid) {
    const std::string row = "group-member-" + uid;
    for (const TestStatus& w : s["utility"]["windows"]) {
        if (w.value("title", "") == "群成员" && group_shown_in(w["controls"], row.c_str()) &&
            w["texts"].contains(row)) {
            return w["texts"][row].get<std::string>();
        }
    }
    return std::nullopt;
}

QRect member_row(const TestStatus& s, const std::string& uid) {
    for (const TestStatus& w : s["utility"]["windows"]) {
        if (w.value("title", "") == "群成员") {
            return rect_from(w["controls"]["group-member-" + uid]);
        }
    }
    return {};
}

// The menu entry `label` of the newest line, once it shows there.
std::optional<QPoint> menu_entry(test::GalleryRun& run, const char* label) {
    const auto shown = run.reach(label, [&](const TestStatus& s) {
        return run.newest(s) && group_shown_in(s["popup_labels"], label);
    });
    if (!shown) {
        return std::nullopt;
    }
    return rect_from((*shown)["popup_labels"][label]).center();
}

TEST(GroupPagesXvfb, TheMemberMenuMutesAMemberForTenMinutes) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "group-members";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    const auto signed_in = signed_in_as_lin(run);
    ASSERT_TRUE(signed_in);
    mirvok::testing::XvfbScreen& screen = run.screen();
    const QPoint tab = rect_from((*signed_in)["pane"]["directory"]["tab"]).center();
    screen.click(run.window(), tab.x(), tab.y());

    // 周末小队's five listed members bring no "查看全部成员": its "群管理" leads to "群成员".
    const auto owner_view = open_group_details(run, "g-weekend", "group-info-manage");
    ASSERT_TRUE(owner_view);
    click_at(screen, rect_from((*owner_view)["controls"]["group-info-manage"]).center(), 1);
    const auto manage = group_window(run, "群管理", "group-member-management");
    ASSERT_TRUE(manage);
    click_at(screen, rect_from((*manage)["controls"]["group-member-management"]).center(), 1);
    const auto members = run.reach("王芳's row in 群成员", [&](const TestStatus& s) {
        return run.newest(s) && member_status(s, "u-wang") == std::string("成员") &&
               test::clickable_window(s, "群成员") != nullptr;
    });
    ASSERT_TRUE(members);
    const fs::path before_shot = artifacts / "members-page.png";
    ASSERT_TRUE(screen.picture("root", before_shot));

    // Her row's menu, "禁言" and its "10 分钟", on her status line rather than her name.
    const QRect row = member_row(*members, "u-wang");
    click_at(screen, QPoint(row.left() + row.width() * 3 / 4, row.center().y()), 3);
    const auto mute = menu_entry(run, "禁言");
    ASSERT_TRUE(mute);
    screen.x("xdotool mousemove " + std::to_string(mute->x()) + " " + std::to_string(mute->y()));
    const auto ten_minutes = menu_entry(run, "10 分钟");
    ASSERT_TRUE(ten_minutes);
    EXPECT_TRUE(screen.picture("root", artifacts / "member-menu.png"));
    click_at(screen, *ten_minutes, 1);

    // The service takes the mute, then the page fetches the member list again.
    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] {
            const std::string log = run.service_log();
            const std::size_t muted =
                log.find("POST /v1/groups/g-weekend/forbidden_with_member 200");
            return muted != std::string::npos &&
                   log.find("GET /v1/groups/g-weekend/members", muted) != std::string::npos;
        },
        mirvok::testing::kXvfbDeadline))
        << run.service_log();
    const auto shown_muted = run.reach("王芳 muted", [](const TestStatus& s) {
        return member_status(s, "u-wang") == std::string("成员 · 禁言中");
    });
    ASSERT_TRUE(shown_muted);
    const QRect muted_row = member_row(*shown_muted, "u-wang");
    EXPECT_TRUE(run.screen_shows(artifacts / "members-muted.png", [&](const QImage& after) {
        const QImage before(QString::fromStdString(before_shot.string()));
        return test::differing_pixels(before, after, muted_row) > muted_row.height() * 2;
    })) << "王芳's row looks as it did before the mute";
}

}  // namespace
}  // namespace mirvok::app

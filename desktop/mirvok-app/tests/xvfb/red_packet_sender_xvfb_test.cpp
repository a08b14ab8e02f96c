// The real program's red-packet sender under Xvfb: the run command starts the development service
// (with its switch that cuts off a send's reply) and a portable copy, which signs in as 林晓 and
// opens 周末小队. The composer's "发送红包" opens the panel (the service logs the wallets'
// request); a drag carries it to the window's corner and no further; a wrong payment password shows
// the wallet service's refusal; the right one sends (the service logs the send and the packet's
// message) and the panel gives its region back to the timeline. A send whose reply is cut off
// leaves the unresolved-send notice until "我已核对钱包"; a one-to-one conversation's form has no
// share count. Last, the form in the dark theme. Where to click is read from the program's test
// status; pictures of the window go under the build tree's artifacts.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <functional>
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
using test::count_of;
using test::rect_from;

constexpr const char* kWalletsLogged = "GET /v1/payment/wallet/all 200";
constexpr const char* kSendLogged = "POST /v1/payment/red-envelope/send 200";
constexpr const char* kRefusedText = "钱包服务拒绝了红包请求，请检查余额和支付密码";

const TestStatus& sender_of(const TestStatus& s) {
    return s["red_packet_sender"];
}

bool sender_in(const TestStatus& s, const char* state) {
    return sender_of(s).is_object() && sender_of(s).value("state", "") == state;
}

class SenderSteps {
  public:
    explicit SenderSteps(test::GalleryRun& run) : run_(run) {}

    // Opens the composer's attachment menu and chooses "发送红包"; the first line with the form
    // filled from the wallets, none (reported) when a step did not come.
    std::optional<TestStatus> open_panel(const fs::path& first_shot) {
        const auto trigger = run_.reach("the attachment trigger", [](const TestStatus& s) {
            return s["attachment"]["trigger"].is_array() && s["red_packet_sender"].is_null();
        });
        if (!trigger) {
            return std::nullopt;
        }
        click(rect_from((*trigger)["attachment"]["trigger"]).center());
        const auto menu = run_.reach(
            "the attachment menu's red-packet entry",
            [](const TestStatus& s) { return s["attachment"]["red_packet"].is_array(); });
        if (!menu) {
            return std::nullopt;
        }
        click(rect_from((*menu)["attachment"]["red_packet"]).center());
        // The first picture once the panel shows, loading or already filled.
        if (run_.reach("the panel", [](const TestStatus& s) {
                return sender_of(s).is_object() && sender_of(s)["panel"].is_array();
            })) {
            run_.screen().picture(run_.window(), first_shot, std::chrono::seconds(5));
        }
        return run_.reach("the form with both wallets", [](const TestStatus& s) {
            return sender_in(s, "form") && sender_of(s).value("wallets", 0u) == 2 &&
                   sender_of(s)["buttons"]["confirm-packet-issue"].value("enabled", false);
        });
    }

    // Clicks into the input `id` and types `text` once it has the keyboard.
    bool fill(const char* id, const std::string& text) {
        const auto shown = run_.reach(id, [id](const TestStatus& s) {
            return sender_of(s).is_object() && sender_of(s)["inputs"][id]["rect"].is_array() &&
                   sender_of(s)["inputs"][id].value("enabled", false);
        });
        if (!shown) {
            return false;
        }
        click(rect_from(sender_of(*shown)["inputs"][id]["rect"]).center());
        if (!run_.reach(id, [id](const TestStatus& s) {
                return sender_of(s).is_object() &&
                       sender_of(s)["inputs"][id].value("focused", false);
            })) {
            return false;
        }
        run_.screen().keys("ctrl+a BackSpace");
        run_.screen().type(text);
        return true;
    }

    // Presses the panel's button `id` once it takes a click.
    bool press(const char* id) {
        const auto shown = run_.reach(id, [id](const TestStatus& s) {
            return sender_of(s).is_object() && sender_of(s)["buttons"][id].value("enabled", false);
        });
        if (shown) {
            click(rect_from(sender_of(*shown)["buttons"][id]["rect"]).center());
        }
        return shown.has_value();
    }

    // Whether the service logged `text` `times` times within the deadline (its log is reported
    // when not).
    bool logged(const char* text, std::size_t times) const {
        const bool seen =
            mirvok::testing::wait_until([&] { return count_of(run_.service_log(), text) >= times; },
                                        mirvok::testing::kXvfbDeadline);
        EXPECT_TRUE(seen) << text << " x" << times << ": " << run_.service_log();
        return seen;
    }

    // Pictures the window into `shot` until `test` holds for the picture (window coordinates, as
    // the status's rects); false when it did not within the deadline.
    bool window_shows(const fs::path& shot, const std::function<bool(const QImage&)>& test) const {
        return mirvok::testing::wait_until(
            [&] {
                const QImage image = picture(shot);
                return !image.isNull() && test(image);
            },
            mirvok::testing::kXvfbDeadline);
    }

    QImage picture(const fs::path& shot) const {
        run_.screen().picture(run_.window(), shot, std::chrono::seconds(5));
        return QImage(QString::fromStdString(shot.string()));
    }

    void click(const QPoint& at) const { run_.screen().click(run_.window(), at.x(), at.y()); }

  private:
    test::GalleryRun& run_;
};

TEST(RedPacketSenderXvfb, SendsIntoTheGroupAfterAWrongPasswordAndHoldsAnUnresolvedSend) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "red-packet-sender";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    const fs::path drop = run.dir() / "drop-packet-reply";
    run.serve_with({"--drop-packet-reply", drop.string()});
    ASSERT_TRUE(run.open_conversation({"linxiao", "mirvok-demo-1", 2, 157, "g-weekend"}, 11));
    SenderSteps steps(run);

    // Opened for the group: 420 px wide, both wallets (yuan first, at its demo balance), the
    // share count and the kind.
    const auto form = steps.open_panel(artifacts / "opening.png");
    ASSERT_TRUE(form);
    EXPECT_TRUE(steps.logged(kWalletsLogged, 1));
    const TestStatus& group_form = sender_of(*form);
    EXPECT_EQ(group_form["target"], (TestStatus{{"id", "g-weekend"}, {"kind", 2}}));
    EXPECT_EQ(group_form.value("wallet", ""), "¥  余额 1000.00");
    EXPECT_TRUE(group_form["buttons"]["packet-wallet"].value("enabled", false));
    EXPECT_EQ(group_form.value("mode", ""), "普通红包");
    EXPECT_TRUE(group_form["inputs"]["packet-count"]["rect"].is_array());
    ASSERT_TRUE(group_form["panel"].is_array());
    EXPECT_EQ(rect_from(group_form["panel"]).width(), 420);
    steps.picture(artifacts / "form-group.png");

    // Dragged by its title far past the window's bottom-right corner, it stops at the corner;
    // past the top-left one, at that corner (where its growing lines stay inside the window).
    const QRect area = rect_from(group_form["area"]);
    const auto drag_to = [&](const TestStatus& at, const char* beyond) {
        const QPoint grab = rect_from(sender_of(at)["drag"]).center();
        run.screen().x("xdotool mousemove --window " + run.window() + " " +
                       std::to_string(grab.x()) + " " + std::to_string(grab.y()) +
                       " mousedown 1 mousemove_relative 5 5 mousemove " + beyond + " mouseup 1");
    };
    const auto settled_at = [&](const char* what, const std::function<QPoint(QSize)>& corner) {
        return run.reach(what, [&](const TestStatus& s) {
            const TestStatus& f = sender_of(s);
            return f.is_object() && !f.value("dragging", true) && f["position"].is_array() &&
                   f["painted"].is_array() &&
                   rect_from(f["painted"]).topLeft() ==
                       area.topLeft() + corner(rect_from(f["painted"]).size());
        });
    };
    drag_to(*form, "1279 799");
    const auto dragged = settled_at("the panel at the bottom-right corner", [&](QSize panel) {
        return QPoint(area.width() - panel.width(), area.height() - panel.height());
    });
    ASSERT_TRUE(dragged);
    const QRect cornered = rect_from(sender_of(*dragged)["painted"]);
    EXPECT_EQ(cornered.bottomRight(), area.bottomRight());
    EXPECT_EQ(
        sender_of(*dragged)["position"],
        TestStatus::array({area.width() - cornered.width(), area.height() - cornered.height()}));
    steps.picture(artifacts / "dragged-to-corner.png");
    drag_to(*dragged, "0 0");
    const auto top_left =
        settled_at("the panel at the top-left corner", [](QSize) { return QPoint(0, 0); });
    ASSERT_TRUE(top_left);
    EXPECT_EQ(sender_of(*top_left)["position"], TestStatus::array({0, 0}));

    // 3.00 in 3 shares with a wrong password: the refusal, the inputs kept but the password, and
    // the wallets asked for again.
    ASSERT_TRUE(steps.fill("packet-amount", "3.00"));
    ASSERT_TRUE(steps.fill("packet-count", "3"));
    ASSERT_TRUE(steps.fill("packet-password", "654321"));
    ASSERT_TRUE(run.reach("the password typed", [](const TestStatus& s) {
        return sender_of(s).is_object() && sender_of(s).value("password_filled", false);
    }));
    ASSERT_TRUE(steps.press("confirm-packet-issue"));
    ASSERT_TRUE(steps.logged(kSendLogged, 1));
    const auto refused = run.reach("the refusal in the form", [](const TestStatus& s) {
        return sender_in(s, "form") && sender_of(s).value("error", "") == kRefusedText;
    });
    ASSERT_TRUE(refused) << run.service_log();
    EXPECT_FALSE(sender_of(*refused).value("password_filled", true));
    EXPECT_TRUE(steps.logged(kWalletsLogged, 2));
    const QRect panel_at = rect_from(sender_of(*refused)["painted"]);
    const QImage with_panel = steps.picture(artifacts / "wrong-password.png");

    // The right password: sent, the packet's message goes out into the group after its 157
    // messages, and the panel's region shows the timeline again.
    ASSERT_TRUE(steps.fill("packet-password", "123456"));
    ASSERT_TRUE(steps.press("confirm-packet-issue"));
    ASSERT_TRUE(steps.logged(kSendLogged, 2));
    EXPECT_TRUE(mirvok::testing::wait_for_file_text(run.dev() / "service" / "service.log",
                                                    "SEND u-lin 2:g-weekend seq 158 "))
        << run.service_log();
    ASSERT_TRUE(run.reach("the panel closed", [](const TestStatus& s) {
        return s["red_packet_sender"].is_null() && s["timeline"].value("count", 0u) >= 12;
    }));
    const fs::path after_shot = artifacts / "after-send.png";
    EXPECT_TRUE(steps.window_shows(after_shot,
                                   [&](const QImage& image) {
                                       return test::differing_pixels(image, with_panel, panel_at) >
                                              panel_at.width() * panel_at.height() / 4;
                                   }))
        << "the panel's region did not change: " << after_shot;

    // Opened again: the yuan wallet paid 3.00. The next send's reply is cut off: its outcome is
    // open, so the form shows the notice alone until it is acknowledged; the wallet paid again.
    const auto again = steps.open_panel(artifacts / "reopening.png");
    ASSERT_TRUE(again);
    EXPECT_EQ(sender_of(*again).value("wallet", ""), "¥  余额 997.00");
    std::ofstream(drop).put('\n');
    ASSERT_TRUE(steps.fill("packet-amount", "1.00"));
    ASSERT_TRUE(steps.fill("packet-count", "1"));
    ASSERT_TRUE(steps.fill("packet-password", "123456"));
    ASSERT_TRUE(steps.press("confirm-packet-issue"));
    const auto issue = run.reach("the unresolved-send notice", [](const TestStatus& s) {
        return sender_in(s, "issue") &&
               sender_of(s)["buttons"]["clear-packet-issue"]["rect"].is_array() &&
               sender_of(s)["inputs"]["packet-amount"]["rect"].is_null();
    });
    ASSERT_TRUE(issue) << run.service_log();
    EXPECT_FALSE(fs::exists(drop));
    // The notice alone: no emphasised (blue) confirm button left in the panel.
    const QRect notice_panel = rect_from(sender_of(*issue)["panel"]);
    const fs::path issue_shot = artifacts / "issue-notice.png";
    EXPECT_TRUE(steps.window_shows(issue_shot,
                                   [&](const QImage& image) {
                                       return test::count_pixels(image, notice_panel, [](QColor c) {
                                                  return c.blue() > c.red() + 60;
                                              }) == 0;
                                   }))
        << "a confirm button still shows: " << issue_shot;
    ASSERT_TRUE(steps.press("clear-packet-issue"));
    const auto checked = run.reach("the form after the check", [](const TestStatus& s) {
        return sender_in(s, "form") && sender_of(s)["inputs"]["packet-amount"]["rect"].is_array();
    });
    ASSERT_TRUE(checked);
    EXPECT_EQ(sender_of(*checked).value("wallet", ""), "¥  余额 996.00");

    // Escape closes it; the one-to-one conversation with 陈默 gets a form without share count or
    // kind.
    run.screen().keys("Escape");
    ASSERT_TRUE(run.reach("the panel closed by Escape",
                          [](const TestStatus& s) { return s["red_packet_sender"].is_null(); }));
    steps.click(QPoint(200, 219));
    ASSERT_TRUE(run.reach("the conversation with 陈默", [](const TestStatus& s) {
        return s["open"].is_object() && s["open"].value("id", "") == "u-chen";
    }));
    const auto person = steps.open_panel(artifacts / "opening-person.png");
    ASSERT_TRUE(person);
    EXPECT_TRUE(sender_of(*person)["inputs"]["packet-count"]["rect"].is_null());
    EXPECT_TRUE(sender_of(*person)["buttons"]["packet-mode"]["rect"].is_null());
    EXPECT_TRUE(sender_of(*person)["inputs"]["packet-greeting"]["rect"].is_array());
    const QImage light = steps.picture(artifacts / "form-person.png");

    // The same form in the dark theme, after a restart on the same data without its saved
    // sign-in: the panel's pixels differ from the light one's.
    const QRect light_panel = rect_from(sender_of(*person)["panel"]);
    const fs::path data = run.dev() / "first" / "data";
    ASSERT_TRUE(fs::exists(data)) << data;
    std::ofstream(data / "appearance.txt") << "dark";
    fs::remove(data / "session.dpapi");
    ASSERT_TRUE(run.restart_signed_out());
    mirvok::testing::sign_in_with_password(run.screen(), run.window(), "linxiao", "mirvok-demo-1");
    ASSERT_TRUE(run.reach("signed in again", [](const TestStatus& s) {
        return mirvok::testing::workspace_connected(s, 2);
    }));
    steps.click(QPoint(200, 219));
    ASSERT_TRUE(run.reach("the conversation with 陈默 again", [](const TestStatus& s) {
        return s["open"].is_object() && s["open"].value("id", "") == "u-chen";
    }));
    const auto dark = steps.open_panel(artifacts / "opening-dark.png");
    ASSERT_TRUE(dark);
    const fs::path dark_shot = artifacts / "form-person-dark.png";
    EXPECT_TRUE(steps.window_shows(dark_shot,
                                   [&](const QImage& image) {
                                       return test::differing_pixels(image, light, light_panel) >
                                              light_panel.width() * light_panel.height() / 2;
                                   }))
        << "the panel looks as in the light theme: " << dark_shot;
}

}  // namespace
}  // namespace mirvok::app

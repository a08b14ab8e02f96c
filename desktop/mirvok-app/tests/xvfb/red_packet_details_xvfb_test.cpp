// The real program's red packets under Xvfb: 林晓 opens 周末小队 and the wheel brings its red
// packets into view. The window asks the service about them one at a time (its log shows the
// packets' lookups) and the open packet's card turns from the grey of "状态待确认" to red. Its
// click opens the envelope; the claim button's first press arms it and the second claims (the
// service logs the claim) and the panel turns to the details with the claim records, whose more
// button asks the service for the next page. Where to click is read from the program's test
// status; pictures of the window go under the build tree's artifacts.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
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
using test::count_of;
using test::rect_from;

// 王芳's open packet with two pages of claims: the newest of the group's packets.
constexpr const char* kOpenPacketLookup = "GET /v1/payment/red-envelope/rp-seed-big 200";
constexpr const char* kClaimLogged = "PUT /v1/payment/red-envelope-claim/claiming 200";
constexpr const char* kPageLogged = "GET /v1/payment/red-envelope-claim/paging 200";
const QColor kRed(0xAB, 0x39, 0x2C);
const QColor kGrey(0x77, 0x64, 0x65);

// The painted card with the largest seq (the open packet, the newest of them).
std::optional<TestStatus> newest_card(const TestStatus& s) {
    std::optional<TestStatus> found;
    for (const TestStatus& card : s["red_packets"]["cards"]) {
        if (!found || card.value("seq", 0u) > found->value("seq", 0u)) {
            found = card;
        }
    }
    return found;
}

const TestStatus& detail_of(const TestStatus& s) {
    return s["red_packets"]["detail"];
}

bool button_enabled(const TestStatus& s, const char* id) {
    return detail_of(s).is_object() && detail_of(s)["buttons"][id].value("enabled", false);
}

// The pixels of the area within a small distance of the colour.
int pixels_like(const QImage& image, const QRect& area, const QColor& colour) {
    return test::count_pixels(image, area, [&](QColor c) {
        return std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                   std::abs(c.blue() - colour.blue()) <
               24;
    });
}

// Turns the wheel over the timeline until the newest painted card is wholly in view and `wanted`
// holds for it, a letter typed into the composer after each step so that the window syncs (one
// more letter than the last line showed: a draft may come back meanwhile); its line, none when
// it never came.
std::optional<TestStatus> wheel_to_newest_card(
    test::GalleryRun& run, const std::function<bool(const TestStatus&)>& wanted) {
    int typed = -1;
    for (int step = 1; step <= 12; ++step) {
        run.screen().x("xdotool mousemove --window " + run.window() +
                       " 700 300 click --repeat 3 4");
        run.screen().click(run.window(), 680, 667);
        run.screen().type("a");
        const auto line = run.reach("a sync after the wheel", [&](const TestStatus& s) {
            return s["composer"].value("length", 0) > typed;
        });
        if (!line) {
            return std::nullopt;
        }
        typed = (*line)["composer"].value("length", 0);
        const auto card = newest_card(*line);
        if (card && rect_from((*card)["rect"]).top() >= 100 &&
            rect_from((*card)["rect"]).bottom() <= 600 && wanted(*card)) {
            return line;
        }
    }
    return std::nullopt;
}

TEST(RedPacketDetailsXvfb, AnOpenPacketIsAskedAboutOpenedClaimedAndItsRecordsPaged) {
    if (!mirvok::testing::has_xvfb_tools()) {
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    }
    const fs::path artifacts = mirvok::testing::artifacts_dir() / "red-packet-details";
    fs::create_directories(artifacts);
    test::GalleryRun run;
    ASSERT_TRUE(run.open_conversation({"linxiao", "mirvok-demo-1", 2, 157, "g-weekend"}, 11));
    const auto& screen = run.screen();
    const std::string& window = run.window();
    const auto picture = [&](const fs::path& shot) {
        screen.picture(window, shot, std::chrono::seconds(5));
        return QImage(QString::fromStdString(shot.string()));
    };

    // The wheel brings the newest packet's card into view.
    const auto in_view = wheel_to_newest_card(run, [](const TestStatus&) { return true; });
    ASSERT_TRUE(in_view) << "the packets never came into view: " << run.status().last();
    const QRect card = rect_from((*newest_card(*in_view))["rect"]);
    EXPECT_EQ(card.size(), QSize(232, 72));
    const QRect card_inside = card.adjusted(2, 2, -60, -2);

    // Before its answer the card is grey; after it, red. The picture counts only while the
    // newest line after it still shows the card unanswered where it was: the answer may come
    // while the picture waits on the turning spinner, and its red is painted after its line.
    const auto unanswered = [&](const TestStatus& s) {
        const auto c = newest_card(s);
        return c && c->value("tooltip", "") != "红包，待领取" && rect_from((*c)["rect"]) == card;
    };
    if (unanswered(*in_view)) {
        const QImage grey = picture(artifacts / "cards-before.png");
        const TestStatus after = run.newest_status();
        if (unanswered(after)) {
            EXPECT_GT(pixels_like(grey, card_inside, kGrey),
                      card_inside.width() * card_inside.height() / 2)
                << (*newest_card(after)).value("tooltip", "");
        }
    }
    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] { return count_of(run.service_log(), kOpenPacketLookup) >= 1; },
        mirvok::testing::kXvfbDeadline))
        << run.service_log();
    ASSERT_TRUE(run.reach("the open packet's label", [](const TestStatus& s) {
        const auto c = newest_card(s);
        return c && c->value("tooltip", "") == "红包，待领取";
    }));
    // The list may still settle (a page of older history above it): the card is found by its
    // seq in the newest status line each time.
    const std::uint64_t open_seq = newest_card(*in_view)->value("seq", 0u);
    const auto card_now = [&]() -> std::optional<QRect> {
        const TestStatus last = TestStatus::parse(run.status().last(), nullptr, false);
        for (const TestStatus& c : last["red_packets"]["cards"]) {
            if (c.value("seq", 0u) == open_seq) {
                return rect_from(c["rect"]);
            }
        }
        return std::nullopt;
    };
    const fs::path cards_shot = artifacts / "cards-light.png";
    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] {
            const QImage image = picture(cards_shot);
            const auto at = card_now();
            return at && pixels_like(image, at->adjusted(2, 2, -60, -2), kRed) >
                             card_inside.width() * card_inside.height() / 2;
        },
        mirvok::testing::kXvfbDeadline))
        << "the open packet's card never turned red: " << cards_shot;

    // Its click opens the envelope, red once its details came.
    const auto click_at_card = card_now();
    ASSERT_TRUE(click_at_card);
    screen.click(window, click_at_card->center().x(), click_at_card->center().y());
    const auto envelope = run.reach("the envelope", [](const TestStatus& s) {
        return detail_of(s).is_object() && detail_of(s).value("packet_id", "") == "rp-seed-big" &&
               detail_of(s)["envelope"].is_array() && button_enabled(s, "claim-red-packet") &&
               !button_enabled(s, "more-red-packet-claims");
    });
    ASSERT_TRUE(envelope);
    EXPECT_EQ(detail_of(*envelope).value("title", ""), "红包");
    EXPECT_EQ(detail_of(*envelope)["buttons"]["claim-red-packet"].value("label", ""), "打开红包");
    const QRect envelope_at = rect_from(detail_of(*envelope)["envelope"]);
    const QRect panel_at = rect_from(detail_of(*envelope)["panel"]);
    const fs::path envelope_shot = artifacts / "envelope.png";
    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] {
            const QImage image = picture(envelope_shot);
            return pixels_like(image, envelope_at, kRed) >
                   envelope_at.width() * envelope_at.height() / 2;
        },
        mirvok::testing::kXvfbDeadline))
        << "the envelope is not red: " << envelope_shot;
    const QImage envelope_image(QString::fromStdString(envelope_shot.string()));

    // The first press arms, the second claims.
    const auto press = [&](const TestStatus& at, const char* id) {
        const QPoint centre = rect_from(detail_of(at)["buttons"][id]["rect"]).center();
        screen.click(window, centre.x(), centre.y());
    };
    press(*envelope, "claim-red-packet");
    const auto armed = run.reach("the claim armed", [](const TestStatus& s) {
        return button_enabled(s, "claim-red-packet") &&
               detail_of(s)["buttons"]["claim-red-packet"].value("label", "") == "确认领取到钱包";
    });
    ASSERT_TRUE(armed);
    picture(artifacts / "envelope-armed.png");
    EXPECT_EQ(count_of(run.service_log(), kClaimLogged), 0u);
    press(*armed, "claim-red-packet");
    EXPECT_TRUE(
        mirvok::testing::wait_until([&] { return count_of(run.service_log(), kClaimLogged) == 1; },
                                    mirvok::testing::kXvfbDeadline))
        << run.service_log();
    const auto details = run.reach("the details with the records", [](const TestStatus& s) {
        return detail_of(s).is_object() && detail_of(s).value("face", "") == "details" &&
               detail_of(s).value("claimed", false) && detail_of(s).value("claims", 0u) == 36 &&
               button_enabled(s, "more-red-packet-claims") &&
               button_enabled(s, "refresh-red-packet");
    });
    ASSERT_TRUE(details);
    EXPECT_EQ(detail_of(*details).value("title", ""), "红包详情");
    EXPECT_FALSE(detail_of(*details)["buttons"]["claim-red-packet"]["rect"].is_array());
    const fs::path details_shot = artifacts / "details-with-records.png";
    const QImage details_image = picture(details_shot);
    EXPECT_GT(test::differing_pixels(details_image, envelope_image, panel_at),
              panel_at.width() * panel_at.height() / 4)
        << "the panel still looks like the envelope: " << details_shot;

    // The wheel takes the records' list to its end, where "查看更多领取记录" is; the title bar's
    // refresh reloads them (the list keeps its place) and the window's status follows.
    const QPoint panel_middle = rect_from(detail_of(*details)["panel"]).center();
    screen.x("xdotool mousemove --window " + window + " " + std::to_string(panel_middle.x()) + " " +
             std::to_string(panel_middle.y()) + " click --repeat 40 5");
    press(*details, "refresh-red-packet");
    // Lines drawn while the notches were still being applied come before the refresh's own; a
    // press taken on one of those would land while the refresh reloads and ask for nothing.
    ASSERT_TRUE(run.reach("the refresh under way", [](const TestStatus& s) {
        return detail_of(s).is_object() &&
               detail_of(s)["buttons"]["refresh-red-packet"]["rect"].is_array() &&
               !button_enabled(s, "refresh-red-packet");
    }));
    const QRect panel_now = rect_from(detail_of(*details)["panel"]);
    const auto more = run.reach("the more button in view", [&](const TestStatus& s) {
        return button_enabled(s, "refresh-red-packet") &&
               button_enabled(s, "more-red-packet-claims") &&
               panel_now.contains(
                   rect_from(detail_of(s)["buttons"]["more-red-packet-claims"]["rect"]));
    });
    ASSERT_TRUE(more);
    picture(details_shot);
    // "查看更多领取记录" asks for the page after the first.
    const std::size_t pages = count_of(run.service_log(), kPageLogged);
    EXPECT_EQ(detail_of(*more)["buttons"]["more-red-packet-claims"].value("label", ""),
              "查看更多领取记录");
    press(*more, "more-red-packet-claims");
    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] { return count_of(run.service_log(), kPageLogged) == pages + 1; },
        mirvok::testing::kXvfbDeadline))
        << run.service_log();
    ASSERT_TRUE(run.reach("the last page in", [](const TestStatus& s) {
        return detail_of(s).is_object() && !detail_of(s).value("claims_loading", true) &&
               !detail_of(s)["buttons"]["more-red-packet-claims"]["rect"].is_array();
    }));
    picture(artifacts / "details-all-records.png");

    // The cards in the dark theme, after a restart on the same data without its saved sign-in:
    // the claimed packet's card is grey, the same #776465 as in the light theme.
    const fs::path data = run.dev() / "first" / "data";
    ASSERT_TRUE(fs::exists(data)) << data;
    std::ofstream(data / "appearance.txt") << "dark";
    fs::remove(data / "session.dpapi");
    ASSERT_TRUE(run.restart_signed_out());
    mirvok::testing::sign_in_with_password(screen, run.window(), "linxiao", "mirvok-demo-1");
    ASSERT_TRUE(run.reach("signed in again", [](const TestStatus& s) {
        return mirvok::testing::workspace_connected(s, 2);
    }));
    screen.click(run.window(), 200, 157);
    ASSERT_TRUE(run.reach("the group again", [](const TestStatus& s) {
        return s["open"].is_object() && s["open"].value("id", "") == "g-weekend";
    }));
    const auto dark_line = wheel_to_newest_card(
        run, [](const TestStatus& card) { return card.value("tooltip", "") == "红包，已领取"; });
    std::optional<QRect> dark_card;
    if (dark_line) {
        dark_card = rect_from((*newest_card(*dark_line))["rect"]);
    }
    ASSERT_TRUE(dark_card) << "the claimed card never came into view: " << run.status().last();
    // The column of the cards, which a late page of history may still move up or down.
    const QRect dark_inside(dark_card->left() + 2, 180, dark_card->width() - 60, 450);
    const int card_area = (dark_card->width() - 60) * (dark_card->height() - 4);
    const fs::path dark_shot = artifacts / "cards-dark.png";
    EXPECT_TRUE(mirvok::testing::wait_until(
        [&] {
            screen.picture(run.window(), dark_shot, std::chrono::seconds(5));
            const QImage image(QString::fromStdString(dark_shot.string()));
            return pixels_like(image, dark_inside, kGrey) > card_area / 2;
        },
        mirvok::testing::kXvfbDeadline))
        << "the claimed card is not grey in the dark theme: " << dark_shot;
}

}  // namespace
}  // namespace mirvok::app

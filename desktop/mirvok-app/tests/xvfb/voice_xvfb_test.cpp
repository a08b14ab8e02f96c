// The real program's voice messages under Xvfb: the run command starts the development service
// (holding its voice clips' downloads while a file exists) and a portable copy, which signs in as
// 陈默 and opens the gallery with 赵磊, scrolled up to its two voice bubbles. A click on the WAV
// one shows it loading and a second click cancels it. A click on the newest, the AMR one, fetches
// its clip (the service's log) and plays it in the hidden web player: the bubble's control turns
// to the pause glyph, a click pauses it with the bars not yet played dimmed, another resumes it,
// and once the 2-second clip has ended it is idle again. A further click plays it again from the
// cache, with no second download. Every step waits on the program's test status; the states are
// read off the screen's pixels too, and their pictures go under the build tree's artifacts.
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
using test::click_at;
using test::rect_from;

// The painted voice bubble of message `seq`, if any.
std::optional<TestStatus> voice_bubble(const TestStatus& s, std::uint64_t seq) {
    for (const auto& bubble : s["voice"]["bubbles"]) {
        if (bubble.value("seq", 0u) == seq) {
            return bubble;
        }
    }
    return std::nullopt;
}

// The state of the voice of message `seq` in the window, as its bubble shows it at the next
// paint (a line's bubbles show the paint before it).
std::string state_of(const TestStatus& s, std::uint64_t seq) {
    const std::string id = "preview-" + std::to_string(seq) + "-None";
    const TestStatus& current = s["voice"]["current"];
    if (current.is_object() && current.value("id", "") == id) {
        return current.value("paused", false)    ? "paused"
               : current.value("started", false) ? "playing"
                                                 : "loading";
    }
    return s["voice"]["failed"] == id ? "failed" : "idle";
}

// The bars played of the current playback.
int progress_of(const TestStatus& s) {
    const TestStatus& current = s["voice"]["current"];
    return current.is_object() ? current.value("progress", 0) : 0;
}

// A flag of the current playback; false without one.
bool current_flag(const TestStatus& s, const char* name) {
    const TestStatus& current = s["voice"]["current"];
    return current.is_object() && current.value(name, false);
}

bool white(QColor c) {
    return c.red() > 225 && c.green() > 225 && c.blue() > 225;
}

// The bars' accent (0x3478C8), at full strength or at 40 % over the bubble's surface.
bool full_accent(QColor c) {
    return c.red() < 90 && c.green() > 95 && c.green() < 145 && c.blue() > 170;
}
bool dimmed_accent(QColor c) {
    return c.red() > 140 && c.red() < 200 && c.blue() > 215 && !white(c);
}

bool all_of(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
    return test::count_pixels(image, area, test) == area.width() * area.height();
}

// The control's glyphs, around the centre of its 28-px circle: the pause glyph's two white bars
// with the accent between them; the play triangle, white at the centre and clear above its tip.
QPoint control_centre(const TestStatus& bubble) {
    const QRect control = rect_from(bubble["control_rect"]);
    return control.topLeft() + QPoint(14, 14);
}
bool pause_glyph(const QImage& image, const TestStatus& bubble) {
    const QPoint c = control_centre(bubble);
    return all_of(image, QRect(c.x() - 4, c.y() - 4, 2, 9), white) &&
           all_of(image, QRect(c.x() + 2, c.y() - 4, 2, 9), white) &&
           test::count_pixels(image, QRect(c.x() - 1, c.y() - 4, 2, 9), white) == 0;
}
bool play_icon(const QImage& image, const TestStatus& bubble) {
    const QPoint c = control_centre(bubble);
    return all_of(image, QRect(c.x() - 2, c.y() - 1, 4, 2), white) &&
           test::count_pixels(image, QRect(c.x() + 3, c.y() - 5, 2, 2), white) == 0;
}
// The spinner: white arcs around an accent centre.
bool spinner(const QImage& image, const TestStatus& bubble) {
    const QPoint c = control_centre(bubble);
    return test::count_pixels(image, QRect(c.x() - 7, c.y() - 7, 14, 14), white) > 5 &&
           test::count_pixels(image, QRect(c.x() - 1, c.y() - 1, 2, 2), white) == 0 &&
           !pause_glyph(image, bubble) && !play_icon(image, bubble);
}

// The 20 bars, 2 px wide and 2 px apart, start 8 px after the control; bars before `played` are
// at full strength, the others dimmed (`played` 20: none dimmed).
bool bars_played(const QImage& image, const TestStatus& bubble, int played) {
    const QRect control = rect_from(bubble["control_rect"]);
    const QRect rect = rect_from(bubble["rect"]);
    const int middle = rect.top() + rect.height() / 2;
    for (int i = 0; i < 20; ++i) {
        const QRect bar(control.right() + 1 + 8 + 4 * i, middle - 1, 2, 2);
        if (!all_of(image, bar, i < played ? full_accent : dimmed_accent)) {
            return false;
        }
    }
    return true;
}

class VoiceXvfb : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!mirvok::testing::has_xvfb_tools()) {
            GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
        }
        fs::create_directories(artifacts);
        std::ofstream(hold) << "held\n";
        run.serve_with({"--hold-voices", hold.string()});
        ASSERT_TRUE(run.open_gallery(12));
    }

    // On a failure, the voice part and the status text of every line, in order.
    void TearDown() override {
        if (!HasFailure()) {
            return;
        }
        std::ifstream lines(run.status().path());
        std::string history;
        for (std::string line; std::getline(lines, line);) {
            const TestStatus s = TestStatus::parse(line, nullptr, false);
            if (s.is_object()) {
                history += s["voice"].dump() + " " + s["status"].dump() + "\n";
            }
        }
        ADD_FAILURE() << "the voice in each line:\n"
                      << history << "the program's log:\n"
                      << mirvok::testing::file_bytes(run.dev() / "copy.log");
    }

    // Scrolls the gallery up until both voice bubbles are within the timeline's view and no card
    // is loading, a letter typed into the message input after each step for a line of its own;
    // then letters until two lines in a row show the bubbles in the same places (a line shows
    // the paint before its sync). The last line, or none (a failure).
    std::optional<TestStatus> voices_in_view() {
        const auto start = run.reach("the message input", [](const TestStatus& s) {
            return s["attachment"]["input"].is_array() &&
                   s["forwarding"]["timeline_view"].is_array();
        });
        if (!start) {
            return std::nullopt;
        }
        const QRect input = rect_from((*start)["attachment"]["input"]);
        run.screen().click(run.window(), input.center().x(), input.center().y());
        const QRect view = rect_from((*start)["forwarding"]["timeline_view"]);
        std::optional<TestStatus> previous;
        for (int typed = 1; typed <= 40; ++typed) {
            const bool shown = previous && in_view(*previous, view);
            if (previous && !shown) {
                run.screen().x("xdotool mousemove " + std::to_string(view.center().x()) + " " +
                               std::to_string(view.center().y()) + " click --repeat 3 4");
            }
            run.screen().type("a");
            const auto line = run.reach("a line after a letter", [typed](const TestStatus& s) {
                return s["composer"].value("length", 0) == typed;
            });
            if (!line) {
                return std::nullopt;
            }
            if (shown && in_view(*line, view) && places(*line) == places(*previous)) {
                return line;
            }
            previous = line;
        }
        ADD_FAILURE() << "the voice bubbles never settled in view: " << run.status().last();
        return std::nullopt;
    }

    static bool in_view(const TestStatus& s, const QRect& view) {
        if (s["voice"]["bubbles"].size() != 2) {
            return false;
        }
        for (const auto& card : s.value("cards", TestStatus::array())) {
            if (card.value("body", "") == "loading") {
                return false;
            }
        }
        for (const auto& bubble : s["voice"]["bubbles"]) {
            if (!view.contains(rect_from(bubble["rect"]))) {
                return false;
            }
        }
        return true;
    }
    static std::string places(const TestStatus& s) {
        std::string out;
        for (const auto& bubble : s["voice"]["bubbles"]) {
            out += bubble["rect"].dump();
        }
        return out;
    }

    // Clicks a bubble at its centre: a click soon after the last one there is a double click,
    // which must act as a click.
    void click_bubble(const TestStatus& bubble) {
        click_at(run.screen(), rect_from(bubble["rect"]).center(), 1);
    }

    // Pictures the screen into `name` until `test` holds for the bubble of `seq` as `line`
    // placed it.
    bool pictured(const char* name, const TestStatus& line, std::uint64_t seq,
                  const std::function<bool(const QImage&, const TestStatus&)>& test) {
        const TestStatus bubble = *voice_bubble(line, seq);
        const fs::path shot = artifacts / name;
        const bool seen =
            run.screen_shows(shot, [&](const QImage& image) { return test(image, bubble); });
        EXPECT_TRUE(seen) << name << " not on the screen: " << shot;
        return seen;
    }

    // Clicks the bubble of `seq` on each newest line that shows it playing, until a line shows
    // it paused. Should the clip end before the click lands, that click plays it again from the
    // cache and the next playing line is clicked.
    std::optional<TestStatus> pause(std::uint64_t seq) {
        bool clicked = false;
        return run.reach("the voice paused", [&](const TestStatus& s) {
            const std::string state = state_of(s, seq);
            if (state == "paused") {
                return true;
            }
            if (state == "idle") {
                clicked = false;
            } else if (state == "playing" && !clicked && run.newest(s)) {
                click_bubble(*voice_bubble(s, seq));
                clicked = true;
            }
            return false;
        });
    }

    std::size_t downloads(const std::string& name) const {
        const std::string log = run.service_log();
        const std::string line = "GET /v1/file/preview/chat/dev/" + name + " 200\n";
        std::size_t n = 0;
        for (std::size_t at = log.find(line); at != std::string::npos;
             at = log.find(line, at + line.size())) {
            ++n;
        }
        return n;
    }

    const fs::path artifacts = mirvok::testing::artifacts_dir() / "voice";
    test::GalleryRun run;
    const fs::path hold = run.dir() / "hold-voices";
};

TEST_F(VoiceXvfb, AClipLoadsPlaysPausesEndsAndPlaysAgainFromTheCache) {
    const auto settled = voices_in_view();
    ASSERT_TRUE(settled);
    // The gallery's two voices: the WAV one, then the newer AMR one.
    std::uint64_t wav = 0;
    std::uint64_t amr = 0;
    for (const auto& bubble : (*settled)["voice"]["bubbles"]) {
        const std::uint64_t seq = bubble.value("seq", 0u);
        wav = wav == 0 ? seq : std::min(wav, seq);
        amr = std::max(amr, seq);
    }
    ASSERT_LT(wav, amr);
    EXPECT_EQ(state_of(*settled, amr), "idle");
    EXPECT_EQ(voice_bubble(*settled, amr)->value("control", ""), "播放语音");
    pictured("idle.png", *settled, amr, [](const QImage& image, const TestStatus& bubble) {
        return play_icon(image, bubble) && bars_played(image, bubble, 20);
    });

    // The WAV clip's download waits: the bubble loads until a second click cancels it.
    click_bubble(*voice_bubble(*settled, wav));
    const auto loading = run.reach("the WAV voice loading", [&](const TestStatus& s) {
        return state_of(s, wav) == "loading" && current_flag(s, "loading");
    });
    ASSERT_TRUE(loading);
    pictured("loading.png", *loading, wav, spinner);
    click_bubble(*voice_bubble(*loading, wav));
    ASSERT_TRUE(run.reach("the WAV voice cancelled", [&](const TestStatus& s) {
        return s["voice"]["current"].is_null() && state_of(s, wav) == "idle";
    }));

    // The cancelled clip's download, held until now, let through: its late answer changes
    // nothing (seen below).
    EXPECT_EQ(downloads("hello.wav"), 0u) << run.service_log();
    fs::remove(hold);
    EXPECT_TRUE(mirvok::testing::wait_until([&] { return downloads("hello.wav") == 1; },
                                            mirvok::testing::kXvfbDeadline))
        << run.service_log();

    // The AMR clip: fetched, prepared and played by the hidden web player.
    click_bubble(*voice_bubble(*settled, amr));
    ASSERT_TRUE(run.reach("the AMR voice loading",
                          [&](const TestStatus& s) { return state_of(s, amr) == "loading"; }));
    // The pause glyph is pictured on a newest line that shows the clip playing.
    bool glyph_seen = false;
    const auto look_for_glyph = [&](const TestStatus& s) {
        const auto bubble = voice_bubble(s, amr);
        if (bubble && bubble->value("state", "") == "playing" && !glyph_seen && run.newest(s)) {
            const fs::path shot = artifacts / "playing.png";
            run.screen().picture("root", shot, std::chrono::seconds(5));
            glyph_seen = pause_glyph(QImage(QString::fromStdString(shot.string())), *bubble);
        }
    };
    // Waits for the playback's end, watching its bars fill: the last line, with the highest step
    // played in `reached`.
    const auto to_the_end = [&](const char* what, int& reached) {
        const auto ended = run.reach(what, [&](const TestStatus& s) {
            look_for_glyph(s);
            reached = std::max(reached, progress_of(s));
            return s["voice"]["current"].is_null();
        });
        if (ended) {
            EXPECT_EQ(state_of(*ended, amr), "idle");
            EXPECT_TRUE((*ended)["voice"]["failed"].is_null()) << (*ended)["status"];
            pictured("ended.png", *ended, amr, [](const QImage& image, const TestStatus& bubble) {
                return play_icon(image, bubble) && bars_played(image, bubble, 20);
            });
        } else {
            ADD_FAILURE() << mirvok::testing::file_bytes(run.dev() / "copy.log");
        }
        return ended;
    };

    const auto playing = run.reach("the AMR voice playing", [&](const TestStatus& s) {
        return state_of(s, amr) == "playing" && current_flag(s, "player");
    });
    ASSERT_TRUE(playing) << run.service_log();
    EXPECT_EQ(downloads("hello.amr"), 1u) << run.service_log();
    int reached = 0;
    const auto ended = to_the_end("the AMR voice ended", reached);
    ASSERT_TRUE(ended);
    EXPECT_GE(reached, 15) << "its bars did not fill";
    EXPECT_EQ(state_of(*ended, wav), "idle") << "the cancelled clip's late answer counted";

    // Again, from the cache: paused, with the bars not yet played dimmed, resumed, to its end.
    click_bubble(*voice_bubble(*ended, amr));
    const auto paused = pause(amr);
    ASSERT_TRUE(paused);
    const TestStatus held = *voice_bubble(*paused, amr);
    EXPECT_TRUE(held.value("dims", false));
    // Steps the page reported before the pause took hold may follow the first paused line.
    const int played = progress_of(*paused);
    pictured("paused.png", *paused, amr, [played](const QImage& image, const TestStatus& bubble) {
        for (int shown = played; shown <= std::min(played + 3, 19); ++shown) {
            if (play_icon(image, bubble) && bars_played(image, bubble, shown)) {
                return true;
            }
        }
        return false;
    });
    click_bubble(held);
    ASSERT_TRUE(run.reach("the AMR voice resumed", [&](const TestStatus& s) {
        return state_of(s, amr) == "playing" && !current_flag(s, "paused");
    }));
    int resumed_to = 0;
    ASSERT_TRUE(to_the_end("the AMR voice ended again", resumed_to));
    EXPECT_GT(resumed_to, played) << "no bar played after the resume";
    EXPECT_EQ(downloads("hello.amr"), 1u) << run.service_log();
    EXPECT_TRUE(glyph_seen) << "the pause glyph was never on the screen";
}

}  // namespace
}  // namespace mirvok::app

// Voice bubbles on real timeline rows: the 20 bars drawn from the message's waveform, the cached
// peaks or the placeholder (an empty waveform included), the played bars dimmed only once the clip
// has started, the control text of each state, the label, and a size that no state changes.
#include <gtest/gtest.h>

#include <QDir>

#include <cmath>

#include "mirvok-components/theme.hpp"
#include "mirvok-window/message_flow/voice_bubble.hpp"
#include "mirvok-window/window_features.hpp"
#include "pane_fixture.hpp"
#include "testing/build_paths.hpp"

namespace mirvok::window {
namespace {

using test::kPeer;
using test::PaneFixture;

// The id, sequence and attachment are fixed because kVoiceId and voice_57() name the same message.
// A missing waveform leaves the detail unset, while an empty one sets a detail with no values; the
// bar test needs both cases.
ChatMessage voice_message(std::string text, std::optional<Bytes> waveform) {
    ChatMessage m;
    m.conversation = kPeer;
    m.sender = test::kOther;
    m.id = "m57";
    m.seq = 57;
    m.sent_at = 1'700'000'000;
    m.content_type = 4;
    m.text = std::move(text);
    m.attachment = "voice/hello.amr";
    if (waveform) {
        m.detail = MessageDetail{MessageDetail::VoiceWaveform{std::move(*waveform)}};
    }
    return m;
}

// The id under which the view registers the bubble's element; the 57 in it is the sequence set by
// voice_message, so the two have to change together.
const QString kVoiceId = QStringLiteral("preview-57-None");

VoiceRef voice_57() {
    return VoiceRef{"preview-57-None", "voice/hello.amr", PreviewedMessage{kPeer, 57}};
}

// The theme's mode, set before the window opens and light again afterwards.
struct ThemeMode {
    explicit ThemeMode(bool dark) {
        components::set_kit_theme_mode(dark);
        components::apply_theme_palette(dark);
    }
    ~ThemeMode() {
        components::set_kit_theme_mode(false);
        components::apply_theme_palette(false);
    }
};

// The order of the bases matters: ThemeMode is constructed first, so the palette is in place when
// PaneFixture builds the window, and it is destroyed last, so light mode returns after the window
// is gone.
struct VoiceFixture : ThemeMode, PaneFixture {
    VoiceStatus status;
    explicit VoiceFixture(bool dark = false) : ThemeMode(dark), PaneFixture(kPeer, {900, 600}) {
        media().media_fetch_paused = true;
        media().voice_status = &status;
    }
    // The status is a member and goes before the PaneFixture base, so the media feature must let
    // go of its pointer here, while the window still exists.
    ~VoiceFixture() { media().voice_status = nullptr; }
    MediaFeature& media() { return chat().features().media; }
    // Replaces the conversation's messages with this single one, so the bubble is at row 0. The
    // session is written directly, without an event, hence the revision has to be raised by hand
    // before the render is asked for.
    void show(ChatMessage message) {
        chat().session.stored_messages[kPeer] = {std::move(message)};
        ++chat().session.revision;
        chat().request_render();
        settle();
    }
    // What a window state change asks of the view: a repaint, no new messages.
    void repaint() {
        view().viewport()->update();
        settle();
    }
    // The row is looked up at each call instead of being kept, as a later show() or repaint may
    // replace it. The result is null when no row is painted or the row has no voice part.
    const VoiceBubblePart* bubble() {
        const MessageRow* row = view().painted_row(0);
        return row ? row->voice() : nullptr;
    }
    // A missing element rectangle is recorded as a failure and an empty one is used in its place,
    // but bubble() is dereferenced unchecked: a test asserts bubble() before it asks for the bars.
    std::array<QRectF, kVoiceBars> painted_bars() {
        const auto rect = view().element_rect(kVoiceId);
        EXPECT_TRUE(rect);
        return bubble()->bar_rects(rect.value_or(QRect()));
    }
    std::vector<float> bar_heights() {
        std::vector<float> out;
        for (const QRectF& bar : painted_bars()) {
            out.push_back(static_cast<float>(bar.height()));
        }
        return out;
    }
    // Reads the last settled frame at the middle of the bar, so the colour does not come from an
    // edge that is blended with the background.
    QColor pixel_in(const QRectF& bar) { return frame.pixelColor(bar.center().toPoint()); }
};

// The height rule of a bar: 3 for a zero value up to 16 for the largest, linear in between. With a
// maximum of 70, the value 10 gives 3 + 130 / 70, about 4.86. The indices say which value each bar
// reads.
std::vector<float> expected_heights(const std::vector<std::size_t>& indices, const Bytes& values,
                                    float max) {
    std::vector<float> out;
    for (const std::size_t i : indices) {
        out.push_back(3.0f + 13.0f * static_cast<float>(values[i]) / max);
    }
    return out;
}

TEST(VoiceBubbles, BarsFollowTheWaveformTheCacheOrThePlaceholder) {
    const Bytes seven = {10, 20, 30, 40, 50, 60, 70};
    // Bar i reads value i * 7 / 20 in whole numbers: bar 2 gives 14 / 20 = 0, bar 3 gives 21 / 20
    // = 1 and bar 19 gives 133 / 20 = 6. Fewer values than bars are repeated, not interpolated.
    const std::vector<std::size_t> seven_indices = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3,
                                                    3, 3, 4, 4, 4, 5, 5, 5, 6, 6};
    const Bytes placeholder(kPlaceholderWaveform.begin(), kPlaceholderWaveform.end());
    std::vector<std::size_t> stretched;
    for (std::size_t i = 0; i < 20; ++i) {
        // The same rule for 16 values: bars 0 and 1 both read value 0, bar 4 reads 3, bars 5 and 6
        // read 4, and bar 19 reads 304 / 20 = 15, the last one.
        stretched.push_back(i * 16 / 20);
    }
    Bytes peaks(20);
    for (std::size_t i = 0; i < 20; ++i) {
        // The values run from 0 to 190, which fits a byte, and are all different, so a bar that
        // reads the wrong peak gets the wrong height.
        peaks[i] = static_cast<std::uint8_t>(i * 10);
    }
    std::vector<std::size_t> identity(20);
    for (std::size_t i = 0; i < 20; ++i) {
        identity[i] = i;
    }
    struct Case {
        const char* name;
        std::optional<Bytes> waveform;
        bool cached_peaks;
        std::vector<float> heights;
    };
    // The first case has both a waveform and cached peaks, which shows that the message's own
    // waveform wins. The all-zero case keeps every bar at the minimum of 3, so a maximum of 0 must
    // not become a divisor.
    const std::vector<Case> cases = {
        {"seven values", seven, true, expected_heights(seven_indices, seven, 70)},
        {"all zeros", Bytes(20, 0), false, std::vector<float>(20, 3.0f)},
        {"a largest value of 1 counts as 1", Bytes{1, 0}, false,
         expected_heights(std::vector<std::size_t>(10, 0), Bytes{1}, 1)},
        {"no detail, cached peaks", std::nullopt, true, expected_heights(identity, peaks, 190)},
        {"no detail, nothing cached", std::nullopt, false,
         expected_heights(stretched, placeholder, 35)},
        {"an empty detail draws the placeholder", Bytes{}, false,
         expected_heights(stretched, placeholder, 35)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceFixture f;
        if (c.cached_peaks) {
            VoiceWaveform w{};
            std::copy(peaks.begin(), peaks.end(), w.begin());
            // The clip is stored under the message's attachment, the key the bubble looks up, and
            // before show() so that the first painting finds the peaks. The two clip bytes do not
            // matter for the bars.
            f.media().cache.remember_voice_clip("voice/hello.amr",
                                                std::make_shared<const Bytes>(Bytes{1, 2}), w);
        }
        f.show(voice_message("语音 · 0:02", c.waveform));
        ASSERT_TRUE(f.bubble());
        std::vector<float> heights = f.bar_heights();
        // With two values, bars 0 to 9 read the 1 and have the full height of 16, and bars 10 to
        // 19 read the 0. The expected list covers just the first half, so the heights are cut to
        // match it.
        if (std::string(c.name) == "a largest value of 1 counts as 1") {
            heights.resize(10);  // the second half reads the 0
            EXPECT_EQ(f.bar_heights()[10], 3.0f);
        }
        ASSERT_EQ(heights.size(), c.heights.size());
        for (std::size_t i = 0; i < heights.size(); ++i) {
            EXPECT_FLOAT_EQ(heights[i], c.heights[i]) << "bar " << i;
        }
        // Bars of width 2 with gaps of 2 put the left edges 4 apart; the whole strip is 20 * 2 +
        // 19 * 2 = 78 wide.
        const auto bars = f.painted_bars();
        for (std::size_t i = 1; i < bars.size(); ++i) {
            EXPECT_FLOAT_EQ(bars[i].left() - bars[i - 1].right(), 2.0f);
            EXPECT_FLOAT_EQ(bars[i].width(), 2.0f);
        }
        EXPECT_TRUE(f.painted_in(bars[0].toAlignedRect(), voice_bar_color(false)));
    }
}

TEST(VoiceBubbles, ControlTextsDimmingAndAFixedSize) {
    VoiceFixture f;
    f.show(voice_message("语音 · 0:02", Bytes(20, 200)));
    ASSERT_TRUE(f.bubble());
    // The height, the rectangle and the number of cached layouts are taken in the idle state, and
    // each state below is compared with them: a change of the playback must repaint the row
    // without laying it out again.
    const int height = f.view().painted_row(0)->height();
    const QRect rect = *f.view().element_rect(kVoiceId);
    const std::size_t layouts = f.view().layout_cache().size();
    const QColor full = voice_bar_color(false);

    const VoiceRef other{"preview-58-None", "voice/other.amr", PreviewedMessage{kPeer, 58}};
    // Bars from first_dimmed on are expected dim and those before it in the full colour: at a
    // progress of 5, bars 0 to 4 stay full and 5 to 19 are dim; at 0 all are dim, and 20 is past
    // the last bar. Only a case with a shot name saves a picture.
    struct Case {
        const char* name;
        std::optional<VoiceShown> current;
        std::optional<VoiceRef> failed;
        QString control;
        std::size_t first_dimmed;  // 20: none
        const char* shot = nullptr;
    };
    // In VoiceShown the two flags are started and paused, followed by the progress. A progress has
    // no effect until started is set. In the last case another voice is current while this one is
    // the failed one, and the failure still shows.
    const std::vector<Case> cases = {
        {"idle", std::nullopt, std::nullopt, "播放语音", 20, "idle"},
        {"failed", std::nullopt, voice_57(), "重试语音", 20, "failed"},
        {"another voice failed", std::nullopt, other, "播放语音", 20},
        {"loading", VoiceShown{voice_57(), false, false, 0}, std::nullopt, "取消加载语音", 20,
         "loading"},
        {"loading keeps no dimming even with a progress", VoiceShown{voice_57(), false, false, 5},
         std::nullopt, "取消加载语音", 20},
        {"playing at 0", VoiceShown{voice_57(), true, false, 0}, std::nullopt, "暂停语音", 0},
        {"playing at 5", VoiceShown{voice_57(), true, false, 5}, std::nullopt, "暂停语音", 5,
         "playing"},
        {"playing to the end", VoiceShown{voice_57(), true, false, 20}, std::nullopt, "暂停语音",
         20},
        {"paused at 5", VoiceShown{voice_57(), true, true, 5}, std::nullopt, "继续播放语音", 5},
        {"another voice plays", VoiceShown{other, true, false, 5}, voice_57(), "重试语音", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The media feature holds a pointer to this object, so it is assigned in place; the
        // session's revision stays as it is and a repaint alone has to show the new state.
        f.status = VoiceStatus{c.current, c.failed};
        f.repaint();
        ASSERT_TRUE(f.bubble());
        EXPECT_EQ(f.bubble()->look().control, c.control);
        EXPECT_EQ(f.tooltip(kVoiceId), c.control);
        const auto bars = f.painted_bars();
        for (std::size_t i = 0; i < kVoiceBars; ++i) {
            const bool dimmed = i >= c.first_dimmed;
            EXPECT_EQ(f.bubble()->bar_dimmed(i), dimmed) << "bar " << i;
            const QColor seen = f.pixel_in(bars[i]);
            if (dimmed) {
                // On the light background dimming moves the colour towards white, so the red part
                // rises well above the full colour's 0x34, which is 52; a dimmed bar has to show
                // more than 92.
                EXPECT_GT(seen.red(), full.red() + 40) << "bar " << i;
            } else {
                // The tolerance of 8 is for red and blue together and allows for slight blending
                // at the pixel read; green is not compared.
                EXPECT_LE(std::abs(seen.red() - full.red()) + std::abs(seen.blue() - full.blue()),
                          8)
                    << "bar " << i;
            }
        }
        EXPECT_EQ(f.view().painted_row(0)->height(), height);
        EXPECT_EQ(*f.view().element_rect(kVoiceId), rect);
        // The same count means that the state is no part of what a layout is cached by; otherwise
        // each new state would add an entry.
        EXPECT_EQ(f.view().layout_cache().size(), layouts);
        if (c.shot) {
            // For looking at: the bubble in this state, with a margin.
            const QDir dir(QString::fromStdString(mirvok::testing::artifacts_dir().string()));
            ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
            ASSERT_TRUE(
                f.frame.copy(rect.adjusted(-8, -8, 8, 8))
                    .save(dir.filePath(
                        QStringLiteral("voice-bubble-%1.png").arg(QString::fromLatin1(c.shot)))));
        }
    }
}

TEST(VoiceBubbles, LabelsAndTheDarkAccent) {
    struct Case {
        std::string text;
        QString label;
    };
    // The bare prefix gives an empty label, but a text without the prefix, the empty one included,
    // gives the general word. An empty duration is therefore not replaced.
    for (const Case& c : std::vector<Case>{
             {"语音 · 0:02", "0:02"}, {"语音 · ", ""}, {"[语音]", "语音"}, {"", "语音"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(voice_label(c.text), c.label);
    }
    // The other tests take their expected colours from voice_bar_color itself, so these two
    // literal checks are what notices a changed accent.
    EXPECT_EQ(voice_bar_color(false), QColor(0x34, 0x78, 0xC8));
    EXPECT_EQ(voice_bar_color(true), QColor(0x6B, 0xA8, 0xE5));

    VoiceFixture f;
    f.show(voice_message("语音 · 0:02", std::nullopt));
    ASSERT_TRUE(f.bubble());
    EXPECT_EQ(f.bubble()->look().label, QStringLiteral("0:02"));
    // A longer duration has to widen the element; the fixed size checked in the test above holds
    // across states, not across labels.
    const int short_width = f.view().element_rect(kVoiceId)->width();
    f.show(voice_message("语音 · 12:34:56", std::nullopt));
    EXPECT_GT(f.view().element_rect(kVoiceId)->width(), short_width);

    // The dark fixture is built while the light one still exists and switches the mode under it,
    // so the light bubble is not read from here on. All 20 values are equal, so every bar has the
    // full height and the centre of bar 3 is plain bar colour.
    VoiceFixture dark(true);
    dark.show(voice_message("语音 · 0:02", Bytes(20, 9)));
    ASSERT_TRUE(dark.bubble());
    EXPECT_EQ(dark.pixel_in(dark.painted_bars()[3]), voice_bar_color(true));
}

// The second click cancels the load, also when it comes soon after the first (as a double click).
TEST(VoiceBubbles, AClickThroughTheViewLoadsTheVoice) {
    // Qt delivers the second press of a quick pair as a double-click event instead of a press, so
    // a view that handles presses alone would miss the cancelling click.
    for (const QEvent::Type second : {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick}) {
        SCOPED_TRACE(second);
        // The plain PaneFixture is used here, because VoiceFixture points the bubbles at a status
        // of its own and the clicks would not show in it.
        PaneFixture f(kPeer, {900, 600});
        f.chat().features().media.media_fetch_paused = true;
        f.chat().session.stored_messages[kPeer] = {voice_message("语音 · 0:02", std::nullopt)};
        ++f.chat().session.revision;
        f.chat().request_render();
        f.settle();
        EXPECT_EQ(f.tooltip(kVoiceId), QStringLiteral("播放语音"));
        f.click(kVoiceId);
        f.settle();
        // The request is left unanswered, so the voice is still loading when the second click
        // comes.
        EXPECT_EQ(f.worker().requests<core::WorkerRequest::LoadVoice>().size(), 1u);
        EXPECT_EQ(f.tooltip(kVoiceId), QStringLiteral("取消加载语音"));
        EXPECT_FALSE(f.view().painted_row(0)->spinner_rects().empty());
        f.click(kVoiceId, Qt::LeftButton, second);
        f.settle();
        EXPECT_EQ(f.tooltip(kVoiceId), QStringLiteral("播放语音"));
    }
}

TEST(VoiceClips, KeepTheNewestFourWithinTheByteBound) {
    const auto bytes = [](std::size_t n) { return std::make_shared<const Bytes>(Bytes(n, 7)); };
    const auto keys = [](const MediaCache& cache) {
        std::vector<std::string> out;
        for (const MediaCache::VoiceClip& c : cache.voice_clips()) {
            out.push_back(c.key);
        }
        return out;
    };
    MediaCache cache;
    // Five clips of 10 bytes are far below the byte bound, so it is the count of four that drops
    // "a". The list runs from oldest to newest.
    for (const char* key : {"a", "b", "c", "d", "e"}) {
        cache.remember_voice_clip(key, bytes(10), std::nullopt);
    }
    EXPECT_EQ(keys(cache), (std::vector<std::string>{"b", "c", "d", "e"}));
    // Remembering a known key replaces its clip and moves it to the newest end, so there is one
    // entry per key; the peaks given this time are kept with it.
    cache.remember_voice_clip("b", bytes(10), VoiceWaveform{});
    EXPECT_EQ(keys(cache), (std::vector<std::string>{"c", "d", "e", "b"}));
    ASSERT_TRUE(cache.voice_clip("b"));
    EXPECT_TRUE(cache.voice_clip("b")->peaks);
    // With this clip the five add up to 15 bytes over the bound. Dropping "c" satisfies the count
    // but leaves 30 + max - 25, which is 5 too many; dropping "d" as well leaves max - 5, which
    // fits.
    cache.remember_voice_clip("big", bytes(kMaxVoiceClipBytes - 25), std::nullopt);
    EXPECT_EQ(keys(cache), (std::vector<std::string>{"e", "b", "big"}));
    // A clip that is over the bound by itself is refused before anything is dropped for it, so the
    // three kept clips survive.
    cache.remember_voice_clip("huge", bytes(kMaxVoiceClipBytes + 1), std::nullopt);
    EXPECT_FALSE(cache.voice_clip("huge"));
    EXPECT_EQ(keys(cache), (std::vector<std::string>{"e", "b", "big"}));
    cache.forget_voice_clip("b");
    EXPECT_EQ(keys(cache), (std::vector<std::string>{"e", "big"}));
    EXPECT_FALSE(cache.voice_clip("b"));
}

}  // namespace
}  // namespace mirvok::window

// The timeline of a 50,000-message conversation in which every fifth message is an image card
// whose picture the media cache holds, painted offscreen into a QImage: 100 scroll steps of 120
// px (the p99 frame as a counter), against the same visible texts laid out with bare QTextLayout
// and the same pictures drawn with QPainter::drawPixmap at the cards' sizes (one such paint per
// step, its p99 as a counter too). The cards' pictures are decoded once into the view's pixmap
// cache; the decodes during the steps are a counter.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTextLayout>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "mirvok-components/appearance.hpp"
#include "mirvok-components/kit.hpp"
#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/chat_timeline/timeline_view.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/main_window.hpp"
#include "mirvok-window/window_features.hpp"
#include "ratio_reporter.hpp"
#include "testing/fake_worker.hpp"
#include "testing/workspace_pane.hpp"

namespace {

using mirvok::ChatMessage;
using mirvok::ConversationKey;

constexpr std::size_t kMessages = 50'000;
constexpr std::size_t kPictures = 40;  // distinct cached pictures, within the cache's bounds
// One iteration scrolls 100 × 120 = 12,000 px.
constexpr int kSteps = 100;
constexpr int kStepPx = 120;
const QSize kViewport{720, 800};
const ConversationKey kOpen{"open-conversation", mirvok::kPersonConversation};

// Message 45 gives 45 % 40 = 5, so "media/photo-5.png". The rig stores its pictures under the same
// pattern, and a change to one needs the same change in the other.
std::string picture_key(std::uint64_t seq) {
    return "media/photo-" + std::to_string(seq % kPictures) + ".png";
}

// The content follows from the seq alone. Message 45 is divisible by 3 and by 5, so it is the
// user's own and a card; 46 is the peer's and text. Messages are 90 seconds apart.
ChatMessage message(std::uint64_t seq) {
    ChatMessage m;
    m.conversation = kOpen;
    m.id = std::to_string(3'000'000'000'000 + seq);
    m.seq = seq;
    m.sender = seq % 3 == 0 ? "me" : "peer-user";
    m.sent_at = static_cast<std::int64_t>(1'700'000'000 + seq * 90);
    if (seq % 5 == 0) {
        m.content_type = 2;
        m.text = "[图片]";
        m.attachment = picture_key(seq);
    } else {
        m.content_type = 1;
        m.text = "第 " + std::to_string(seq) + " 条消息，内容稍微长一点以便换行显示在气泡里面。";
    }
    return m;
}

// A 640 × 480 gradient PNG, different for each index.
mirvok::window::EncodedImageRef picture(std::size_t index) {
    // The index sets the red channel: 0 to 39 gives 0 to 234, so the remainder never wraps and no
    // two pictures are equal.
    QImage image(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y,
                           qRgb(static_cast<int>(index * 6 % 256), x * 255 / 640, y * 255 / 480));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The shared pointer matters beyond ownership: frames_shown later recognises a card's picture
    // by this pointer, not by its bytes.
    return std::make_shared<const mirvok::window::EncodedImage>(mirvok::window::ImageFormat::Png,
                                                                bytes);
}

// One window with the whole conversation loaded, shared by both benchmarks. `pane` is null until
// the constructor has shown the message pane, so view() must not be called before that.
struct Rig {
    std::shared_ptr<mirvok::testing::FakeWorkerFactory> fake =
        std::make_shared<mirvok::testing::FakeWorkerFactory>();
    mirvok::window::MainWindow window;
    mirvok::window::MessagePane* pane = nullptr;
    QImage image{kViewport, QImage::Format_ARGB32_Premultiplied};
    std::vector<mirvok::window::EncodedImageRef> pictures;

    Rig() {
        // The lambda holds its own reference to the fake, so the factory can be called for as long
        // as it exists.
        auto factory =
            std::make_shared<const mirvok::window::WorkerFactory>([f = fake] { return (*f)(); });
        // chat() dereferences the installed chat window, so this comes before any use of it.
        window.install_chat(std::make_unique<mirvok::window::ChatWindow>(window, factory, false));
        chat().set_foreground_test([] { return false; });
        auto& session = chat().session;
        session.own_user_id = "me";
        session.open_conversation = kOpen;
        mirvok::core::ConversationSummary row;
        row.key = kOpen;
        session.conversation_rows.push_back(row);
        auto& media = chat().features().media;
        media.media_fetch_paused = true;  // every picture is cached: nothing to fetch
        for (std::size_t i = 0; i < kPictures; ++i) {
            // The cache and `pictures` hold the same pointer, which lets a painted card be traced
            // back to its index.
            pictures.push_back(picture(i));
            media.cache.insert("media/photo-" + std::to_string(i) + ".png",
                               mirvok::window::media_states::Preview{pictures.back()});
        }
        auto& list = session.stored_messages[kOpen];
        list.reserve(kMessages);
        for (std::uint64_t s = 1; s <= kMessages; ++s) {
            list.push_back(message(s));
        }
        // The rows and messages were written straight into the session, so its revision is raised
        // by hand before the view is refreshed.
        ++session.revision;
        pane = &mirvok::testing::show_message_pane(window,
                                                   {kViewport.width(), kViewport.height() + 120});
        // The first refresh and paint of the long conversation happen here, outside any timed
        // step.
        view().refresh();
        view().render_into(image);
    }
    mirvok::window::ChatWindow& chat() { return *window.chat(); }
    mirvok::window::ChatTimeline& timeline() { return chat().features().timeline.timeline; }
    mirvok::window::TimelineView& view() { return pane->timeline(); }
};

// Built on first use, when main has already made the QApplication that widgets need. It is never
// deleted, so no widget is destroyed after the application object at exit.
Rig& rig() {
    static Rig* shared = new Rig();
    return *shared;
}

// Sorts the caller's samples in place and needs at least one. For 1,000 samples it takes index
// 990; for 100 it takes index 99, the slowest frame.
double p99(std::vector<double>& frames) {
    std::ranges::sort(frames);
    return frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
}

// What one painted frame shows: each visible row's text, or its card's picture at its size.
struct Shown {
    QString text;
    // Index into Rig::pictures; -1 marks a row drawn as text.
    int picture = -1;
    QSize size;
};

// The rows the view painted at each of the scroll steps, recorded once.
std::vector<std::vector<Shown>> frames_shown(Rig& r) {
    // Replays the scroll path of BM_CardTimelineScrollSteps, from the end upwards in the same
    // steps, so that the baseline draws what those frames show.
    std::vector<std::vector<Shown>> out;
    r.timeline().scroll_to_end();
    r.view().render_into(r.image);
    for (int i = 0; i < kSteps; ++i) {
        r.timeline().scroll_by(-kStepPx);
        r.view().render_into(r.image);
        std::vector<Shown> shown;
        // painted_row gives null for a row outside the last paint. Asking for all 50,000 positions
        // at each step is slow, but it happens before the baseline's timing starts.
        for (std::size_t p = 0; p < kMessages; ++p) {
            const auto* row = r.view().painted_row(p);
            if (!row) {
                continue;
            }
            Shown s;
            // A card that has no picture to show is recorded by its body text instead.
            if (const auto* card = row->attachment(); card && card->look().picture) {
                for (std::size_t k = 0; k < r.pictures.size(); ++k) {
                    if (r.pictures[k] == card->look().picture) {
                        s.picture = static_cast<int>(k);
                    }
                }
                s.size = QSize(static_cast<int>(card->look().size.width),
                               static_cast<int>(card->look().size.height));
            } else {
                s.text = row->body();
            }
            shown.push_back(std::move(s));
        }
        out.push_back(std::move(shown));
    }
    // The view is shared, so it is left at the end again.
    r.timeline().scroll_to_end();
    return out;
}

// Draws the recorded frames with plain Qt calls. It uses none of the timeline's own code while
// timed, only the list that frames_shown made beforehand.
void BM_BareTextAndPixmapBaseline(benchmark::State& state) {
    Rig& r = rig();
    const std::vector<std::vector<Shown>> frames = frames_shown(r);
    // Decoded before the loop, so the baseline pays for drawing and scaling but not for decoding.
    std::vector<QPixmap> pixmaps;
    for (const auto& p : r.pictures) {
        pixmaps.push_back(QPixmap::fromImage(QImage::fromData(p->bytes())));
    }
    const QFont font = mirvok::components::font_fallback_list();
    QImage image(kViewport, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (auto _ : state) {
        for (const std::vector<Shown>& frame : frames) {
            const auto start = std::chrono::steady_clock::now();
            image.fill(Qt::white);
            QPainter painter(&image);
            // The 640 × 480 pictures are scaled to the card size as they are drawn, and this hint
            // selects smooth scaling.
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            qreal y = 0;
            for (const Shown& s : frame) {
                if (s.picture >= 0) {
                    painter.drawPixmap(QRect(QPoint(16, static_cast<int>(y)), s.size),
                                       pixmaps[static_cast<std::size_t>(s.picture)]);
                    // Rows are stacked with a fixed gap of 30 px.
                    y += s.size.height() + 30;
                    continue;
                }
                QTextLayout layout(s.text, font);
                layout.beginLayout();
                qreal h = 0;
                // createLine returns an invalid line once the text is used up, which ends the
                // loop. Lines are at most 720 × 0.6 = 432 px wide and 18 px apart, so a text of
                // two lines moves y on by 36 + 30 = 66.
                for (QTextLine line = layout.createLine(); line.isValid();
                     line = layout.createLine()) {
                    line.setLineWidth(kViewport.width() * 0.6);
                    line.setPosition(QPointF(0, h));
                    h += 18;
                }
                layout.endLayout();
                layout.draw(&painter, QPointF(16, y));
                y += h + 30;
            }
            // Ended inside the timed span, so that the drawing is complete before the clock is
            // read.
            painter.end();
            benchmark::DoNotOptimize(image.constBits());
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
    }
    state.counters["p99_frame_ms"] = p99(times);
    // One item is one frame, and there are kSteps recorded frames, so the rate compares directly
    // with the timeline's scroll steps.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSteps);
}
BENCHMARK(BM_BareTextAndPixmapBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CardTimelineScrollSteps(benchmark::State& state) {
    Rig& r = rig();
    // The paint at the end comes before the decode count is read, so pictures decoded for it are
    // not charged to the steps.
    r.timeline().scroll_to_end();
    r.view().render_into(r.image);
    const auto& pixmaps = *r.chat().features().timeline.card_pixmaps;
    const std::uint64_t decodes = pixmaps.decodes();
    std::vector<double> times;
    std::size_t cards = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSteps; ++i) {
            const auto start = std::chrono::steady_clock::now();
            // A step is timed as the scroll and the paint together, since the scroll's effect is
            // seen only in the next paint.
            r.timeline().scroll_by(-kStepPx);
            r.view().render_into(r.image);
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        // Counting the cards and going back to the end are not timed. The return makes the next
        // iteration cover the same 12,000 px.
        state.PauseTiming();
        for (std::size_t p = 0; p < kMessages; ++p) {
            if (const auto* row = r.view().painted_row(p); row && row->attachment()) {
                ++cards;
            }
        }
        r.timeline().scroll_to_end();
        state.ResumeTiming();
    }
    state.counters["p99_frame_ms"] = p99(times);
    // Decodes since the snapshot, spread over all steps: 5 decodes in 2 iterations would give 5 /
    // 200 = 0.025. A value near 0 means that the steps drew from the pixmap cache.
    state.counters["decodes_per_step"] = static_cast<double>(pixmaps.decodes() - decodes) /
                                         static_cast<double>(state.iterations() * kSteps);
    // Averaged over the iterations. At 0 the steps ended on a view without cards.
    state.counters["cards_in_last_view"] =
        static_cast<double>(cards) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSteps);
}
BENCHMARK(BM_CardTimelineScrollSteps)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Must precede the QApplication, which picks its platform when constructed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    mirvok::components::init_component_kit(app);
    mirvok::components::apply_appearance(false);
    // UseRealTime adds "/real_time" to a benchmark's reported name, so the pair has to carry the
    // suffix to be found.
    return mirvok::bench::run_with_ratios(
        argc, argv,
        {{"BM_CardTimelineScrollSteps/real_time", "BM_BareTextAndPixmapBaseline/real_time"}});
}

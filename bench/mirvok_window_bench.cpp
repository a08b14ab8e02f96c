// A burst of 10,000 received messages through the window's real pump and event frame into an
// offscreen ChatWindow (its real reducer) on a fake worker, against `SessionModel::apply_event`
// on the same events. The burst is sent and moved by the pump's thread before the UI loop runs
// (as when the window is busy); the window's run also reports its syncs per burst. Both are
// timed by the wall clock, interleaved with --benchmark_enable_random_interleaving.
//
// The timeline of a 50,000-message conversation painted offscreen into a QImage: the first
// sync and paint, 100 scroll steps of 120 px (the p99 frame as a counter), and 50 older
// messages put in front (the first message's jump in px as a counter), each against the same
// visible texts painted with bare QTextLayout (a scroll step against one such paint). The view's
// own bytes per message and the heap bytes per message that the first sync keeps are counters
// too. The scroll steps again with every tenth message selected and carrying two reaction chips,
// and with every fifth message a voice bubble, one playing and stepping its progress on each
// frame, against the plain-text steps; and over an own picture as the background at 20 %,
// filling the viewport and tiled, against the steps without one.
//
// The chosen pictures on real JPEG files: a 6000 × 4000 photo imported as a background and a
// 4000 × 3000 one loaded for the avatar's crop, each against QImageReader, scaled() to the same
// size and a PNG write.
//
// The conversation list of 2,000 rows (10 % pinned, CJK and Latin titles, 300 mention
// reminders): one sync (the shown rows with an empty and with the "ab" filter, and the rows in
// view bound again, nothing painted) against copying the rows; and 100 wheel steps with the
// viewport rendered into a QImage after each (the p99 frame as a counter) against the same
// lines drawn with QPainter::drawText.
//
// The 50,000-message timeline of a group, four senders taking turns and a new day every 200
// messages (a sender label on three rows of four, a date pill every 200), against the same
// messages in a one-to-one conversation on one day: 100 scroll steps of 120 px each (the p99
// frame as a counter). The forward dialog over 10,000 conversations and 10,000 contacts (half of
// them the same keys): its opening (the rows collected, the dialog built and painted) against a
// bare std::unordered_set dedupe of the same keys, and 100 scroll steps of its list, painted
// (the p99 frame as a counter).
//
// The image viewer's canvas with a 16-megapixel JPEG at 1280 × 800: a repaint against a bare
// drawPixmap of a pixmap of the shown size, and one resize step (the scaled copy made anew)
// against QImage::scaled of the decoded picture to the same size.
//
// The contacts list: mirvok_window_directory_bench.cpp; the group sidebar's members:
// mirvok_window_sidebar_bench.cpp.
//
// The bot table viewer's canvas, 1280 × 800, over a whole table of 10,000 × 20 cells built in
// code: 100 wheel steps each painted (the p99 frame and the cells built per frame as counters)
// against bare drawRect and drawText of the same visible cells, and against the same steps over
// 1,000 rows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "list_frames.hpp"
#include "mirvok-components/appearance.hpp"
#include "mirvok-components/kit.hpp"
#include "mirvok-components/measure_table_text.hpp"
#include "mirvok-core/vocabulary/event.hpp"
#include "mirvok-session/message_list_view.hpp"
#include "mirvok-session/session_model.hpp"
#include "mirvok-window/attachments/clipboard_image.hpp"
#include "mirvok-window/attachments/image_viewer.hpp"
#include "mirvok-window/avatar/avatar_upload.hpp"
#include "mirvok-window/bot_table/table_window.hpp"
#include "mirvok-window/chat/conversation_list.hpp"
#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/chat/uniform_list.hpp"
#include "mirvok-window/chat_background/background_import.hpp"
#include "mirvok-window/chat_timeline/timeline_view.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/main_window.hpp"
#include "mirvok-window/message_flow/date_separator.hpp"
#include "mirvok-window/window_features.hpp"
#include "peak_memory.hpp"
#include "ratio_reporter.hpp"
#include "testing/fake_worker.hpp"
#include "testing/workspace_pane.hpp"

namespace {

using mirvok::ChatMessage;
using mirvok::ConversationKey;
using mirvok::core::WorkerEvent;
using mirvok::session::SessionModel;

constexpr std::size_t kBurst = 10'000;
const ConversationKey kOpen{"open-conversation", mirvok::kPersonConversation};

// Signed in with the open conversation listed.
void prepare(SessionModel& model) {
    model = SessionModel{};
    model.own_user_id = "me";
    model.open_conversation = kOpen;
    mirvok::core::ConversationSummary row;
    row.key = kOpen;
    model.conversation_rows.push_back(row);
}

std::vector<mirvok::core::EventPtr> burst() {
    std::vector<mirvok::core::EventPtr> events;
    events.reserve(kBurst);
    for (std::size_t i = 1; i <= kBurst; ++i) {
        ChatMessage m;
        m.conversation = kOpen;
        m.id = std::to_string(1'000'000'000'000 + i);
        m.seq = i;
        m.sender = "peer-user";
        m.text = "message number " + std::to_string(i);
        m.content_type = 1;
        m.sent_at = static_cast<std::int64_t>(1'700'000'000 + i);
        events.push_back(std::make_unique<WorkerEvent::MessageReceived>(std::move(m)));
    }
    return events;
}

void BM_ReducerBaseline(benchmark::State& state) {
    SessionModel model;
    for (auto _ : state) {
        state.PauseTiming();
        prepare(model);
        auto events = burst();
        state.ResumeTiming();
        for (auto& event : events) {
            model.apply_event(std::move(event), false);
        }
        benchmark::DoNotOptimize(model.stored_messages);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBurst));
}
// Wall time for both: the pump's work runs partly on its own thread.
BENCHMARK(BM_ReducerBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PumpAndFrame(benchmark::State& state) {
    auto fake = std::make_shared<mirvok::testing::FakeWorkerFactory>();
    auto factory =
        std::make_shared<const mirvok::window::WorkerFactory>([fake] { return (*fake)(); });
    mirvok::window::MainWindow window;
    window.install_chat(std::make_unique<mirvok::window::ChatWindow>(window, factory, false));
    mirvok::window::ChatWindow& chat = *window.chat();
    chat.set_foreground_test([] { return false; });
    mirvok::core::EventSender& sender = fake->last_events();
    std::uint64_t syncs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare(chat.session);
        auto events = burst();
        QCoreApplication::processEvents();
        const std::uint64_t before = chat.sync_count();
        state.ResumeTiming();
        for (auto& event : events) {
            (void)sender.try_send(std::move(event));
        }
        // The burst is queued before the UI thread takes any of it.
        while (chat.pump_waiting() < kBurst) {
            std::this_thread::yield();
        }
        const auto& list = chat.session.stored_messages[kOpen];
        while (list.size() < kBurst || chat.sync_count() == before) {
            QCoreApplication::processEvents();
        }
        state.PauseTiming();
        QCoreApplication::processEvents();
        syncs += chat.sync_count() - before;
        fake->last().clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBurst));
    state.counters["syncs_per_burst"] =
        static_cast<double>(syncs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PumpAndFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr std::size_t kTimeline = 50'000;
constexpr int kScrollSteps = 100;
constexpr int kScrollStepPx = 120;
const QSize kViewport{720, 800};

ChatMessage timeline_message(std::uint64_t seq) {
    ChatMessage m;
    m.conversation = kOpen;
    m.id = std::to_string(2'000'000'000'000 + seq);
    m.seq = seq;
    m.sender = seq % 3 == 0 ? "me" : "peer-user";
    m.text = "第 " + std::to_string(seq) + " 条消息，内容稍微长一点以便换行显示在气泡里面。";
    m.content_type = 1;
    m.sent_at = static_cast<std::int64_t>(1'700'000'000 + seq * 90);
    return m;
}

// A window with the open conversation's stored messages seq `first` onwards, and its pane.
struct TimelineRig {
    std::shared_ptr<mirvok::testing::FakeWorkerFactory> fake =
        std::make_shared<mirvok::testing::FakeWorkerFactory>();
    mirvok::window::MainWindow window;
    mirvok::window::MessagePane* pane = nullptr;
    QImage image{kViewport, QImage::Format_ARGB32_Premultiplied};

    TimelineRig() {
        auto factory =
            std::make_shared<const mirvok::window::WorkerFactory>([f = fake] { return (*f)(); });
        window.install_chat(std::make_unique<mirvok::window::ChatWindow>(window, factory, false));
        chat().set_foreground_test([] { return false; });
        prepare(chat().session);
        fill(kTimeline + 1, kTimeline);
        pane = &mirvok::testing::show_message_pane(window,
                                                   {kViewport.width(), kViewport.height() + 120});
    }
    mirvok::window::ChatWindow& chat() { return *window.chat(); }
    mirvok::window::TimelineFeature& timeline() { return chat().features().timeline; }
    mirvok::window::TimelineView& view() { return pane->timeline(); }
    void fill(std::uint64_t first, std::size_t count) {
        auto& list = chat().session.stored_messages[kOpen];
        list.clear();
        list.reserve(count + 64);
        for (std::uint64_t s = first; s < first + count; ++s) {
            list.push_back(timeline_message(s));
        }
        ++chat().session.revision;
    }
    void sync_and_paint() {
        view().refresh();
        view().render_into(image);
    }
    // The texts the view painted, for the baseline.
    std::vector<QString> visible_texts() {
        std::vector<QString> texts;
        for (std::size_t p = 0; p < kTimeline + 64; ++p) {
            if (const auto* row = view().painted_row(p)) {
                texts.push_back(row->body());
            }
        }
        return texts;
    }
};

TimelineRig& rig() {
    static TimelineRig* shared = new TimelineRig();
    return *shared;
}

// The same texts laid out and painted with bare QTextLayout, one wrapped layout each.
void BM_TimelineBareTextBaseline(benchmark::State& state) {
    TimelineRig& r = rig();
    r.timeline().timeline = mirvok::window::ChatTimeline();
    r.sync_and_paint();
    const std::vector<QString> texts = r.visible_texts();
    const QFont font = mirvok::components::font_fallback_list();
    QImage image(kViewport, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        qreal y = 0;
        for (const QString& text : texts) {
            QTextLayout layout(text, font);
            layout.beginLayout();
            qreal h = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(kViewport.width() * 0.6);
                line.setPosition(QPointF(0, h));
                h += 18;
            }
            layout.endLayout();
            layout.draw(&painter, QPointF(16, y));
            y += h + 30;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    // One paint: the unit of the scroll steps' ratio.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["texts"] = static_cast<double>(texts.size());
}
BENCHMARK(BM_TimelineBareTextBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TimelineFirstSyncAndPaint(benchmark::State& state) {
    TimelineRig& r = rig();
    // The rig painted before (the baseline, earlier repetitions), so the resident size hardly
    // grows: what the sync keeps on the heap is the view's memory.
    double heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        r.timeline().timeline = mirvok::window::ChatTimeline();
        r.view().clear_layout_cache();
        state.ResumeTiming();
        heap = std::max(heap, mirvok::bench::heap_added_bytes([&] { r.sync_and_paint(); }));
    }
    const auto& tl = r.timeline().timeline;
    const double own =
        static_cast<double>(tl.heights().memory_bytes() +
                            tl.sync_state().rows.size() * sizeof(mirvok::window::TimelineRowKey));
    state.counters["view_bytes_per_message"] = own / kTimeline;
    state.counters["heap_bytes_per_message"] = heap / kTimeline;
}
BENCHMARK(BM_TimelineFirstSyncAndPaint)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// 100 scroll steps of 120 px per iteration, each painted; the p99 frame as a counter.
// `each_step`, when given, runs before each step's scroll (a state change the frame shows).
void run_scroll_steps(benchmark::State& state, TimelineRig& r,
                      const std::function<void(int)>& each_step = {}) {
    r.timeline().timeline = mirvok::window::ChatTimeline();
    r.sync_and_paint();
    std::vector<double> frames;
    for (auto _ : state) {
        for (int i = 0; i < kScrollSteps; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (each_step) {
                each_step(i);
            }
            r.timeline().timeline.scroll_by(-kScrollStepPx);
            r.view().render_into(r.image);
            frames.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        state.PauseTiming();
        r.timeline().timeline.scroll_to_end();
        state.ResumeTiming();
    }
    std::ranges::sort(frames);
    state.counters["p99_frame_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
    // One step of the hundred, for the ratio.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kScrollSteps);
}

void BM_TimelineScrollSteps(benchmark::State& state) {
    run_scroll_steps(state, rig());
}
BENCHMARK(BM_TimelineScrollSteps)->Unit(benchmark::kMillisecond)->UseRealTime();

// A photo-like picture: smooth gradients and a little grain, so that encoders do real work.
QImage photo(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int grain = static_cast<int>((x * 7919U + y * 104729U) % 23U);
            line[x] = qRgb((x * 255 / width + grain) & 0xFF, (y * 255 / height + grain) & 0xFF,
                           ((x + y) * 255 / (width + height)) & 0xFF);
        }
    }
    return image;
}

// The same steps over an own picture as the conversation's background at 20 %: filling the
// viewport (0) or tiled (3). The layer's pixmap is made once for the viewport, never per step.
void BM_TimelineScrollStepsImageBackground(benchmark::State& state) {
    TimelineRig& r = rig();
    QImage picture = photo(1600, 1067);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    mirvok::window::ChatDisplaySettings settings{
        mirvok::window::ImageBackground{png, picture}, 1,
        static_cast<mirvok::window::BackgroundFitMode>(state.range(0)), 20};
    r.chat().features().chat_background.chat_display =
        mirvok::window::ConversationDisplay{"me", kOpen, settings};
    run_scroll_steps(state, r);
    r.chat().features().chat_background.chat_display.reset();
}
BENCHMARK(BM_TimelineScrollStepsImageBackground)
    ->Arg(0)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The chosen pictures' preparation on real JPEG files: a 6000 × 4000 photo imported as a
// background, and a 4000 × 3000 one loaded for the avatar's crop, each against the bare Qt steps
// it needs (read, scale, PNG write).
struct PictureFiles {
    QTemporaryDir dir;
    QString background = dir.filePath(QStringLiteral("background.jpg"));
    QString avatar = dir.filePath(QStringLiteral("avatar.jpg"));
    PictureFiles() {
        photo(6000, 4000).save(background, "JPEG", 90);
        photo(4000, 3000).save(avatar, "JPEG", 90);
    }
};

PictureFiles& picture_files() {
    static PictureFiles* files = new PictureFiles();
    return *files;
}

QByteArray read_scale_write(const QString& path, QSize to, Qt::TransformationMode mode) {
    QImageReader reader(path);
    reader.setAllocationLimit(512);
    QImage scaled = reader.read().scaled(to, Qt::IgnoreAspectRatio, mode);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    scaled.save(&buffer, "PNG");
    return png;
}

void BM_BackgroundImportBaseline(benchmark::State& state) {
    const QString path = picture_files().background;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            read_scale_write(path, QSize(1600, 1067), Qt::SmoothTransformation));
    }
}
BENCHMARK(BM_BackgroundImportBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BackgroundImport(benchmark::State& state) {
    const std::filesystem::path path = picture_files().background.toStdString();
    for (auto _ : state) {
        auto png = mirvok::window::import_chat_background_image(path);
        if (!png) {
            state.SkipWithError(png.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(png->constData());
    }
}
BENCHMARK(BM_BackgroundImport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AvatarLoadBaseline(benchmark::State& state) {
    const QString path = picture_files().avatar;
    for (auto _ : state) {
        benchmark::DoNotOptimize(read_scale_write(path, QSize(1200, 900), Qt::FastTransformation));
    }
}
BENCHMARK(BM_AvatarLoadBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AvatarLoad(benchmark::State& state) {
    const std::filesystem::path path = picture_files().avatar.toStdString();
    for (auto _ : state) {
        auto loaded = mirvok::window::load_avatar_image(path);
        if (!loaded) {
            state.SkipWithError(loaded.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(loaded->display.constBits());
    }
}
BENCHMARK(BM_AvatarLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same steps with every tenth message selected (highlighted) and carrying two reaction chips.
void BM_TimelineScrollStepsSelectedWithChips(benchmark::State& state) {
    TimelineRig& r = rig();
    auto& selected = r.timeline().selected_message_ids;
    auto& reactions = r.chat().session.reaction_states[kOpen];
    for (std::uint64_t s = kTimeline + 1; s < 2 * kTimeline + 1; s += 10) {
        const std::string id = timeline_message(s).id;
        selected.insert(id);
        reactions.by_message[id] = {{"peer-user", "👍"}, {"other-user", "\u2764\uFE0F"}};
    }
    ++r.chat().session.revision;
    run_scroll_steps(state, r);
    selected.clear();
    r.chat().session.reaction_states.erase(kOpen);
    ++r.chat().session.revision;
}
BENCHMARK(BM_TimelineScrollStepsSelectedWithChips)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same steps with every fifth message a voice bubble, the newest of them playing and stepping
// its progress on every frame; against the plain-text steps.
void BM_TimelineScrollStepsVoice(benchmark::State& state) {
    TimelineRig& r = rig();
    auto& list = r.chat().session.stored_messages[kOpen];
    std::uint64_t playing = 0;
    for (ChatMessage& m : list) {
        if (m.seq % 5 == 0) {
            m.content_type = 4;
            m.attachment = "voice/" + std::to_string(m.seq) + ".amr";
            m.text = "语音 · 0:02";
            playing = m.seq;
        }
    }
    ++r.chat().session.revision;
    mirvok::window::VoiceStatus status;
    status.current = mirvok::window::VoiceShown{
        mirvok::window::VoiceRef{mirvok::window::attachment_base_id(playing, std::nullopt),
                                 "voice/" + std::to_string(playing) + ".amr",
                                 mirvok::window::PreviewedMessage{kOpen, playing}},
        true, false, 0};
    auto& media = r.chat().features().media;
    const mirvok::window::VoiceStatus* held = media.voice_status;
    media.voice_status = &status;
    run_scroll_steps(state, r, [&](int step) {
        status.current->progress = static_cast<std::uint8_t>(step % 21);
    });
    media.voice_status = held;
    r.fill(kTimeline + 1, kTimeline);
}
BENCHMARK(BM_TimelineScrollStepsVoice)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TimelineOlderPage(benchmark::State& state) {
    TimelineRig& r = rig();
    double jump = 0;
    for (auto _ : state) {
        state.PauseTiming();
        r.fill(kTimeline + 1, kTimeline);
        r.timeline().timeline = mirvok::window::ChatTimeline();
        r.sync_and_paint();
        // The user scrolled to the top: no longer following the newest message.
        r.timeline().timeline.set_scroll_top({0, 0});
        r.timeline().follow_newest = false;
        r.view().render_into(r.image);
        const std::string first =
            "chat-message-" + std::to_string(2'000'000'000'000 + kTimeline + 1);
        const int before = r.view().element_rect(QString::fromStdString(first))->y();
        auto& list = r.chat().session.stored_messages[kOpen];
        std::vector<ChatMessage> older;
        for (std::uint64_t s = kTimeline - 49; s <= kTimeline; ++s) {
            older.push_back(timeline_message(s));
        }
        list.insert(list.begin(), older.begin(), older.end());
        ++r.chat().session.revision;
        state.ResumeTiming();
        r.sync_and_paint();
        state.PauseTiming();
        const auto after = r.view().element_rect(QString::fromStdString(first));
        jump = std::max(jump, after ? std::abs(after->y() - before) : 1e9);
        state.ResumeTiming();
    }
    state.counters["jump_px"] = jump;
}
BENCHMARK(BM_TimelineOlderPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

constexpr std::size_t kListRows = 2'000;
constexpr int kListSteps = 100;
const QSize kListViewport{320, 800};

std::vector<mirvok::core::ConversationSummary> list_rows() {
    static const char* const kCjk[] = {"项目群", "产品讨论", "小王", "家人", "运维值班", "读书会"};
    static const char* const kLatin[] = {"Abby Chen", "Gabriel",    "Team Alpha",
                                         "Bob Lee",   "Crab Shack", "Nina"};
    std::vector<mirvok::core::ConversationSummary> rows;
    rows.reserve(kListRows);
    for (std::size_t i = 0; i < kListRows; ++i) {
        mirvok::core::ConversationSummary row;
        row.key = ConversationKey{"c" + std::to_string(i), static_cast<std::uint8_t>(1 + i % 2)};
        row.title = (i % 2 == 0 ? std::string(kCjk[i % 6]) : std::string(kLatin[i % 6])) + " " +
                    std::to_string(i);
        row.preview =
            i % 7 == 0 ? "[非文本消息]" : "最后一条消息的预览 " + std::to_string(i) + "\n第二行";
        row.last_activity_at = static_cast<std::int64_t>(1'773'800'000 - i * 40'000);
        row.unread = i % 5 == 0 ? i : 0;
        row.pinned = i % 10 == 0;
        row.muted = i % 9 == 0;
        rows.push_back(std::move(row));
    }
    return rows;
}

// A signed-in window with 2,000 rows and 300 mention reminders, and its list shown offscreen.
struct ListRig {
    std::shared_ptr<mirvok::testing::FakeWorkerFactory> fake =
        std::make_shared<mirvok::testing::FakeWorkerFactory>();
    mirvok::window::MainWindow window;
    std::unique_ptr<mirvok::window::ConversationList> list;
    QImage image{kListViewport, QImage::Format_ARGB32_Premultiplied};

    ListRig() {
        auto factory =
            std::make_shared<const mirvok::window::WorkerFactory>([f = fake] { return (*f)(); });
        window.install_chat(std::make_unique<mirvok::window::ChatWindow>(window, factory, false));
        chat().set_foreground_test([] { return false; });
        chat().session.own_user_id = "me";
        chat().session.conversation_rows = list_rows();
        for (std::size_t i = 0; i < 300; ++i) {
            mirvok::core::ServerReminder reminder;
            reminder.conversation = chat().session.conversation_rows[i * 6].key;
            reminder.id = static_cast<std::int64_t>(i);
            reminder.type_one = i % 3 != 0;
            chat().session.reminder_list.push_back(reminder);
        }
        list = std::make_unique<mirvok::window::ConversationList>(
            chat(), chat().features().workspace, chat().features().avatar_fetching);
        list->resize(kListViewport);
        list->show();
        QCoreApplication::processEvents();
        sync(QString());
        QCoreApplication::processEvents();
    }
    mirvok::window::ChatWindow& chat() { return *window.chat(); }
    void sync(const QString& filter) {
        list->sync(
            mirvok::window::shown_conversations(chat().session.conversation_rows, filter, false),
            false, chat().local_now().date());
    }
    void render() { mirvok::bench::render_viewport(*list, image); }
};

ListRig& list_rig() {
    static ListRig* shared = new ListRig();
    return *shared;
}

void BM_ConversationRowsCopyBaseline(benchmark::State& state) {
    ListRig& r = list_rig();
    for (auto _ : state) {
        std::vector<mirvok::core::ConversationSummary> copy = r.chat().session.conversation_rows;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_ConversationRowsCopyBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument 0: empty filter; 1: "ab".
void BM_ConversationListSync(benchmark::State& state) {
    ListRig& r = list_rig();
    const QString filter = state.range(0) == 0 ? QString() : QStringLiteral("ab");
    r.list->set_scroll_y(0);
    const std::uint64_t binds = r.list->bind_count();
    for (auto _ : state) {
        r.sync(filter);
        benchmark::DoNotOptimize(r.list->shown().size());
    }
    state.counters["shown"] = static_cast<double>(r.list->shown().size());
    state.counters["binds_per_sync"] =
        static_cast<double>(r.list->bind_count() - binds) / static_cast<double>(state.iterations());
    r.sync(QString());
}
BENCHMARK(BM_ConversationListSync)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

using mirvok::bench::wheel_down;

void report_frames(benchmark::State& state, std::vector<double>& frames) {
    state.counters["p99_frame_ms"] = mirvok::bench::p99_ms(frames);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kListSteps);
}

void BM_ConversationListWheelFrames(benchmark::State& state) {
    ListRig& r = list_rig();
    std::vector<double> frames;
    for (auto _ : state) {
        state.PauseTiming();
        r.list->set_scroll_y(0);
        r.render();
        state.ResumeTiming();
        for (int i = 0; i < kListSteps; ++i) {
            const auto start = std::chrono::steady_clock::now();
            wheel_down(r.list->viewport());
            r.render();
            frames.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
    }
    QCoreApplication::processEvents();  // the queued wheel follow-ups
    report_frames(state, frames);
}
BENCHMARK(BM_ConversationListWheelFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same lines at the same places: title, time and preview of each row in view.
void BM_ConversationListDrawTextBaseline(benchmark::State& state) {
    ListRig& r = list_rig();
    const auto& rows = r.chat().session.conversation_rows;
    const QFont title = mirvok::components::program_font(13, 600);
    const QFont small = mirvok::components::program_font(11, 400);
    const QFont preview = mirvok::components::program_font(12, 400);
    const QDate today = r.chat().local_now().date();
    const int h = r.list->row_height();
    const int step = 3 * mirvok::window::kUniformListWheelLinePx;
    QImage image(kListViewport, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> frames;
    for (auto _ : state) {
        for (int i = 0; i < kListSteps; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const int y = (i + 1) * step;
            image.fill(
                mirvok::components::current_theme().color(mirvok::components::Role::Background));
            QPainter painter(&image);
            for (int row = y / h; row <= (y + kListViewport.height() - 1) / h; ++row) {
                const auto& summary = rows[static_cast<std::size_t>(row)];
                const int top = row * h - y;
                painter.setFont(title);
                painter.drawText(QPoint(66, top + 22), QString::fromStdString(summary.title));
                painter.setFont(small);
                painter.drawText(QPoint(260, top + 22),
                                 mirvok::window::format_list_time(*summary.last_activity_at, today)
                                     .value_or(QString()));
                painter.setFont(preview);
                painter.drawText(QPoint(66, top + 42),
                                 mirvok::window::conversation_preview_text(summary.preview));
            }
            painter.end();
            benchmark::DoNotOptimize(image.constBits());
            frames.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
    }
    report_frames(state, frames);
}
BENCHMARK(BM_ConversationListDrawTextBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// The viewer's canvas holding a decoded 16-megapixel JPEG, and the picture's own pixels.
struct ViewerScene {
    mirvok::window::ViewerCanvas canvas{nullptr};
    QImage pixels;
    QImage frame{1280, 800, QImage::Format_ARGB32_Premultiplied};

    ViewerScene() {
        QImage source(4616, 3464, QImage::Format_RGB32);
        QPainter painter(&source);
        painter.fillRect(source.rect(), QColor(0x30, 0x60, 0x90));
        for (int x = 0; x < source.width(); x += 97) {
            painter.fillRect(x, 0, 40, source.height(), QColor(0xE0, 0xA0, 0x40));
        }
        painter.end();
        QByteArray jpeg;
        QBuffer device(&jpeg);
        device.open(QIODevice::WriteOnly);
        source.save(&device, "JPEG", 85);
        auto image = std::make_shared<const mirvok::window::EncodedImage>(
            mirvok::window::ImageFormat::Jpeg, jpeg);
        pixels = *mirvok::window::decode_image_pixels(*image);
        canvas.resize(1280, 800);
        canvas.show_image(image, nullptr, QSize(1280, 800));
        while (!canvas.has_pixels()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        canvas.render(&frame);
    }
};

ViewerScene& viewer_scene() {
    static ViewerScene scene;
    return scene;
}

void BM_ViewerDrawPixmapBaseline(benchmark::State& state) {
    ViewerScene& scene = viewer_scene();
    const QRect shown = scene.canvas.picture_rect();
    const QPixmap pixmap = QPixmap::fromImage(
        scene.pixels.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    for (auto _ : state) {
        QPainter painter(&scene.frame);
        painter.fillRect(scene.frame.rect(), Qt::black);
        painter.drawPixmap(shown.topLeft(), pixmap);
        painter.end();
        benchmark::DoNotOptimize(scene.frame.constBits());
    }
}
BENCHMARK(BM_ViewerDrawPixmapBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewerRepaint(benchmark::State& state) {
    ViewerScene& scene = viewer_scene();
    for (auto _ : state) {
        scene.canvas.render(&scene.frame);
        benchmark::DoNotOptimize(scene.frame.constBits());
    }
}
BENCHMARK(BM_ViewerRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two sizes a window drag passes through, taken in turn.
const QSize kResizeSteps[] = {{1280, 800}, {1272, 795}};

void BM_ViewerScaleBaseline(benchmark::State& state) {
    ViewerScene& scene = viewer_scene();
    std::size_t step = 0;
    for (auto _ : state) {
        const QSize size = QSizeF(scene.pixels.size())
                               .scaled(QSizeF(kResizeSteps[step++ % 2]), Qt::KeepAspectRatio)
                               .toSize();
        const QImage scaled =
            scene.pixels.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(scaled.constBits());
    }
}
BENCHMARK(BM_ViewerScaleBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewerResizeStep(benchmark::State& state) {
    ViewerScene& scene = viewer_scene();
    std::size_t step = 0;
    for (auto _ : state) {
        scene.canvas.resize(kResizeSteps[step++ % 2]);
        scene.canvas.render(&scene.frame);
        benchmark::DoNotOptimize(scene.frame.constBits());
    }
    scene.canvas.resize(1280, 800);
}
BENCHMARK(BM_ViewerResizeStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bot table viewer's canvas over a whole table of 10,000 (and 1,000) rows × 20 columns built
// in code, 1280 × 800: 100 wheel steps of three lines, each painted into a QImage (the p99 frame
// as a counter), against bare QPainter::drawRect and drawText of the same visible cells.
constexpr int kTableSteps = 100;
constexpr std::size_t kTableColumnsWide = 20;
const QSize kTableWindow(1280, 800);

mirvok::TableRows bench_table_rows(std::size_t rows) {
    mirvok::TableRows out;
    out.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        mirvok::TableRow row;
        row.reserve(kTableColumnsWide);
        for (std::size_t c = 0; c < kTableColumnsWide; ++c) {
            row.push_back(
                {r == 0 ? "列 " + std::to_string(c) : "值 " + std::to_string(r * 31 + c), r == 0});
        }
        out.push_back(std::move(row));
    }
    return out;
}

struct TableRig {
    mirvok::window::TableViewer viewer;
    QImage image{kTableWindow.width(), kTableWindow.height() - 54,
                 QImage::Format_ARGB32_Premultiplied};
    explicit TableRig(std::size_t rows)
        : viewer(mirvok::BotTableRows(bench_table_rows(rows)), {}, std::nullopt, nullptr) {
        viewer.column_widths =
            mirvok::components::measure_table_text(viewer.preview_rows.rows(), 13);
        viewer.window_size = {static_cast<float>(kTableWindow.width()),
                              static_cast<float>(kTableWindow.height())};
    }
};

TableRig& table_rig(std::size_t rows) {
    static std::map<std::size_t, std::unique_ptr<TableRig>> rigs;
    auto& rig = rigs[rows];
    if (!rig) {
        rig = std::make_unique<TableRig>(rows);
    }
    return *rig;
}

// One wheel step down: three lines of 28 px.
constexpr mirvok::window::TableVec kTableWheelStep{0, -3 * 28};

void BM_TableCanvasWheelFrames(benchmark::State& state) {
    TableRig& r = table_rig(static_cast<std::size_t>(state.range(0)));
    const QColor background =
        mirvok::components::current_theme().color(mirvok::components::Role::Background);
    std::vector<double> frames;
    std::size_t cells = 0;
    for (auto _ : state) {
        r.viewer.table_layout_extent({0, 0});
        for (int i = 0; i < kTableSteps; ++i) {
            const auto start = std::chrono::steady_clock::now();
            r.viewer.on_wheel(kTableWheelStep, false, false, {640, 400});
            r.image.fill(background);
            QPainter painter(&r.image);
            cells = mirvok::window::paint_table_canvas(painter, r.viewer);
            painter.end();
            benchmark::DoNotOptimize(r.image.constBits());
            frames.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
    }
    state.counters["cells_per_frame"] = static_cast<double>(cells);
    std::ranges::sort(frames);
    state.counters["p99_frame_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kTableSteps);
}
BENCHMARK(BM_TableCanvasWheelFrames)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same cells at the same places and pans, each a drawRect and a drawText of its text.
void BM_TableRawCellsBaseline(benchmark::State& state) {
    TableRig& r = table_rig(static_cast<std::size_t>(state.range(0)));
    const mirvok::window::TableViewer& v = r.viewer;
    const QColor background =
        mirvok::components::current_theme().color(mirvok::components::Role::Background);
    const QFont font = mirvok::components::program_font(13, 400);
    const mirvok::TableRows& rows = v.preview_rows.rows();
    const auto content = mirvok::window::table_content_size(v.column_widths, 1, rows.size());
    const auto visible = mirvok::window::table_visible_size(
        static_cast<float>(kTableWindow.width()), static_cast<float>(kTableWindow.height()));
    std::vector<double> frames;
    for (auto _ : state) {
        mirvok::window::TableVec pan{0, 0};
        for (int i = 0; i < kTableSteps; ++i) {
            const auto start = std::chrono::steady_clock::now();
            pan = mirvok::window::clamp_table_pan({pan.x, pan.y - kTableWheelStep.y}, content,
                                                  visible);
            const auto run =
                mirvok::window::table_visible_run(v.column_widths, 1, rows.size(), pan, visible);
            r.image.fill(background);
            QPainter painter(&r.image);
            painter.setFont(font);
            double y = 16 + static_cast<double>(run.first_row) * 28 - pan.y;
            for (std::uint64_t row = run.first_row; row < run.end_row; ++row, y += 28) {
                double x = 16 + run.x0 - pan.x;
                for (std::size_t c = run.first_column; c < run.end_column; ++c) {
                    const QRectF cell(x, y, v.column_widths[c], 28);
                    painter.drawRect(cell);
                    painter.drawText(cell.adjusted(9, 0, -9, 0), Qt::AlignLeft | Qt::AlignVCenter,
                                     QString::fromStdString(rows[row][c].text));
                    x += v.column_widths[c];
                }
            }
            painter.end();
            benchmark::DoNotOptimize(r.image.constBits());
            frames.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
    }
    std::ranges::sort(frames);
    state.counters["p99_frame_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kTableSteps);
}
BENCHMARK(BM_TableRawCellsBaseline)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The group timeline: four senders in turn, a day every 200 messages (labelled) or one
// conversation of two on one day (the baseline), opened in the rig's window.
const ConversationKey kLabelledGroup{"labelled-group", mirvok::kGroupConversation};
const ConversationKey kPlainPeer{"plain-peer", mirvok::kPersonConversation};
constexpr std::int64_t kDaySpacing = 86'400 / 200;

void show_group_timeline(TimelineRig& r, bool labelled) {
    const ConversationKey& key = labelled ? kLabelledGroup : kPlainPeer;
    SessionModel& session = r.chat().session;
    std::vector<ChatMessage>& list = session.stored_messages[key];
    list.clear();
    list.reserve(kTimeline);
    for (std::uint64_t seq = 1; seq <= kTimeline; ++seq) {
        ChatMessage m = timeline_message(seq);
        m.conversation = key;
        m.sender = seq % 4 == 0 ? "me" : "member-" + std::to_string(seq % 4);
        m.sent_at = 1'700'000'000 + static_cast<std::int64_t>(seq) * (labelled ? kDaySpacing : 1);
        list.push_back(std::move(m));
    }
    mirvok::core::ConversationSummary row;
    row.key = key;
    session.conversation_rows = {row};
    session.open_conversation = key;
    ++session.revision;
}

// Argument 0: the one-to-one baseline; 1: the labelled group.
void BM_GroupTimelineScrollSteps(benchmark::State& state) {
    TimelineRig& r = rig();
    show_group_timeline(r, state.range(0) == 1);
    run_scroll_steps(state, r);
    // The list's pills, and the labels painted at its end.
    const SessionModel& session = r.chat().session;
    const mirvok::session::MessageListView view(
        session.stored_messages.at(*session.open_conversation));
    std::size_t pills = 0;
    for (std::size_t p = 0; p < view.len(); ++p) {
        pills += mirvok::window::announced_date(view, p) ? 1 : 0;
    }
    std::size_t labels = 0;
    for (const mirvok::window::MessageRow* row : r.view().painted_rows()) {
        labels += row->sender() ? 1 : 0;
    }
    state.counters["pills_in_list"] = static_cast<double>(pills);
    state.counters["labels_in_view"] = static_cast<double>(labels);
}
BENCHMARK(BM_GroupTimelineScrollSteps)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

constexpr std::size_t kDialogConversations = 10'000;
constexpr std::size_t kDialogContacts = 10'000;
constexpr int kDialogSteps = 100;

// Contact i shares its key with conversation i for the first half.
ConversationKey dialog_key(std::size_t i, bool contact) {
    const bool shared = contact && i < kDialogContacts / 2;
    const std::uint8_t kind = i % 5 == 0 ? mirvok::kGroupConversation : mirvok::kPersonConversation;
    return ConversationKey{(contact && !shared ? "contact-" : "conv-") + std::to_string(i), kind};
}

struct DialogRig {
    std::shared_ptr<mirvok::testing::FakeWorkerFactory> fake =
        std::make_shared<mirvok::testing::FakeWorkerFactory>();
    mirvok::window::MainWindow window;
    mirvok::window::MessagePane* pane = nullptr;
    QImage image{QSize(460, 700), QImage::Format_ARGB32_Premultiplied};

    DialogRig() {
        auto factory =
            std::make_shared<const mirvok::window::WorkerFactory>([f = fake] { return (*f)(); });
        window.install_chat(std::make_unique<mirvok::window::ChatWindow>(window, factory, false));
        chat().set_foreground_test([] { return false; });
        prepare(chat().session);
        SessionModel& session = chat().session;
        for (std::size_t i = 0; i < kDialogConversations; ++i) {
            mirvok::core::ConversationSummary row;
            row.key = dialog_key(i, false);
            row.title = "会话 " + std::to_string(i);
            session.conversation_rows.push_back(std::move(row));
        }
        for (std::size_t i = 0; i < kDialogContacts; ++i) {
            mirvok::core::DirectoryEntry entry;
            entry.key = dialog_key(i, true);
            entry.name = "联系人 " + std::to_string(i);
            session.directory_entries.push_back(std::move(entry));
        }
        pane = &mirvok::testing::show_message_pane(window, {720, 800});
    }
    mirvok::window::ChatWindow& chat() { return *window.chat(); }
    mirvok::window::ForwardFeature& forward() { return chat().features().forward; }
    QWidget* dialog() const { return window.findChild<QWidget*>(QStringLiteral("forward-dialog")); }
    mirvok::window::UniformList* list() const {
        return window.findChild<mirvok::window::UniformList*>(
            QStringLiteral("forward-destinations"));
    }
    // Opens the dialog and runs the window's sync that builds it, then paints it.
    void open() {
        forward().open_forward(timeline_message(1));
        while (dialog() == nullptr) {
            QCoreApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        dialog()->render(&image);
    }
    void close() {
        forward().close_forward();
        while (dialog() != nullptr) {
            QCoreApplication::processEvents();
        }
    }
};

DialogRig& dialog_rig() {
    static DialogRig* shared = new DialogRig();
    return *shared;
}

void BM_ForwardKeysDedupeBaseline(benchmark::State& state) {
    DialogRig& r = dialog_rig();
    const SessionModel& session = r.chat().session;
    for (auto _ : state) {
        std::unordered_set<ConversationKey> seen;
        for (const auto& row : session.conversation_rows) {
            seen.insert(row.key);
        }
        for (const auto& entry : session.directory_entries) {
            seen.insert(entry.key);
        }
        benchmark::DoNotOptimize(seen.size());
    }
}
BENCHMARK(BM_ForwardKeysDedupeBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ForwardDialogOpen(benchmark::State& state) {
    DialogRig& r = dialog_rig();
    for (auto _ : state) {
        r.open();
        state.PauseTiming();
        r.close();
        state.ResumeTiming();
    }
    r.open();
    state.counters["rows"] = static_cast<double>(r.list()->row_count());
    state.counters["row_widgets"] = static_cast<double>(r.list()->pool_size());
    r.close();
}
BENCHMARK(BM_ForwardDialogOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ForwardDialogScrollSteps(benchmark::State& state) {
    DialogRig& r = dialog_rig();
    r.open();
    std::vector<double> frames;
    for (auto _ : state) {
        r.list()->set_scroll_y(0);
        for (int i = 0; i < kDialogSteps; ++i) {
            const auto start = std::chrono::steady_clock::now();
            r.list()->set_scroll_y(r.list()->scroll_y() + 3 * r.list()->row_height());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            r.dialog()->render(&r.image);
            frames.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
    }
    std::ranges::sort(frames);
    state.counters["p99_frame_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kDialogSteps);
    r.close();
}
BENCHMARK(BM_ForwardDialogScrollSteps)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    mirvok::components::init_component_kit(app);
    mirvok::components::apply_appearance(false);
    return mirvok::bench::run_with_ratios(
        argc, argv,
        {{"BM_PumpAndFrame/real_time", "BM_ReducerBaseline/real_time"},
         {"BM_TimelineFirstSyncAndPaint/iterations:5/real_time",
          "BM_TimelineBareTextBaseline/real_time"},
         {"BM_TimelineScrollSteps/real_time", "BM_TimelineBareTextBaseline/real_time"},
         {"BM_TimelineScrollStepsVoice/real_time", "BM_TimelineScrollSteps/real_time"},
         {"BM_TimelineScrollStepsImageBackground/0/real_time", "BM_TimelineScrollSteps/real_time"},
         {"BM_TimelineScrollStepsImageBackground/3/real_time", "BM_TimelineScrollSteps/real_time"},
         {"BM_BackgroundImport/real_time", "BM_BackgroundImportBaseline/real_time"},
         {"BM_AvatarLoad/real_time", "BM_AvatarLoadBaseline/real_time"},
         {"BM_TimelineScrollStepsSelectedWithChips/real_time",
          "BM_TimelineBareTextBaseline/real_time"},
         {"BM_TimelineOlderPage/iterations:10/real_time", "BM_TimelineBareTextBaseline/real_time"},
         {"BM_ConversationListSync/0/real_time", "BM_ConversationRowsCopyBaseline/real_time"},
         {"BM_ConversationListSync/1/real_time", "BM_ConversationRowsCopyBaseline/real_time"},
         {"BM_ConversationListWheelFrames/real_time",
          "BM_ConversationListDrawTextBaseline/real_time"},
         {"BM_ViewerRepaint/real_time", "BM_ViewerDrawPixmapBaseline/real_time"},
         {"BM_ViewerResizeStep/real_time", "BM_ViewerScaleBaseline/real_time"},
         {"BM_TableCanvasWheelFrames/10000/real_time", "BM_TableRawCellsBaseline/10000/real_time"},
         {"BM_TableCanvasWheelFrames/10000/real_time", "BM_TableCanvasWheelFrames/1000/real_time"},
         {"BM_GroupTimelineScrollSteps/1/real_time", "BM_GroupTimelineScrollSteps/0/real_time"},
         {"BM_ForwardDialogOpen/real_time", "BM_ForwardKeysDedupeBaseline/real_time"},
         {"BM_DirectoryFilterKeystroke/real_time", "BM_DirectoryLowerAndSortBaseline/real_time"},
         {"BM_GroupRoleAndSpeakBlock/real_time", "BM_GroupMemberFindBaseline/real_time"},
         {"BM_MemberSearchKeystroke/real_time", "BM_MemberNamesScanBaseline/real_time"},
         {"BM_SidebarSearchKeystroke/real_time", "BM_SidebarRawScanBaseline/real_time"}});
}

// The table viewer window offscreen on the fake worker, the test answering request 89's reply
// slot: the reuse of an open viewer, page 0 asked although shown, a row too many or too few and
// the retry, a cached page asking nothing, busy paging and keys against zoom and close, an
// answer after the close, an Alt-drag on a cell, a refused creation, the modal block of the main
// window, and the close on a conversation switch. The Excel export through a scripted save
// dialog: the dialog's answers and the file names they give, the pages of a paged table (the
// cache used, the others asked one at a time, none cached), short pages and refused requests,
// one export at a time, and the window closed mid-export.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <filesystem>

#include "bot_table_rows.hpp"
#include "conversation_fixture.hpp"
#include "mirvok-components/button.hpp"
#include "mirvok-window/bot_table/table_export.hpp"
#include "mirvok-window/bot_table/table_viewer_feature.hpp"
#include "mirvok-window/bot_table/table_window.hpp"
#include "mirvok-window/window_features.hpp"
#include "testing/build_paths.hpp"
#include "testing/temp_dir.hpp"
#include "workbook_read_back.hpp"

namespace mirvok::window::test {
namespace {

constexpr const char* kViewerBot = "bot_00112233445566778899";

TableRows viewer_rows(std::size_t count, bool header, std::size_t columns = 4) {
    return bot_table_rows(count, header, columns, "格 ");
}

ChatMessage paged_table(std::uint64_t seq, std::uint64_t total = 121) {
    ChatMessage m = numbered(kPeer, kViewerBot, seq);
    m.detail =
        MessageDetail{MessageDetail::PagedBotTable{BotTableRows(viewer_rows(6, true)), total, 1}};
    return m;
}

ChatMessage whole_table(std::uint64_t seq, std::size_t rows) {
    ChatMessage m = numbered(kPeer, kViewerBot, seq);
    m.detail = MessageDetail{MessageDetail::BotTable{BotTableRows(viewer_rows(rows, true))}};
    return m;
}

struct ViewerFixture : ConversationFixture {
    TableViewerFeature& viewer = chat.features().table_viewer;

    ViewerFixture() {
        chat.own_window->show();
        chat.own_window->activateWindow();
        run_until([&] { return QApplication::activeWindow() == chat.own_window; });
    }

    bool opens(const ChatMessage& m) {
        viewer.open_table_viewer(m);
        return run_until([&] { return viewer.table_window() != nullptr; });
    }
    TableWindow& window() { return *viewer.table_window(); }
    TableViewer& state() { return window().state(); }
    std::vector<core::WorkerRequest::LoadBotTablePage*> asked() {
        std::vector<core::WorkerRequest::LoadBotTablePage*> out;
        for (testing::SubmittedRequest& s : f.worker().submitted) {
            if (s.kind == core::WorkerRequestKind::LoadBotTablePage) {
                out.push_back(static_cast<core::WorkerRequest::LoadBotTablePage*>(s.request.get()));
            }
        }
        return out;
    }
    // Answers the last request 89 and waits until the viewer applied it.
    void answer(TablePageAnswer page) {
        ASSERT_FALSE(asked().empty());
        ASSERT_TRUE(asked().back()->reply.try_send(std::move(page)).has_value());
        ASSERT_TRUE(run_until([&] { return !viewer.table_window() || !state().loading; }));
    }
    components::Button* button(const char* id) {
        return window().findChild<components::Button*>(QString::fromLatin1(id));
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(&window().canvas(), &press);
    }
    ~ViewerFixture() {
        // Every reply slot goes, so that no page task waits past the test.
        f.worker().clear();
    }
};

TEST(TableViewerWindow, OpensFullScreenModalAndAsksPageZeroAlthoughShown) {
    ViewerFixture t;
    ASSERT_TRUE(t.opens(paged_table(7)));
    QWidget* window = t.viewer.table_viewer_window();
    EXPECT_EQ(window->objectName(), QStringLiteral("bot-table-window"));
    EXPECT_TRUE(window->isModal());
    EXPECT_TRUE(window->windowState().testFlag(Qt::WindowFullScreen));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint) ||
                !window->windowFlags().testFlag(Qt::WindowTitleHint));
    ASSERT_EQ(t.asked().size(), 1u);
    const auto* request = t.asked()[0];
    EXPECT_EQ(request->page, 0u);
    EXPECT_EQ(request->message_seq, 7u);
    EXPECT_EQ(request->message_id, paged_table(7).id);
    EXPECT_EQ(request->conversation, kPeer);
    EXPECT_EQ(t.state().page_rows().size(), 6u) << "the preview while page 0 loads";
    EXPECT_FALSE(t.button("bot-table-next")->isEnabled()) << "busy";
    EXPECT_FALSE(t.button("bot-table-previous")->isEnabled());

    // Another table while the viewer is open only raises it, also after the deferred step.
    t.viewer.open_table_viewer(whole_table(8, 3));
    run_briefly();
    EXPECT_EQ(t.viewer.table_viewer_window(), window);
    EXPECT_TRUE(t.state().paged_source.has_value()) << "the open viewer keeps its table";
    EXPECT_EQ(t.asked().size(), 1u);

    t.answer(viewer_rows(51, true));
    EXPECT_EQ(t.state().page_rows().size(), 51u);
    EXPECT_TRUE(t.button("bot-table-next")->isEnabled());
    EXPECT_EQ(t.window().findChild<QLabel*>(QStringLiteral("bot-table-status"))->text(),
              QStringLiteral("第 1 / 3 页 · 1–50 / 120 行"));
}

TEST(TableViewerWindow, WrongRowCountsRetryAndCachedPages) {
    ViewerFixture t;
    ASSERT_TRUE(t.opens(paged_table(7)));
    for (const std::size_t wrong : {52u, 50u}) {
        t.answer(viewer_rows(wrong, true));
        EXPECT_TRUE(t.state().load_failed) << wrong;
        EXPECT_TRUE(t.state().page_cache.empty());
        components::Button* retry = t.button("bot-table-retry");
        ASSERT_TRUE(retry->isVisibleTo(&t.window()));
        if (wrong == 52u) {
            const std::filesystem::path shots = mirvok::testing::artifacts_dir() / "bot-table";
            std::filesystem::create_directories(shots);
            EXPECT_TRUE(t.viewer.table_viewer_window()->grab().save(
                QString::fromStdString((shots / "viewer-retry.png").string())));
        }
        const std::size_t before = t.asked().size();
        retry->click();
        EXPECT_EQ(t.asked().size(), before + 1) << "retry asks again";
        EXPECT_FALSE(t.button("bot-table-retry")->isVisibleTo(&t.window()));
    }
    // A closed reply without an answer is an error.
    t.asked().back()->reply.close();
    ASSERT_TRUE(run_until([&] { return !t.state().loading; }));
    EXPECT_TRUE(t.state().load_failed);
    t.button("bot-table-retry")->click();
    t.answer(viewer_rows(51, true));
    t.button("bot-table-next")->click();
    ASSERT_EQ(t.asked().back()->page, 1u);
    t.answer(viewer_rows(51, true));
    const std::size_t asked = t.asked().size();
    t.button("bot-table-previous")->click();
    t.button("bot-table-next")->click();
    EXPECT_EQ(t.asked().size(), asked) << "cached pages ask nothing";
    EXPECT_EQ(t.state().page, 1u);
}

TEST(TableViewerWindow, BusyBlocksPagingAndKeysNotZoomOrClose) {
    ViewerFixture t;
    ASSERT_TRUE(t.opens(paged_table(7)));
    ASSERT_TRUE(t.state().loading);
    t.key(Qt::Key_PageDown);
    t.key(Qt::Key_End);
    EXPECT_EQ(t.state().page, 0u);
    EXPECT_EQ(t.asked().size(), 1u);
    t.button("bot-table-zoom-in")->click();
    EXPECT_FLOAT_EQ(t.state().zoom, 1.25F);
    EXPECT_EQ(t.button("bot-table-zoom-reset")->label(), QStringLiteral("125%"));
    // Keys by name with modifiers ignored; others pass on.
    t.key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(t.state().zoom, 1.0F);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(&t.window(), &other);
    EXPECT_FALSE(other.isAccepted());
    // Closing while the page loads: the later answer is dropped.
    QPointer<QWidget> window = t.viewer.table_viewer_window();
    t.key(Qt::Key_Escape);
    ASSERT_TRUE(run_until([&] { return window.isNull(); }));
    EXPECT_EQ(t.viewer.table_viewer_window(), nullptr);
    ASSERT_TRUE(t.asked().back()->reply.try_send(viewer_rows(51, true)).has_value());
    run_briefly();
    EXPECT_EQ(t.viewer.table_window(), nullptr);
}

TEST(TableViewerWindow, AltDragOnACellPansAndKeepsTheSelection) {
    ViewerFixture t;
    ASSERT_TRUE(t.opens(whole_table(9, 300)));
    EXPECT_TRUE(t.asked().empty()) << "a whole table asks for nothing";
    TableCanvas& canvas = t.window().canvas();
    const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButtons held,
                           Qt::KeyboardModifiers mods) {
        QMouseEvent e(type, at, canvas.mapToGlobal(at), Qt::LeftButton, held, mods);
        QApplication::sendEvent(&canvas, &e);
    };
    // Canvas point (40, 30) is window point (40, 84): row 0, column 0.
    mouse(QEvent::MouseButtonPress, {40, 30}, Qt::LeftButton, Qt::NoModifier);
    mouse(QEvent::MouseMove, {40, 30 + 28 * 3}, Qt::LeftButton, Qt::NoModifier);
    mouse(QEvent::MouseButtonRelease, {40, 30 + 28 * 3}, Qt::NoButton, Qt::NoModifier);
    ASSERT_TRUE(t.state().selection);
    const TableSelection selected = *t.state().selection;
    EXPECT_EQ(selected.focus.row, 3u);
    mouse(QEvent::MouseButtonPress, {40, 200}, Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(t.state().drag, TableDrag::Panning);
    mouse(QEvent::MouseMove, {40, 100}, Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(t.state().pan.y, 100);
    // A move outside the canvas is ignored; any release ends the drag.
    mouse(QEvent::MouseMove, {40, -300}, Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(t.state().pan.y, 100);
    mouse(QEvent::MouseButtonRelease, {40, -300}, Qt::NoButton, Qt::AltModifier);
    EXPECT_EQ(t.state().drag, TableDrag::Idle);
    EXPECT_EQ(t.state().selection, selected);
    EXPECT_LT(canvas.built_cells(), 4u * 60) << "only the visible rows are built";
}

TEST(TableViewerWindow, MainWindowTakesNoClickWhileOpenAndSwitchCloses) {
    ViewerFixture t;
    ASSERT_TRUE(t.opens(whole_table(9, 8)));
    QWidget* main = t.chat.own_window;
    EXPECT_EQ(t.viewer.table_viewer_window()->parentWidget(), main);
    // Through the window system, as a user's click comes: nothing of the main window sees it.
    struct PressCount : QObject {
        QWidget* main = nullptr;
        int presses = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (event->type() == QEvent::MouseButtonPress && widget && widget->window() == main) {
                ++presses;
            }
            return false;
        }
    } count;
    count.main = main;
    qApp->installEventFilter(&count);
    QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(count.presses, 0);
    QPointer<QWidget> window = t.viewer.table_viewer_window();
    t.chat.select_conversation(kGroup, false, true);
    EXPECT_TRUE(run_until([&] { return window.isNull(); })) << "a conversation switch closes it";
    EXPECT_EQ(t.viewer.table_viewer_window(), nullptr);
    QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_GT(count.presses, 0) << "the main window takes clicks again";
    qApp->removeEventFilter(&count);
}

TEST(TableViewerWindow, RefusedCreationKeepsNothing) {
    ViewerFixture t;
    int tries = 0;
    t.viewer.creation = [&](const WindowSetup&) -> expected<std::unique_ptr<QWidget>, QString> {
        ++tries;
        return unexpected(QStringLiteral("no window"));
    };
    t.viewer.open_table_viewer(paged_table(7));
    EXPECT_TRUE(run_until([&] { return tries == 1; }));
    EXPECT_EQ(t.viewer.table_viewer_window(), nullptr);
    EXPECT_TRUE(t.asked().empty());
    t.viewer.creation = create_secondary_window;
    EXPECT_TRUE(t.opens(paged_table(7))) << "the next request tries again";
}

// The viewer with HOME in a folder of the test (its "Downloads" the dialog's folder) and the
// save dialog scripted: each opening is recorded and answered by the test.
struct ExportFixture : ViewerFixture {
    mirvok::testing::TempDir home;
    mirvok::testing::ScopedEnv home_env{"HOME", home.path().string()};
    std::filesystem::path downloads = home / "Downloads";
    struct Asked {
        std::filesystem::path folder;
        std::string name;
        SavePromptReply reply;
    };
    std::vector<Asked> dialogs;

    ExportFixture() {
        std::filesystem::create_directory(downloads);
        viewer.save_prompt = [this](const std::filesystem::path& folder, const std::string& name,
                                    SavePromptReply reply) {
            dialogs.push_back({folder, name, std::move(reply)});
        };
    }
    void press_export() { button("bot-table-export")->click(); }
    std::optional<std::string> status() { return state().status; }
    QString status_label() {
        return window().findChild<QLabel*>(QStringLiteral("bot-table-export-status"))->text();
    }
    // Answers the last dialog and waits for the export's end.
    void finish_with(SavePromptAnswer answer) {
        ASSERT_FALSE(dialogs.empty());
        dialogs.back().reply(std::move(answer));
        ASSERT_TRUE(run_until([&] { return !state().export_task; }));
    }
};

TEST(TableViewerExport, DialogAnswersOfAWholeTable) {
    struct Case {
        const char* label;
        std::vector<const char*> existing;  // files in Downloads before the export, "older"
        std::optional<const char*> chosen;  // none: cancelled
        bool dialog_failed = false;
        std::optional<const char*> status;
        const char* written = nullptr;  // the file holding the workbook afterwards
    };
    const Case cases[] = {
        {"cancelled", {}, std::nullopt, false, std::nullopt},
        {"failed dialog", {}, std::nullopt, true, "无法打开另存对话框"},
        {"no extension", {}, "out", false, "Excel 已导出", "out.xlsx"},
        {"capital extension kept", {}, "OUT.XLSX", false, "Excel 已导出", "OUT.XLSX"},
        {"csv completed", {}, "t.csv", false, "Excel 已导出", "t.csv.xlsx"},
        {"confirmed file replaced",
         {"report.xlsx"},
         "report.xlsx",
         false,
         "Excel 已导出",
         "report.xlsx"},
        {"completed name kept",
         {"report.xlsx"},
         "report",
         false,
         "同名文件已存在，请换一个文件名另存"},
    };
    for (const Case& c : cases) {
        ExportFixture t;
        for (const char* name : c.existing) {
            std::ofstream(t.downloads / name) << "older";
        }
        ASSERT_TRUE(t.opens(whole_table(9, 8)));
        t.press_export();
        ASSERT_EQ(t.dialogs.size(), 1u) << c.label;
        EXPECT_EQ(t.dialogs[0].folder, t.downloads) << c.label;
        EXPECT_EQ(t.dialogs[0].name, "聊天表格.xlsx") << c.label;
        EXPECT_FALSE(t.button("bot-table-export")->isEnabled()) << c.label;
        t.finish_with(c.dialog_failed ? SavePromptAnswer(SavePromptFailed{})
                      : c.chosen      ? SavePromptAnswer(t.downloads / *c.chosen)
                                      : SavePromptAnswer(SavePromptCancelled{}));
        EXPECT_EQ(t.status(), c.status ? std::optional<std::string>(*c.status) : std::nullopt)
            << c.label;
        EXPECT_EQ(t.status_label().toStdString(), c.status ? *c.status : "") << c.label;
        EXPECT_TRUE(t.button("bot-table-export")->isEnabled()) << c.label;
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(t.downloads)) {
            const std::string name = entry.path().filename().string();
            ++files;
            if (c.written != nullptr && name == c.written) {
                EXPECT_EQ(workbook_rows(entry.path()), 8u) << c.label;
            } else {
                EXPECT_EQ(file_bytes(entry.path()),
                          (std::vector<std::uint8_t>{'o', 'l', 'd', 'e', 'r'}))
                    << c.label << ": " << name;
            }
        }
        EXPECT_EQ(files, c.existing.size() + (c.written != nullptr && c.existing.empty()))
            << c.label;
    }
}

TEST(TableViewerExport, ANewExportStartsAtOnceAfterACancelAndTheNameIsAFreeOne) {
    ExportFixture t;
    std::ofstream(t.downloads / "聊天表格.xlsx") << "older";
    ASSERT_TRUE(t.opens(whole_table(9, 8)));
    t.press_export();
    t.press_export();
    EXPECT_EQ(t.dialogs.size(), 1u) << "one export at a time";
    EXPECT_EQ(t.dialogs[0].name, "聊天表格 (1).xlsx");
    t.finish_with(SavePromptCancelled{});
    t.press_export();
    EXPECT_EQ(t.dialogs.size(), 2u);
}

TEST(TableViewerExport, APagedTableIsReadPageByPageWithTheCacheAndNothingCached) {
    ExportFixture t;
    ASSERT_TRUE(t.opens(paged_table(7, 101)));
    t.press_export();
    EXPECT_TRUE(t.dialogs.empty()) << "no export while page 0 loads";
    t.answer(viewer_rows(51, true));
    const std::size_t viewer_asked = t.asked().size();
    t.press_export();
    ASSERT_EQ(t.dialogs.size(), 1u);
    t.dialogs[0].reply(t.downloads / "paged");
    // Page 0 came from the cache; page 1 is asked, and everything that pages waits.
    ASSERT_EQ(t.asked().size(), viewer_asked + 1);
    EXPECT_EQ(t.asked().back()->page, 1u);
    EXPECT_EQ(t.status(), "正在读取第 2 / 2 页…");
    EXPECT_FALSE(t.button("bot-table-next")->isEnabled());
    EXPECT_FALSE(t.button("bot-table-export")->isEnabled());
    t.press_export();
    t.key(Qt::Key_PageDown);
    EXPECT_EQ(t.dialogs.size(), 1u);
    EXPECT_EQ(t.asked().size(), viewer_asked + 1);
    EXPECT_EQ(t.state().page, 0u);
    ASSERT_TRUE(t.asked().back()->reply.try_send(viewer_rows(51, true)).has_value());
    ASSERT_TRUE(run_until([&] { return !t.state().export_task; }));
    EXPECT_EQ(t.status(), "Excel 已导出");
    EXPECT_EQ(workbook_rows(t.downloads / "paged.xlsx"), 101u) << "the header once, 100 rows";
    EXPECT_FALSE(t.state().page_cache.contains(1)) << "the export's pages are not cached";
    EXPECT_FALSE(t.state().loading);
    EXPECT_FALSE(t.state().load_failed);
}

TEST(TableViewerExport, AShortPageAndARefusedPageFailWithTheirPageAndNoFile) {
    {
        ExportFixture t;
        ASSERT_TRUE(t.opens(paged_table(7, 101)));
        t.answer(viewer_rows(50, true));  // not cached: the export asks page 0 itself
        ASSERT_TRUE(t.state().load_failed);
        t.press_export();
        t.dialogs.at(0).reply(t.downloads / "short.xlsx");
        ASSERT_EQ(t.asked().back()->page, 0u);
        ASSERT_TRUE(t.asked().back()->reply.try_send(viewer_rows(50, true)).has_value());
        ASSERT_TRUE(run_until([&] { return !t.state().export_task; }));
        EXPECT_EQ(t.status(), "第 1 页数据不完整，导出失败");
        EXPECT_TRUE(t.state().load_failed) << "the viewer's own state untouched";
        EXPECT_FALSE(std::filesystem::exists(t.downloads / "short.xlsx"));
    }
    {
        ExportFixture t;
        ASSERT_TRUE(t.opens(paged_table(7, 101)));
        t.answer(viewer_rows(51, true));
        t.f.worker().script.refused_kinds.insert(core::WorkerRequestKind::LoadBotTablePage);
        t.press_export();
        t.finish_with(t.downloads / "refused.xlsx");
        EXPECT_EQ(t.status(), "无法读取第 2 页，导出失败");
        EXPECT_FALSE(std::filesystem::exists(t.downloads / "refused.xlsx"));
    }
    {
        // An error answer drops the service's text.
        ExportFixture t;
        ASSERT_TRUE(t.opens(paged_table(7, 101)));
        t.answer(viewer_rows(51, true));
        t.press_export();
        t.dialogs.at(0).reply(t.downloads / "error.xlsx");
        ASSERT_TRUE(t.asked().back()->reply.try_send(unexpected(std::string("boom"))).has_value());
        ASSERT_TRUE(run_until([&] { return !t.state().export_task; }));
        EXPECT_EQ(t.status(), "无法读取第 2 页，导出失败");
    }
}

TEST(TableViewerExport, ClosingTheWindowMidExportEndsItQuietly) {
    ExportFixture t;
    ASSERT_TRUE(t.opens(paged_table(7, 101)));
    t.answer(viewer_rows(51, true));
    t.press_export();
    t.dialogs.at(0).reply(t.downloads / "closed.xlsx");
    ASSERT_EQ(t.asked().back()->page, 1u);
    QPointer<QWidget> window = t.viewer.table_viewer_window();
    t.key(Qt::Key_Escape);
    ASSERT_TRUE(run_until([&] { return window.isNull(); }));
    ASSERT_TRUE(t.asked().back()->reply.try_send(viewer_rows(51, true)).has_value());
    run_briefly();
    EXPECT_EQ(t.viewer.table_window(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(t.downloads / "closed.xlsx"));
}

}  // namespace
}  // namespace mirvok::window::test

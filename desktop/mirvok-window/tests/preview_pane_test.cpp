// The attachment preview pane from file preview records set directly: what each record shows
// (pager, sheets, slides, play, save, copy, hints), when there is no pane, and its close and
// retry buttons on a shown window with the fake worker, and Escape in its place in the workspace's
// chain.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>

#include "media_messages.hpp"
#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/layout/popup.hpp"
#include "mirvok-window/chat/preview_pane.hpp"
#include "mirvok-window/chat/workspace.hpp"
#include "mirvok-window/window_features.hpp"
#include "mirvok-window/window_shell.hpp"
#include "pane_fixture.hpp"

namespace mirvok::window {
namespace {

using components::Button;
using test::kPeer;
using test::PaneFixture;

// A non-null `content` is what marks a record as downloaded. The three bytes form no real
// document: the cases set the parsed result (`pdf_page`, `slide`, `image`) beside them, so nothing
// here depends on decoding.
SharedBytes some_bytes() {
    return std::make_shared<const Bytes>(Bytes{1, 2, 3});
}

// A record as it stands before any answer: no content, no failure, no tokens. The fixed key comes
// back in the content ids below, as in `attachment-content:files/k:0`. The cases use type 2 or 3
// for images, 4 for voice, 5 for video, 8 for files and 12 for the Lottie sticker.
FilePreview record(std::uint16_t type, std::string name = "a.pdf") {
    FilePreview p;
    p.media_key = "files/k";
    p.file_name = std::move(name);
    p.content_type = type;
    return p;
}

TEST(PreviewPaneFacts, EdgeCasesAsATable) {
    // One token serves rendering, playback and saving alike, since the facts depend on whether a
    // token is set in the field and not on which one it is.
    const auto token = std::make_shared<const MediaToken>();
    // Each case holds its own copy of the record, so a block may go on changing its local one
    // after pushing it. A failed ASSERT inside `check` returns from that lambda alone, and the
    // remaining cases still run.
    struct Case {
        const char* name;
        FilePreview preview;
        std::function<void(const PreviewPaneFacts&)> check;
    };
    std::vector<Case> cases;
    {
        FilePreview p = record(8);
        p.content = some_bytes();
        // The page count, then the index counted from zero. The caption adds one, so index 0 of 3
        // reads 第 1 / 3 页, while the content id keeps the raw 0.
        p.pdf_page = PdfPagePreview{test::some_image(), 3, 0};
        cases.push_back({"pdf at 1 of 3", p, [](const PreviewPaneFacts& f) {
                             EXPECT_EQ(f.page_caption, "第 1 / 3 页");
                             EXPECT_EQ(f.content_id, "attachment-content:files/k:0");
                             ASSERT_TRUE(f.pager);
                             EXPECT_EQ(f.pager->previous, "上一页");
                             EXPECT_FALSE(f.pager->previous_enabled);
                             EXPECT_TRUE(f.pager->next_enabled);
                             EXPECT_TRUE(f.pdf_page);
                             EXPECT_FALSE(f.hint);
                         }});
        // The first page stays in the record while another is rendered. Next was enabled a case
        // ago, so the token alone must turn it off; otherwise a second page turn could start
        // during the first.
        p.render_token = token;
        cases.push_back({"pdf rendering the next page", p, [](const PreviewPaneFacts& f) {
                             ASSERT_TRUE(f.pager);
                             EXPECT_FALSE(f.pager->previous_enabled);
                             EXPECT_FALSE(f.pager->next_enabled);
                             EXPECT_EQ(f.hint, "正在生成预览…");
                         }});
        // The token has to go before the last page is checked, because it would hold both buttons
        // disabled. Index 2 of 3 then leaves previous on and next off.
        p.render_token.reset();
        p.pdf_page->page_index = 2;
        cases.push_back({"pdf at its last page", p, [](const PreviewPaneFacts& f) {
                             EXPECT_TRUE(f.pager->previous_enabled);
                             EXPECT_FALSE(f.pager->next_enabled);
                             EXPECT_EQ(f.content_id, "attachment-content:files/k:2");
                         }});
    }
    {
        FilePreview csv = record(8, "t.csv");
        csv.content = some_bytes();
        // A single sheet of delimited text gets its table and no pager, unlike the workbook below.
        csv.spreadsheet = SheetPreview{.sheet_count = 1, .sheet_index = 0, .delimited_text = true};
        cases.push_back({"csv", csv, [](const PreviewPaneFacts& f) {
                             EXPECT_FALSE(f.pager);
                             EXPECT_TRUE(f.spreadsheet);
                             EXPECT_FALSE(f.unavailable);
                         }});
        FilePreview book = record(8, "b.xlsx");
        book.content = some_bytes();
        // Sheets count from zero like pages: index 1 of 2 is the last one, so next is disabled,
        // and the content id ends in 1.
        book.spreadsheet =
            SheetPreview{.sheet_count = 2, .sheet_index = 1, .delimited_text = false};
        cases.push_back({"two-sheet workbook", book, [](const PreviewPaneFacts& f) {
                             ASSERT_TRUE(f.pager);
                             EXPECT_EQ(f.pager->previous, "上一张表");
                             EXPECT_EQ(f.pager->next, "下一张表");
                             EXPECT_TRUE(f.pager->previous_enabled);
                             EXPECT_FALSE(f.pager->next_enabled);
                             EXPECT_EQ(f.content_id, "attachment-content:files/k:1");
                         }});
    }
    {
        FilePreview p = record(8, "s.pptx");
        p.content = some_bytes();
        // Here the text comes first, then the count and the zero-based index, giving 2 / 4. Text
        // made of whitespace counts as empty and is replaced by the notice, so the user doesn't
        // face a blank slide.
        p.slide = SlidePreview{" \n ", 4, 1};
        cases.push_back({"empty slide", p, [](const PreviewPaneFacts& f) {
                             EXPECT_EQ(f.slide_caption, "幻灯片 2 / 4");
                             EXPECT_EQ(f.slide_text, "此页没有可预览的文字");
                             EXPECT_EQ(f.pager->previous, "上一页");
                         }});
    }
    {
        // One voice record goes through three stages. Before its content arrives, play and save
        // are already present but disabled, and the hint tells why.
        FilePreview voice = record(4, "v.amr");
        cases.push_back({"voice before content", voice, [](const PreviewPaneFacts& f) {
                             EXPECT_EQ(f.play, "播放");
                             EXPECT_FALSE(f.play_enabled);
                             EXPECT_EQ(f.hint, "正在下载…");
                             EXPECT_EQ(f.save, "另存为");
                             EXPECT_FALSE(f.save_enabled);
                         }});
        voice.content = some_bytes();
        cases.push_back({"voice with content", voice, [](const PreviewPaneFacts& f) {
                             EXPECT_TRUE(f.play_enabled);
                             EXPECT_FALSE(f.unavailable);
                             EXPECT_TRUE(f.save_enabled);
                         }});
        // The content is still there, so the token alone disables play while the playback is being
        // prepared.
        voice.playback_token = token;
        cases.push_back({"voice being prepared", voice,
                         [](const PreviewPaneFacts& f) { EXPECT_FALSE(f.play_enabled); }});
        FilePreview sticker = record(12, "s.json");
        sticker.content = some_bytes();
        // The sticker's JSON is set as text on purpose: it must lead to the Lottie play button and
        // not to a text preview.
        sticker.text = "{}";
        cases.push_back({"lottie sticker", sticker, [](const PreviewPaneFacts& f) {
                             EXPECT_EQ(f.play, "播放 Lottie 动画");
                             EXPECT_FALSE(f.text) << "no text preview of a sticker";
                         }});
    }
    {
        FilePreview p = record(8, "x.bin");
        p.content = some_bytes();
        // The content would allow saving, so it is the token that disables the button and changes
        // its label. A .bin file has no preview, hence `unavailable`, which saving does not hide.
        p.save_token = token;
        cases.push_back({"saving", p, [](const PreviewPaneFacts& f) {
                             EXPECT_EQ(f.save, "正在另存…");
                             EXPECT_FALSE(f.save_enabled);
                             EXPECT_TRUE(f.unavailable);
                         }});
    }
    {
        FilePreview p = record(2, "p.png");
        cases.push_back({"image downloading", p, [](const PreviewPaneFacts& f) {
                             EXPECT_EQ(f.hint, "正在加载图片…");
                             EXPECT_FALSE(f.copy);
                         }});
        // Copy appears together with the image but stays disabled until `image_ready` is set, so
        // having a decoded image is not enough to copy it.
        p.content = some_bytes();
        p.image = test::some_image();
        cases.push_back({"image not ready", p, [](const PreviewPaneFacts& f) {
                             EXPECT_TRUE(f.copy);
                             EXPECT_FALSE(f.copy_enabled);
                             EXPECT_FALSE(f.hint);
                         }});
        // With no page, sheet or slide index to name, the content id ends in `initial`.
        p.image_ready = true;
        cases.push_back({"image ready", p, [](const PreviewPaneFacts& f) {
                             EXPECT_TRUE(f.copy_enabled);
                             EXPECT_EQ(f.content_id, "attachment-content:files/k:initial");
                         }});
    }
    {
        FilePreview p = record(8, "x.bin");
        // Content is missing here as it is during a download, but the failure takes the hint's
        // place: the pane offers a retry and shows the status text instead of claiming to be still
        // loading.
        p.download_failed = true;
        p.status = "下载失败";
        cases.push_back({"failed", p, [](const PreviewPaneFacts& f) {
                             EXPECT_TRUE(f.retry);
                             EXPECT_FALSE(f.hint);
                             EXPECT_EQ(f.status, "下载失败");
                         }});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(preview_pane_facts(c.preview));
    }

    // A video still loading or being prepared has no pane; the image viewer hides every pane.
    FilePreview video = record(5, "v.mp4");
    // The steps change one field at a time. With neither content nor a failure the video is still
    // loading; a failure brings the pane up, which is what makes the retry button reachable.
    EXPECT_FALSE(preview_pane_shown(video, false));
    video.download_failed = true;
    EXPECT_TRUE(preview_pane_shown(video, false));
    // The failure is cleared first so that the content alone accounts for the pane in the next
    // check.
    video.download_failed = false;
    video.content = some_bytes();
    EXPECT_TRUE(preview_pane_shown(video, false));
    video.playback_token = token;
    EXPECT_FALSE(preview_pane_shown(video, false));
    // A file without content does get its pane, so the waiting rule above belongs to videos. The
    // second argument says that the image viewer is open.
    EXPECT_TRUE(preview_pane_shown(record(8), false));
    EXPECT_FALSE(preview_pane_shown(record(8), true));
    EXPECT_FALSE(preview_pane_shown(std::nullopt, false));
}

struct PreviewFixture : PaneFixture {
    PreviewFixture() : PaneFixture(kPeer, {900, 600}) {
        // Set before any record is shown. The retry test below still gets its request with this
        // on, so the pause does not hold back a retry the user asks for.
        chat().features().media.media_fetch_paused = true;
    }
    // Writes the record straight into the feature's state, skipping the download. The widgets
    // follow on the next render, so a test has to settle before it looks any of them up.
    void show(FilePreview preview) {
        chat().features().media.file_preview = std::move(preview);
        chat().request_render();
        settle();
    }
    template <class W = QWidget>
    W* find(const QString& id) const {
        // Searches the whole window by object name. The result is null both when the name is
        // absent and when the widget under it is not a `W`; the window keeps ownership.
        return window->findChild<W*>(id);
    }
};

TEST(PreviewPane, DrawnOnTheWindowWithItsButtons) {
    PreviewFixture f;
    FilePreview p = record(8, "report.pdf");
    p.content = some_bytes();
    p.pdf_page = PdfPagePreview{test::some_image(), 3, 0};
    p.status = "第一页";
    f.show(p);
    auto* panel = f.find(QStringLiteral("attachment-preview"));
    ASSERT_TRUE(panel);
    // The pane's width is an upper limit, so a narrower pane passes too.
    EXPECT_LE(panel->width(), kPreviewPaneWidth);
    const QWidget* host = panel->parentWidget();
    // The cast drops the fraction as the layout does: a host 601 pixels high gives 480.8, and so a
    // pane of 480.
    EXPECT_EQ(panel->height(), static_cast<int>(host->height() * 0.8));
    EXPECT_TRUE(f.find<QScrollArea>(QStringLiteral("attachment-content:files/k:0")));
    auto* previous = f.find<Button>(QStringLiteral("document-previous"));
    auto* next = f.find<Button>(QStringLiteral("document-next"));
    ASSERT_TRUE(previous && next);
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    auto* save = f.find<Button>(QStringLiteral("save-attachment"));
    ASSERT_TRUE(save);
    EXPECT_EQ(save->label(), "另存为");
    // The record has content and no failed download, so the retry button must not exist at all,
    // rather than be disabled.
    EXPECT_FALSE(f.find(QStringLiteral("retry-attachment-download")));
    auto* status = f.find<components::TextBlock>(QStringLiteral("attachment-status"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text(), "第一页");

    // A page turn gives the content area a new id.
    f.chat().features().media.file_preview->pdf_page->page_index = 1;
    f.chat().request_render();
    f.settle();
    // The old id has to be gone as well as the new one present; otherwise two content areas could
    // stand in the pane after a page turn.
    EXPECT_FALSE(f.find<QScrollArea>(QStringLiteral("attachment-content:files/k:0")));
    EXPECT_TRUE(f.find<QScrollArea>(QStringLiteral("attachment-content:files/k:1")));

    auto* close = f.find<Button>(QStringLiteral("close-attachment"));
    ASSERT_TRUE(close);
    EXPECT_EQ(close->toolTip(), "关闭预览");
    close->click();
    f.settle();
    // Closing has to clear the record and not just remove the widget, since the next render would
    // bring the pane back from a record left in place.
    EXPECT_FALSE(f.chat().features().media.file_preview);
    EXPECT_FALSE(f.find(QStringLiteral("attachment-preview")));
}

TEST(PreviewPane, AFileItCannotShowGetsItsNotice) {
    const std::pair<const char*, const char*> cases[] = {
        {"report.doc", "旧版 Word 文档，请另存后打开"},
        {"archive.zip", "此文件无法在应用内预览，可另存后打开"},
    };
    // Both records have the same type and the same bytes, so the file name's extension is what
    // picks the notice.
    for (const auto& [name, notice] : cases) {
        PreviewFixture f;
        FilePreview p = record(8, name);
        p.content = some_bytes();
        f.show(p);
        auto* text = f.find<components::TextBlock>(QStringLiteral("attachment-unavailable"));
        ASSERT_TRUE(text) << name;
        EXPECT_EQ(text->text(), notice) << name;
    }
}

// The pane stands among the main window's overlays: drawn above an open forward dialog, which
// shows again, the same one, once the preview closes.
TEST(PreviewPane, CoversAnOpenForwardDialog) {
    PreviewFixture f;
    f.chat().features().forward.open_forward(test::message(kPeer, "peer", 3));
    f.settle();
    // A QPointer turns null when its widget is deleted. A dialog rebuilt after the preview closes
    // therefore can't pass the last comparison, even if it landed at the old address.
    QPointer<QWidget> dialog = f.find(QStringLiteral("forward-dialog"));
    ASSERT_TRUE(dialog);
    FilePreview p = record(8, "report.pdf");
    p.content = some_bytes();
    p.pdf_page = PdfPagePreview{test::some_image(), 1, 0};
    f.show(p);
    QWidget* pane = f.find(QStringLiteral("attachment-preview"));
    ASSERT_TRUE(pane);
    // Stacking order is defined among siblings, so the comparison of positions below means
    // something only if both widgets share a parent.
    ASSERT_EQ(pane->parentWidget(), dialog->parentWidget()) << "both on the main window";
    // Qt keeps child widgets in stacking order, with later ones drawn on top. If either widget
    // were not a direct child of the window, `indexOf` would give -1 for it.
    const QObjectList& layers = f.window->children();
    EXPECT_GT(layers.indexOf(pane), layers.indexOf(dialog)) << "the preview is drawn above";
    EXPECT_TRUE(dialog->isVisible());

    f.find<Button>(QStringLiteral("close-attachment"))->click();
    f.settle();
    EXPECT_FALSE(f.find(QStringLiteral("attachment-preview")));
    // The dialog was covered, not closed: its widget lives through the preview, and with it
    // whatever state the widget holds.
    EXPECT_EQ(f.find(QStringLiteral("forward-dialog")), dialog.data());
    EXPECT_TRUE(dialog->isVisible());
}

// However tall the pane, a slide's text follows its caption at the top of the content area, a
// gap below it, rather than the free height being shared out between them.
TEST(PreviewPane, ASlidesTextFollowsItsCaption) {
    PreviewFixture f;
    FilePreview p = record(8, "plan.pptx");
    p.content = some_bytes();
    p.slide = SlidePreview{"第一天", 3, 0};
    f.show(p);
    auto* text = f.find<components::TextBlock>(QStringLiteral("attachment-slide-text"));
    ASSERT_TRUE(text);
    const components::TextBlock* caption = nullptr;
    // The caption is picked out by its text among the blocks beside the slide text. Index 0 of 3
    // makes it 1 / 3, and the pointer stays null if no block matches.
    for (const auto* block : text->parentWidget()->findChildren<components::TextBlock*>()) {
        caption = block->text() == QStringLiteral("幻灯片 1 / 3") ? block : caption;
    }
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->y(), components::rem(0.75));
    // QRect's `bottom()` is the last row inside the rectangle, so one is added to reach the first
    // row below. With a rem of 16, a caption at 12 that is 20 high has its bottom at 31, and the
    // text starts at 32 + 8 = 40.
    EXPECT_EQ(text->y(), caption->geometry().bottom() + 1 + components::rem(0.5));
    // Shows that there was spare height to share out. In a content area that fitted its text
    // tightly, the two positions above would hold under either layout.
    EXPECT_GT(text->parentWidget()->height(), text->geometry().bottom() + components::rem(4));
}

TEST(PreviewPane, EscapeClosesItAfterTheClipboardImageDialog) {
    struct Case {
        const char* name;
        // Opens a second overlay by setting the workspace's state directly. It runs before `show`,
        // whose render then draws both.
        std::function<void(WorkspaceFeature&)> also_open;
        bool pane_closes;
        std::function<bool(const WorkspaceFeature&)> others;  // what else is open after
        // Focus returns to the composer when the Escape leaves nothing open. In the other three
        // cases an overlay or the pane itself remains, so the composer must not take it.
        bool composer_focused;
    };
    const Case cases[] = {
        {"the pane alone", [](WorkspaceFeature&) {}, true,
         [](const WorkspaceFeature&) { return true; }, true},
        {"a clipboard-image dialog above it goes first",
         [](WorkspaceFeature& w) { w.overlays.clipboard_image_dialog = kPeer; }, false,
         [](const WorkspaceFeature& w) { return !w.overlays.clipboard_image_dialog; }, false},
        {"before the forward dialog",
         [](WorkspaceFeature& w) { w.overlays.forward_dialog.emplace(); }, true,
         [](const WorkspaceFeature& w) { return w.overlays.forward_dialog.has_value(); }, false},
        {"before the message detail",
         [](WorkspaceFeature& w) { w.overlays.message_detail = MessageDetailPanel{}; }, true,
         [](const WorkspaceFeature& w) { return w.overlays.message_detail.has_value(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewFixture f;
        WorkspaceFeature& workspace = f.chat().features().workspace;
        c.also_open(workspace);
        f.show(record(8, "report.pdf"));
        auto* close = f.find<Button>(QStringLiteral("close-attachment"));
        ASSERT_TRUE(close);
        // The focus starts inside the pane, so the composer can have it afterwards only if closing
        // the pane moved it there.
        close->setFocus();
        // Pressed where the focus is, inside the pane: the key reaches the workspace's chain.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Qt offers a key press that a widget ignores to its parent, and so on upwards. The button
        // does not use Escape, which is how the press gets from here to the workspace.
        QApplication::sendEvent(close, &key);
        EXPECT_TRUE(key.isAccepted());
        f.settle();
        EXPECT_EQ(f.chat().features().media.file_preview.has_value(), !c.pane_closes);
        EXPECT_EQ(f.find(QStringLiteral("attachment-preview")) != nullptr, !c.pane_closes);
        EXPECT_TRUE(c.others(workspace));
        // Read after settling, since the focus may move as the pane's widgets are taken down.
        EXPECT_EQ(f.chat().features().composer.message_input()->hasFocus(), c.composer_focused);
        if (!c.pane_closes) {
            // The next Escape closes the pane.
            QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // The first press used up the clipboard-image dialog. This one goes to the workspace
            // widget directly, so it tests the chain without depending on where the focus is now.
            QApplication::sendEvent(&f.chat().shell()->workspace(), &again);
            f.settle();
            EXPECT_FALSE(f.chat().features().media.file_preview);
            EXPECT_FALSE(f.find(QStringLiteral("attachment-preview")));
        }
    }
}

TEST(PreviewPane, RetryAcceptedAndRefused) {
    using K = core::WorkerRequestKind;
    // `kind` is the request a retry must send: FetchFile for the image types, FetchMedia for files
    // and voice. `status` is the text after the click, empty for an accepted image and a
    // downloading notice for the others.
    struct Case {
        const char* name;
        std::uint16_t type;
        bool refuse;
        K kind;
        const char* status;
        bool failed_after;
    };
    const Case cases[] = {
        {"image", 2, false, K::FetchFile, "", false},
        {"file", 8, false, K::FetchMedia, "正在下载…", false},
        {"voice", 4, false, K::FetchMedia, "正在下载…", false},
        {"file refused", 8, true, K::FetchMedia, "下载队列繁忙，请重试", true},
        {"image refused", 3, true, K::FetchFile, "下载队列繁忙，请重试", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewFixture f;
        if (c.refuse) {
            // The refusal has to be scripted before the click, because the worker's answer to the
            // submission decides the status text.
            f.worker().script.refused_kinds = {c.kind};
        }
        FilePreview p = record(c.type, "x.bin");
        p.download_failed = true;
        p.status = "下载失败";
        f.show(p);
        auto* retry = f.find<Button>(QStringLiteral("retry-attachment-download"));
        ASSERT_TRUE(retry);
        EXPECT_EQ(retry->label(), "重试下载");
        // Drops what opening the window and showing the record may have sent, so that the list
        // below holds the retry's requests alone.
        f.worker().clear();
        retry->click();
        f.settle();
        // Exactly one request per click. A refused one is recorded too, so the same check serves
        // both outcomes.
        EXPECT_EQ(f.worker().kinds(), std::vector<K>{c.kind});
        ASSERT_TRUE(f.chat().features().media.file_preview);
        EXPECT_EQ(f.chat().features().media.file_preview->status, c.status);
        // A refused retry leaves the download marked as failed, which keeps the button in the pane
        // for another try. An accepted one clears the mark, and the button goes.
        EXPECT_EQ(f.chat().features().media.file_preview->download_failed, c.failed_after);
        EXPECT_EQ(f.find(QStringLiteral("retry-attachment-download")) != nullptr, c.failed_after);
    }
    // Without a failed download there is nothing to retry.
    PreviewFixture f;
    f.show(record(8));
    f.worker().clear();
    // Called directly, since this record shows no button to click. The false return and the empty
    // request list show that the guard sits in the method and not just in the pane.
    EXPECT_FALSE(f.chat().features().media.retry_preview_download());
    EXPECT_TRUE(f.worker().kinds().empty());
}

TEST(PreviewPane, NoPaneForALoadingVideo) {
    PreviewFixture f;
    f.show(record(5, "v.mp4"));
    EXPECT_FALSE(f.find(QStringLiteral("attachment-preview")));
    // The same record, now failed, gets its pane on the next render, so a failed video does not
    // vanish without a word.
    f.chat().features().media.file_preview->download_failed = true;
    f.chat().request_render();
    f.settle();
    EXPECT_TRUE(f.find(QStringLiteral("attachment-preview")));
}

}  // namespace
}  // namespace mirvok::window

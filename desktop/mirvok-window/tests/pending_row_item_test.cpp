// The upload row after the last message on a shown pane, through the timeline view's own hit
// test: which entry states draw it, its button's id, tooltip and label per state, the picture's
// box under the width rule, and the presses (cancel answered true or false, retry, re-pick, the
// failed row's menu with "移除未发送附件"); pictures of the uploading and failed rows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "attachments_fixture.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-window/attachments/pending_row_item.hpp"
#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/chat_timeline/timeline_view.hpp"
#include "mirvok-window/qt_text.hpp"
#include "testing/build_paths.hpp"
#include "testing/workspace_pane.hpp"

namespace mirvok::window::test {
namespace {

// Shows a message pane of a chosen size on top of the shared attachment state, and finds and
// clicks elements by id. A test changes the state, calls render(), and only then uses rect() or
// click(), because the timeline has to be laid out again before positions match the state.
struct RowFixture : AttachmentsFixture {
    MessagePane* pane = nullptr;
    // One reply for each time the file prompt was asked for. They are kept and not called, so a
    // test counts prompts while the pick stays unanswered.
    std::vector<FilePromptReply> prompts;

    explicit RowFixture(QSize size = {640, 480}) {
        // Holds this, so the fixture must stay where it was built while the callback is set.
        attachments.file_prompt = [this](const QString&, FilePromptReply reply) {
            prompts.push_back(std::move(reply));
        };
        // Has to be set before render(), which reaches the timeline through this pointer.
        pane = &testing::show_message_pane(*f.window, size);
        render();
        // Comes after the first render, so what a test later reads from the worker starts from its
        // own actions.
        f.worker().clear();
    }
    TimelineView& view() const { return pane->timeline(); }
    // A render request may need several turns of the event loop, as one handler can post the next
    // event; hence five rounds. repaint() then paints at once, where update() would only queue it.
    void render() {
        chat.request_render();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        view().viewport()->repaint();
    }
    std::optional<QRect> rect(std::string_view id) const { return view().element_rect(qtext(id)); }
    // A missing element fails the test but returns only from this helper, so the test's following
    // lines still run. The rectangle is in viewport coordinates, which is why the click is sent to
    // the viewport.
    void click(std::string_view id, Qt::MouseButton button = Qt::LeftButton) {
        const std::optional<QRect> r = rect(id);
        ASSERT_TRUE(r) << id;
        QTest::mouseClick(view().viewport(), button, Qt::NoModifier, r->center());
    }
};

// The entries the row is drawn for, and what its button says.
struct LookCase {
    const char* name;
    std::function<void(RowFixture&)> setup;
    // The defaults from here on describe an undrawn row, so such cases name only their setup.
    bool drawn = false;
    std::string button_id = "";
    std::string tooltip = "";
    std::string label = "";
    // Whether the failed row's content can be found under its own id; an uploading row has none.
    bool content_element = false;
};

TEST(PendingRowItem, DrawnForUploadingAndFailedEntriesWithTheirButton) {
    const std::string changed(kAttachmentChangedText);
    const std::vector<LookCase> cases = {
        {.name = "none", .setup = [](RowFixture&) {}},
        {.name = "ready waits in the composer",
         .setup = [](RowFixture& t) { t.stage(kPeer, picked_file("/tmp/a.txt")); }},
        {.name = "another conversation uploads",
         .setup = [](RowFixture& t) { t.uploading(kGroup, 2); }},
        {.name = "uploading",
         .setup = [](RowFixture& t) { t.uploading(kPeer, 2); },
         .drawn = true,
         .button_id = "cancel-uploading-attachment",
         .tooltip = "取消发送附件",
         .label = "取消发送附件"},
        {.name = "failed file",
         .setup = [](RowFixture& t) { t.failed(kPeer, "上传失败", "/tmp/a.txt"); },
         .drawn = true,
         .button_id = "retry-selected-attachment",
         .tooltip = "上传失败 · 重试发送",
         .label = "重试发送",
         .content_element = true},
        {.name = "changed file",
         .setup = [changed](RowFixture& t) { t.failed(kPeer, changed, "/tmp/a.txt"); },
         .drawn = true,
         .button_id = "retry-selected-attachment",
         .tooltip = changed + " · 重新选择附件",
         .label = "重新选择附件",
         .content_element = true},
        {.name = "failed picture",
         .setup =
             [](RowFixture& t) {
                 t.failed(kPeer, "上传失败", "/tmp/a.png");
                 // Has to follow failed(), as at() throws when the conversation has no entry. With
                 // a preview the row is a picture, and its label names the failure as well as the
                 // action.
                 t.attachments.pending_attachments.at(kPeer).preview = encoded_png(60, 40);
             },
         .drawn = true,
         .button_id = "retry-selected-attachment",
         .tooltip = "上传失败 · 重试发送",
         .label = "重试发送，上传失败",
         .content_element = true},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.name);
        RowFixture t;
        c.setup(t);
        t.render();
        const std::size_t messages = t.chat.session.conversation_messages(kPeer).len();
        // The header, the messages and the row when it is drawn.
        EXPECT_EQ(t.chat.features().timeline.timeline.item_count(),
                  messages + 1 + (c.drawn ? 1 : 0));
        // Both ids are looked up in each case, so a second button beside the right one fails too.
        for (const char* id : {"cancel-uploading-attachment", "retry-selected-attachment"}) {
            EXPECT_EQ(t.rect(id).has_value(), c.drawn && c.button_id == id) << id;
        }
        EXPECT_EQ(t.rect(kFailedAttachmentContentId).has_value(), c.content_element);
        // An undrawn row has no rectangle to read below.
        if (!c.drawn) {
            continue;
        }
        const QRect button = *t.rect(c.button_id);
        EXPECT_EQ(t.view().tooltip_at(button.center()).toStdString(), c.tooltip);
        EXPECT_EQ(t.view().accessible_name(qtext(c.button_id)).toStdString(), c.label);
        // Below the last message.
        const auto& bounds = t.chat.features().timeline.timeline.row_bounds();
        // The header is row 0, so the last message's index equals the message count: with 3
        // messages they are rows 1 to 3 and the pending row is 4.
        ASSERT_TRUE(bounds.contains(messages));
        EXPECT_GE(button.top(), static_cast<int>(bounds.at(messages).bottom()));
    }
}

TEST(PendingRowItem, PictureBoxFollowsTheWidthRule) {
    // A 752 × 600 picture's card is 376 × 300; the view limits its width to
    // max(32, 0.82 × (view − 6 rem − side)) with the height following.
    for (const int pane_width : {300, 420, 640, 980}) {
        SCOPED_TRACE(pane_width);
        RowFixture t({pane_width, 400});
        t.failed(kPeer, "上传失败", "/tmp/wide.png");
        t.attachments.pending_attachments.at(kPeer).preview = encoded_png(752, 600);
        t.render();
        const std::optional<QRect> box = t.rect(kFailedAttachmentContentId);
        ASSERT_TRUE(box);
        // The rule works on the viewport's measured width, which need not equal the pane's.
        const double w = t.view().viewport()->width();
        const double rem = components::rem(1);
        const double side = w >= 880 ? 16.5 * rem : w >= 540 ? 13.5 * rem : 0;
        // With a rem of 16 and a view of 640 this is 0.82 × (640 − 96 − 216) = 268.96, and the
        // height 300 × 268.96 / 376 = 214.6. In a view of 980 the result, 508.4, is cut to the
        // card's 376.
        const double width = std::min(376.0, std::max(32.0, 0.82 * (w - 6 * rem - side)));
        // The box is in whole pixels, so up to one pixel of rounding is allowed.
        EXPECT_NEAR(box->width(), width, 1.0);
        EXPECT_NEAR(box->height(), 300.0 * width / 376.0, 1.0);
    }
}

// The worker is asked to release id 3 in both cases, and its answer decides. True drops the entry
// and the button; false keeps both, so the upload stays visible.
TEST(PendingRowItem, CancelRemovesTheEntryOnlyWhileTheIdIsInFlight) {
    for (const bool in_flight : {true, false}) {
        SCOPED_TRACE(in_flight);
        RowFixture t;
        t.uploading(kPeer, 3);
        // Set before the click, since the answer is used while the click is handled.
        t.f.worker().script.release_answer = in_flight;
        t.render();
        t.click("cancel-uploading-attachment");
        EXPECT_EQ(t.f.worker().released_attachments, std::vector<std::uint64_t>{3});
        EXPECT_EQ(t.entry(kPeer) == nullptr, in_flight);
        t.render();
        EXPECT_EQ(t.rect("cancel-uploading-attachment").has_value(), !in_flight);
    }
}

// The same button id leads two ways, chosen by the failure text. An ordinary failure posts the
// file again and turns the entry back into an upload; kAttachmentChangedText sends nothing and
// asks for a file.
TEST(PendingRowItem, RetryPostsAgainAndAChangedFileIsPickedAgain) {
    {
        RowFixture t;
        t.failed(kPeer, "上传失败", "/tmp/a.txt");
        t.render();
        t.click("retry-selected-attachment");
        EXPECT_EQ(t.f.worker().requests<WorkerRequest::SendTrackedFile>().size(), 1u);
        EXPECT_TRUE(t.uploading_id(kPeer).has_value());
        t.render();
        EXPECT_TRUE(t.rect("cancel-uploading-attachment").has_value());
    }
    {
        RowFixture t;
        t.failed(kPeer, std::string(kAttachmentChangedText), "/tmp/a.txt");
        t.render();
        t.click("retry-selected-attachment");
        EXPECT_TRUE(t.f.fake->last().submitted.empty());
        EXPECT_EQ(t.prompts.size(), 1u);
    }
}

TEST(PendingRowItem, FailedRowMenuRetriesOrRemoves) {
    struct MenuCase {
        std::string failure;
        std::vector<std::string> items;
        // An index into items, also used to pick the menu's action, so the two orders must agree.
        std::size_t chosen;
        bool removed;
        std::size_t posted;
        std::size_t prompts;
    };
    const std::string changed(kAttachmentChangedText);
    const std::vector<MenuCase> cases = {
        {"上传失败", {"重试发送", "移除未发送附件"}, 1, true, 0, 0},
        {"上传失败", {"重试发送", "移除未发送附件"}, 0, false, 1, 0},
        {changed, {"重新选择附件", "移除未发送附件"}, 0, false, 0, 1},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.failure + " " + std::to_string(c.chosen));
        RowFixture t;
        t.failed(kPeer, c.failure, "/tmp/a.txt");
        // Gives the removal something to clear; with an empty status the later check would prove
        // nothing.
        t.chat.session.status_text = c.failure;
        t.render();
        t.click(kFailedAttachmentContentId, Qt::RightButton);
        // The menu is open without blocking, so the test goes on after the click and finds it by
        // object name under the window.
        auto* menu = t.f.window->findChild<QMenu*>(QStringLiteral("pending-attachment-menu"));
        ASSERT_NE(menu, nullptr);
        std::vector<std::string> items;
        for (const QAction* a : menu->actions()) {
            items.push_back(a->text().toStdString());
        }
        EXPECT_EQ(items, c.items);
        // trigger() runs the action without a mouse press and does not close the menu, which is
        // why close() follows at the end.
        menu->actions().at(static_cast<qsizetype>(c.chosen))->trigger();
        EXPECT_EQ(t.entry(kPeer) == nullptr, c.removed);
        if (c.removed) {
            EXPECT_TRUE(t.chat.session.status_text.empty());
        }
        // Each case has a fresh fixture, so these are totals for one choice: a retry posts once, a
        // re-pick prompts once, a removal does neither.
        EXPECT_EQ(t.f.fake->last().submitted.size(), c.posted);
        EXPECT_EQ(t.prompts.size(), c.prompts);
        menu->close();
    }
}

// Writes pictures for a person to look at; the test itself checks only that each one was saved.
TEST(PendingRowItem, PicturesOfTheUploadingAndFailedRows) {
    const std::filesystem::path dir = mirvok::testing::artifacts_dir();
    // QImage::save does not create directories; one that already exists is no error here.
    std::filesystem::create_directories(dir);
    struct Shot {
        const char* file;
        std::function<void(RowFixture&)> setup;
    };
    const std::vector<Shot> shots = {
        {"pending-row-uploading.png",
         [](RowFixture& t) {
             t.uploading(kPeer, 2, false);
             t.attachments.pending_attachments.at(kPeer).preview = encoded_png(320, 200);
         }},
        {"pending-row-failed.png",
         [](RowFixture& t) { t.failed(kPeer, "上传失败", "/tmp/报告.pdf"); }},
        {"pending-row-changed.png",
         [](RowFixture& t) {
             t.failed(kPeer, std::string(kAttachmentChangedText), "/tmp/holiday.png");
         }},
    };
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.file);
        RowFixture t;
        s.setup(t);
        t.render();
        // A new QImage has undefined pixels, so the saved picture relies on render_into painting
        // the whole viewport.
        QImage image(t.view().viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        t.view().render_into(image);
        EXPECT_TRUE(image.save(QString::fromStdString((dir / s.file).string())));
    }
}

}  // namespace
}  // namespace mirvok::window::test

// The image viewer's "删除消息": the viewer closes and the main window asks; confirmed, one
// message is deleted; a menu whose message was replaced meanwhile does nothing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>

#include "preview_fixture.hpp"

namespace mirvok::window::test {
namespace {

// A test here builds the viewer's menu, may change the loaded messages, then triggers the delete
// action. It judges the outcome in three places: the question under the main window, the viewer's
// window and the DeleteMessages requests on the fake worker. The fixture opens the viewer on the
// message with sequence 7 and empties the worker's list last, so the requests counted later come
// from the delete alone. When the viewer does not open, its pointer stays null, which the tests
// check first.
struct DeletingViewerFixture : PreviewFixture {
    ImageViewer* viewer = nullptr;
    DeletingViewerFixture() {
        load({attachment_message(7, 2, "media/del")});
        opening.open_attachment_preview(
            AttachmentRef{2, "media/del", "photo.jpg", PreviewedMessage{kPeer, 7}, {}, nullptr});
        if (viewer_opens()) {
            viewer = opening.image_viewer();
        }
        f.worker().clear();
    }
    // Searches under the main window, so a question raised elsewhere is not found. Hidden dialogs
    // are passed over: one that has closed but still exists counts as no question.
    QDialog* main_window_dialog() {
        for (QDialog* d :
             chat.own_window->findChildren<QDialog*>(QStringLiteral("confirm-dialog"))) {
            if (d->isVisible()) {
                return d;
            }
        }
        return nullptr;
    }
};

TEST(ImageViewerDelete, ClosesTheViewerAndAsksInTheMainWindow) {
    DeletingViewerFixture t;
    ASSERT_NE(t.viewer, nullptr);
    QMenu* menu = t.viewer->build_image_viewer_menu(QPoint(5, 5));
    QAction* remove = menu->findChild<QAction*>(QStringLiteral("viewer-delete-message"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), "删除消息");
    remove->trigger();
    ASSERT_TRUE(run_until([&] { return t.main_window_dialog() != nullptr; }));
    EXPECT_TRUE(run_until([&] { return t.opening.image_viewer_window() == nullptr; }));
    QDialog* dialog = t.main_window_dialog();
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("confirm-dialog-title"))->text(),
              "删除这条消息？");
    EXPECT_TRUE(t.f.worker().requests<WorkerRequest::DeleteMessages>().empty())
        << "nothing before the answer";
    dialog->findChild<QAbstractButton*>(QStringLiteral("confirm-dialog-confirm"))->click();
    // Read straight after the click with no waiting, so the request has to be submitted inside the
    // click itself.
    const auto deletes = t.f.worker().requests<WorkerRequest::DeleteMessages>();
    ASSERT_EQ(deletes.size(), 1u);
    ASSERT_EQ(deletes[0]->messages.size(), 1u);
    EXPECT_EQ(deletes[0]->messages[0].seq, 7u);
}

// The question asked for the viewer's message closes unposted when a clear reaches that message;
// a clear below it leaves the question, which still deletes.
TEST(ImageViewerDelete, AClearOfTheMessageClosesTheQuestion) {
    // With 7 the clear covers message 7 and no request follows; with 6 it stops one short and the
    // click posts one.
    for (const std::uint64_t through : {7u, 6u}) {
        SCOPED_TRACE(through);
        DeletingViewerFixture t;
        ASSERT_NE(t.viewer, nullptr);
        QMenu* menu = t.viewer->build_image_viewer_menu(QPoint(5, 5));
        menu->findChild<QAction*>(QStringLiteral("viewer-delete-message"))->trigger();
        ASSERT_TRUE(run_until([&] { return t.main_window_dialog() != nullptr; }));
        // Guarded pointers, because the clear may destroy the dialog and its button before they
        // are used again.
        QPointer<QDialog> dialog = t.main_window_dialog();
        QPointer<QAbstractButton> ok =
            dialog->findChild<QAbstractButton*>(QStringLiteral("confirm-dialog-confirm"));
        t.apply(std::make_unique<WorkerEvent::HistoryCleared>(kPeer, through));
        EXPECT_EQ(t.main_window_dialog() != nullptr, through < 7);
        // If the button outlives the closed question, pressing it must still post nothing.
        if (ok) {
            ok->click();
        }
        EXPECT_TRUE(run_until([&] { return dialog.isNull(); }));
        EXPECT_EQ(t.f.worker().requests<WorkerRequest::DeleteMessages>().size(),
                  through < 7 ? 1u : 0u);
    }
}

TEST(ImageViewerDelete, AReplacedMessageDoesNothing) {
    DeletingViewerFixture t;
    ASSERT_NE(t.viewer, nullptr);
    QMenu* menu = t.viewer->build_image_viewer_menu(QPoint(5, 5));
    QAction* remove = menu->findChild<QAction*>(QStringLiteral("viewer-delete-message"));
    ASSERT_NE(remove, nullptr);
    // The sequence stays 7 and the id differs, so matching on sequence alone would ask about the
    // wrong message.
    t.chat.session.stored_messages[kPeer][0].id = "another";
    remove->trigger();
    // An absence cannot be waited for, so a late dialog gets a short time to appear.
    run_briefly();
    EXPECT_EQ(t.main_window_dialog(), nullptr);
    EXPECT_NE(t.opening.image_viewer_window(), nullptr);
    EXPECT_TRUE(t.f.worker().requests<WorkerRequest::DeleteMessages>().empty());
}

}  // namespace
}  // namespace mirvok::window::test

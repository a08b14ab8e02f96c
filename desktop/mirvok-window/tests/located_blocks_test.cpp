// The located context's blocks carry their messages' attachments as the timeline's rows do: a
// picture's card and a file's save button under their card ids, none for a voice clip or a text,
// and a click on a card does what the same click on the row's card does.
#include <gtest/gtest.h>

#include <QMouseEvent>

#include <vector>

#include "conversation_fixture.hpp"
#include "mirvok-window/located/located_feature.hpp"
#include "mirvok-window/message_flow/attachment_card_view.hpp"
#include "pane_fixture.hpp"

namespace mirvok::window::test::located_blocks {
namespace {

// Shows a located context around message 5 of ten and compares its attachment cards with what the
// timeline offers. Three stored messages are replaced by a picture, a voice clip and a file; after
// a render the cards are collected from the context widget and then clicked. The clicks are
// observed through the timeline's own callbacks, which proves that the context's cards lead to the
// same handlers as the timeline's rows.
ChatMessage with_attachment(std::uint64_t seq, std::uint16_t type, const char* text) {
    ChatMessage m = numbered(kPeer, kOther, seq);
    m.content_type = type;
    m.attachment = "key-" + std::to_string(seq);
    m.text = text;
    return m;
}

// Sends only the release, at the widget's centre, directly to the card; no press comes before it,
// so the card has to act on the release alone.
void left_click(QWidget& widget) {
    const QPointF at = QRectF(widget.rect()).center();
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

TEST(LocatedBlocks, AttachmentsShowAndOpenAsInTheTimeline) {
    PaneFixture x;
    std::vector<ChatMessage>& stored = x.chat().session.stored_messages[kPeer];
    for (std::uint64_t seq = 1; seq <= 10; ++seq) {
        stored.push_back(numbered(kPeer, kOther, seq));
    }
    // The index is one less than the sequence, since the list starts at sequence 1: stored[3]
    // replaces message 4.
    stored[3] = with_attachment(4, 2, "[图片]");
    stored[4] = with_attachment(5, 4, "[语音]");
    stored[5] = with_attachment(6, 8, "[文件] report.pdf");
    x.chat().features().history.requests.loaded.insert(kPeer);
    TimelineFeature& timeline = x.chat().features().timeline;
    std::vector<std::uint64_t> opened;
    std::vector<std::uint64_t> saved;
    timeline.attachment_clicked = [&](const ChatMessage& m) { opened.push_back(m.seq); };
    timeline.file_save_clicked = [&](const ChatMessage& m) { saved.push_back(m.seq); };

    x.chat().features().located.locate_message(kPeer, 5, true, false);
    // The messages were written straight into the session, so the revision is raised by hand
    // before a render is requested.
    ++x.chat().session.revision;
    x.chat().request_render();
    x.settle();
    QWidget* context = x.pane->findChild<QWidget*>(QStringLiteral("inline-message-context"));
    ASSERT_TRUE(context && context->isVisible());
    std::vector<QString> cards;
    for (QWidget* child : context->findChildren<QWidget*>()) {
        if (dynamic_cast<AttachmentCardView*>(child) != nullptr) {
            cards.push_back(child->objectName());
        }
    }
    EXPECT_EQ(cards, (std::vector<QString>{"preview-4-None", "preview-6-None"}))
        << "no card for the voice clip or the texts";

    // Looked up by object name and then cast, so a widget of another type under that name gives
    // null and stops at the assertion below.
    auto* picture = dynamic_cast<AttachmentCardView*>(
        context->findChild<QWidget*>(QStringLiteral("preview-4-None")));
    auto* file = dynamic_cast<AttachmentCardView*>(
        context->findChild<QWidget*>(QStringLiteral("preview-6-None")));
    ASSERT_TRUE(picture && file);
    EXPECT_EQ(file->look().body, CardBody::SaveButton);
    EXPECT_NE(picture->look().body, CardBody::SaveButton);
    left_click(*picture);
    left_click(*file);
    EXPECT_EQ(opened, std::vector<std::uint64_t>{4});
    EXPECT_EQ(saved, std::vector<std::uint64_t>{6});
    // The callbacks hold references to opened and saved, which are destroyed before x because they
    // were declared after it. Dropping them here leaves nothing that could reach the dead vectors
    // during teardown.
    timeline.attachment_clicked = nullptr;
    timeline.file_save_clicked = nullptr;
}

}  // namespace
}  // namespace mirvok::window::test::located_blocks

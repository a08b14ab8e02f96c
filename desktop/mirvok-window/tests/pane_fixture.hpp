// The message pane of a signed-in window on the fake worker, with a painted frame to read
// pixels from and clicks and tooltips by element id: what the timeline's row tests share.
#pragma once

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <cstdlib>
#include <optional>

#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/chat_timeline/timeline_view.hpp"
#include "testing/workspace_pane.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {

struct PaneFixture : WindowFixture {
    MessagePane* pane = nullptr;
    QImage frame;

    explicit PaneFixture(std::optional<ConversationKey> open_key = kPeer, QSize size = {640, 480}) {
        open();
        sign_in({kPeer, kGroup});
        chat().session.conversation_rows[0].title = "小王";
        chat().session.conversation_rows[1].title = "项目群";
        chat().session.own_name = "我";
        chat().session.open_conversation = open_key;
        pane = &testing::show_message_pane(*window, size);
        settle();
    }
    TimelineView& view() { return pane->timeline(); }
    void send(core::EventPtr e) { apply(std::move(e)); }
    // Runs the coalesced refresh and paints a frame.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        frame = QImage(view().viewport()->size(), QImage::Format_ARGB32);
        view().render_into(frame);
    }
    // The conversation's stored messages replaced, the window synced and a frame painted.
    void show_messages(const ConversationKey& key, std::vector<ChatMessage> messages) {
        chat().session.stored_messages[key] = std::move(messages);
        ++chat().session.revision;
        chat().request_render();
        settle();
    }
    QString tooltip(const QString& id) {
        const auto rect = view().element_rect(id);
        return rect ? view().tooltip_at(rect->center()) : QStringLiteral("<missing>");
    }
    // `press` MouseButtonDblClick: the press of a second click soon after the first.
    void click(const QString& id, Qt::MouseButton button = Qt::LeftButton,
               QEvent::Type press_type = QEvent::MouseButtonPress) {
        const auto rect = view().element_rect(id);
        ASSERT_TRUE(rect) << id.toStdString();
        const QPointF at = rect->center();
        QMouseEvent press(press_type, at, view().viewport()->mapToGlobal(at), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(view().viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, view().viewport()->mapToGlobal(at),
                            button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view().viewport(), &release);
    }
    // Whether a pixel inside `rect` is within a small distance of `colour`.
    bool painted_in(const QRect& rect, const QColor& colour) const {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor c = frame.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                        std::abs(c.blue() - colour.blue()) <
                    24) {
                    return true;
                }
            }
        }
        return false;
    }
};

}  // namespace mirvok::window::test

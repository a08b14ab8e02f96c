// A shown, focused signed-in window for the intake tests: the clipboard and the drop as the user
// makes them (the X clipboard's mime data, Ctrl+V in the input, a drop on the message pane), real
// files in a temporary folder and a real encoded picture.
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

#include <fstream>
#include <string>
#include <vector>

#include "attachments_fixture.hpp"
#include "mirvok-window/chat/message_pane.hpp"
#include "testing/encoded_images.hpp"
#include "testing/temp_dir.hpp"
#include "testing/workspace_pane.hpp"

namespace mirvok::window::test {

inline QByteArray png_bytes(const QColor& colour, int width = 12, int height = 9) {
    return mirvok::testing::encode_image(mirvok::testing::filled(width, height, colour), "PNG");
}

struct IntakeFixture : AttachmentsFixture {
    mirvok::testing::TempDir dir;
    MessagePane* pane = nullptr;

    IntakeFixture() {
        row(kPeer).title = "小王";
        row(kGroup).title = "项目群";
        pane = &mirvok::testing::show_message_pane(*f.window, {640, 480});
        render();
        f.window->activateWindow();
        run_until([&] { return f.window->isActiveWindow(); });
        focus_input();
        f.worker().clear();
    }
    ~IntakeFixture() { QGuiApplication::clipboard()->clear(); }

    QPlainTextEdit& input() const { return *chat.features().composer.message_input(); }
    void focus_input() {
        input().setFocus(Qt::OtherFocusReason);
        run_until([&] { return input().hasFocus(); });
    }
    void render() {
        chat.request_render();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }
    std::filesystem::path file(const std::string& name, const std::string& content = "hello") {
        const std::filesystem::path path = dir / name;
        std::ofstream(path) << content;
        return path;
    }
    // The clipboard holds these formats, in this order.
    void clipboard(const std::vector<std::pair<QString, QByteArray>>& formats) {
        auto* data = new QMimeData;
        for (const auto& [format, bytes] : formats) {
            data->setData(format, bytes);
        }
        QGuiApplication::clipboard()->setMimeData(data);
    }
    static QByteArray uri_list(const std::vector<std::filesystem::path>& paths) {
        QByteArray list;
        for (const auto& path : paths) {
            list += QUrl::fromLocalFile(QString::fromStdString(path.string())).toEncoded() + "\r\n";
        }
        return list;
    }
    // Ctrl+V (with `extra` modifiers) pressed where the focus is; true when it was taken.
    bool press_paste(Qt::KeyboardModifiers extra = {}) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget()
                                                      : static_cast<QWidget*>(f.window.get());
        QKeyEvent override_key(QEvent::ShortcutOverride, Qt::Key_V, Qt::ControlModifier | extra);
        QApplication::sendEvent(target, &override_key);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier | extra);
        QApplication::sendEvent(target, &key);
        return key.isAccepted();
    }
    void drop(const std::vector<std::filesystem::path>& paths) {
        QMimeData data;
        data.setData(QStringLiteral("text/uri-list"), uri_list(paths));
        // The drop reaches only the widget that accepted the drag's entry.
        QDragEnterEvent enter(pane->rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(pane, &enter);
        QDropEvent event(QPointF(pane->rect().center()), Qt::CopyAction, &data, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(pane, &event);
    }
    // Every drop check and every paste check has delivered.
    bool checks_done() const {
        return !attachments.tasks_running() &&
               (!attachments.clipboard_image_task ||
                attachments.clipboard_image_task->children().isEmpty());
    }
    bool settle_checks() {
        const bool done = run_until([&] { return checks_done(); });
        render();
        return done;
    }
    bool dialog_open() const { return attachments.clipboard_image_dialog.has_value(); }
    template <class W = QWidget>
    W* find(const char* id) const {
        return f.window->findChild<W*>(QString::fromUtf8(id));
    }
    std::string status() const { return chat.session.status_text; }
};

}  // namespace mirvok::window::test

/*
 * Sets up the top-level window around one chat record and passes widget events on. A close is put
 * to the record, which may refuse it, a show clears the closed flag, and a resize places the
 * notice overlay again. Publishing calls the subscribers directly, in the order they subscribed.
 * The record is null until `install_chat` runs.
 */
#include "mirvok-window/main_window.hpp"
#include "mirvok-window/window_tasks.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <QWindow>

#include "mirvok-components/layout/page.hpp"
#include "mirvok-window/notice_overlay.hpp"
#include "mirvok-window/session_events.hpp"
#include "mirvok-window/window_bounds.hpp"

namespace mirvok::window {

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent), root_(components::themed_root(this)), notices_(new NoticeOverlay(this)) {
    setObjectName(QStringLiteral("main-window"));
    reserve_window_task_threads();
    // The window draws its own title strips; the edges keep it resizable.
    setWindowFlag(Qt::FramelessWindowHint);
    new FramelessEdges(*this);
    watch_application_quit();
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(root_);
}

MainWindow::~MainWindow() {
    // The record's widgets are children of this window: they go while it still exists.
    chat_.reset();
}

void MainWindow::install_chat(std::unique_ptr<ChatWindow> chat) {
    // Reset first, so the old record's destructor runs while `chat()` answers null; move
    // assignment alone would store the new record before deleting the old one.
    chat_.reset();
    chat_ = std::move(chat);
}

void MainWindow::replace_chat(std::unique_ptr<ChatWindow> chat) {
    // `release` gives up the pointer without deleting, so code of the old record still on the call
    // stack keeps a live object.
    ChatWindow* old = chat_.release();
    chat_ = std::move(chat);
    if (old != nullptr) {
        old->setParent(this);
        old->deleteLater();
    }
}

void MainWindow::subscribe_new_message_notices(NoticeSubscriber subscriber) {
    notice_subscribers_.push_back(std::move(subscriber));
}

void MainWindow::publish_new_message_notice(const NewMessageNotice& notice) {
    // A subscriber must not subscribe to this list from inside its call: growing the vector can
    // invalidate the loop's iterators.
    for (const NoticeSubscriber& subscriber : notice_subscribers_) {
        subscriber(notice);
    }
}

void MainWindow::subscribe_unread_total(UnreadSubscriber subscriber) {
    unread_subscribers_.push_back(std::move(subscriber));
}

void MainWindow::publish_unread_total(std::uint64_t total) {
    for (const UnreadSubscriber& subscriber : unread_subscribers_) {
        subscriber(total);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The base handler goes first, so that the record's refusal below has the last word on the
    // event.
    QWidget::closeEvent(event);
    if (chat_ && !chat_->on_close_requested()) {
        event->ignore();
    }
    if (event->isAccepted()) {
        closed_ = true;
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    closed_ = false;
    QWidget::showEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    notices_->place();
}

bool main_window_in_foreground(const QWidget& window) {
    if (window.isMinimized() || !window.isVisible()) {
        return false;
    }
    if (QApplication::activeWindow() == &window) {
        return true;
    }
    // Focus may lie in a dialog of this window: for a dialog opened over another dialog, two steps
    // up the transient parents reach `own`. Without a native window yet, the loop does not run and
    // the answer is false.
    const QWindow* own = window.windowHandle();
    for (const QWindow* active = QGuiApplication::focusWindow();
         active != nullptr && own != nullptr; active = active->transientParent()) {
        if (active == own) {
            return true;
        }
    }
    return false;
}

MainWindow* build_main_window(SharedWorkerFactory factory, bool restoring) {
    // Created without a parent, so the caller owns it. The window must exist before the record,
    // whose constructor takes a reference to it.
    auto* window = new MainWindow;
    window->install_chat(std::make_unique<ChatWindow>(*window, std::move(factory), restoring));
    return window;
}

}  // namespace mirvok::window

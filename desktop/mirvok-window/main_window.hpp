// `MainWindow`: the program's top-level window, kept for the whole run. It owns the one
// `ChatWindow` record (replaced whole on a rebuild) and what must outlive a rebuild: the
// subscribers to new-message notices and to the unread total, and the notice overlay.
//
// "Closed" means the user's close was accepted; showing the window again reopens it.
// `build_main_window` is the shell's build step: the window with its record on a worker from
// the shared factory, restoring a saved sign-in when `restoring` is set.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "mirvok-components/style.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/new_message_notice.hpp"

namespace mirvok::window {

class NoticeOverlay;

class MainWindow final : public QWidget {
  public:
    using NoticeSubscriber = std::function<void(const NewMessageNotice&)>;
    using UnreadSubscriber = std::function<void(std::uint64_t)>;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    ChatWindow* chat() const { return chat_.get(); }
    // Replaces the record; the old one goes first.
    void install_chat(std::unique_ptr<ChatWindow> chat);
    // Swaps in a rebuilt record at once; the old one, whose call may still be running, is
    // deleted once control is back in the event loop (or with this window).
    void replace_chat(std::unique_ptr<ChatWindow> chat);
    bool is_closed() const { return closed_; }

    void subscribe_new_message_notices(NoticeSubscriber subscriber);
    void publish_new_message_notice(const NewMessageNotice& notice);
    void subscribe_unread_total(UnreadSubscriber subscriber);
    void publish_unread_total(std::uint64_t total);

    NoticeOverlay& notices() const { return *notices_; }
    // The themed root that holds the record's view.
    components::Box& root() const { return *root_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    components::Box* root_;
    NoticeOverlay* notices_;
    std::unique_ptr<ChatWindow> chat_;
    std::vector<NoticeSubscriber> notice_subscribers_;
    std::vector<UnreadSubscriber> unread_subscribers_;
    bool closed_ = false;
};

// The foreground test on a real window.
bool main_window_in_foreground(const QWidget& window);

MainWindow* build_main_window(SharedWorkerFactory factory, bool restoring);

}  // namespace mirvok::window

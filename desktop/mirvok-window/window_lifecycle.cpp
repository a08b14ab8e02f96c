#include "mirvok-window/window_lifecycle.hpp"

#include <QApplication>
#include <QWidget>

#include <string>

#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/main_window.hpp"
#include "mirvok-window/window_features.hpp"

namespace mirvok::window {

void bring_window_to_front(QWidget& window) {
    if (window.isMinimized()) {
        window.showNormal();
    } else if (!window.isVisible()) {
        window.show();
    }
    window.raise();
    window.activateWindow();
}

namespace {

// Ends the event loop without asking the windows to close (as `QCoreApplication::quit` would):
// a signed-in window refuses a close, which would cancel the quit.
void quit_with(const std::function<void()>& action) {
    if (action) {
        action();
    } else {
        QCoreApplication::exit(0);
    }
}

}  // namespace

expected<void, std::string> ChatWindow::save_all_drafts() {
    features_->composer.save_composer_draft();
    return worker->save_drafts(features_->composer.drafts);
}

void ChatWindow::end_application() {
    features_->inline_video.cancel_video_thumbnail();
    // The player's page goes before the application does.
    features_->media_playback.close_media_playback();
    worker->shutdown();
    quit_with(quit_action_);
}

bool ChatWindow::quit_app() {
    const expected<void, std::string> saved = save_all_drafts();
    if (!saved) {
        bookkeeping_.set_status_text(std::string(kDraftsNotSavedPrefix) + saved.error());
        request_render();
        return false;
    }
    end_application();
    return true;
}

void ChatWindow::close_user_windows() {
    const auto utility = features_->utility_windows.conversation_slots();
    ::mirvok::window::close_user_windows({&features_->table_viewer.viewer_slot(), utility[0],
                                          utility[1], utility[2], utility[3], utility[4]});
}

void ChatWindow::close_all_utility_windows() {
    close_user_windows();
    features_->utility_windows.close_all_utility_windows();
}

void ChatWindow::hide_to_tray() {
    features_->composer.save_composer_draft();
    features_->inline_video.cancel_video_thumbnail();
    close_all_utility_windows();
    // The secondary windows go with the main one: a screenshot's overlay, and the image viewer
    // with its preview.
    features_->attachments.close_screenshot_window();
    if (features_->preview_opening.image_viewer_window() != nullptr) {
        features_->preview_opening.close_file_preview_and_viewer();
    }
    // A preparation would open its player over the hidden window.
    if (features_->media.file_preview && features_->media.file_preview->playback_token) {
        features_->media.file_preview.reset();
    }
    // A voice or a video would go on playing from a window the user closed.
    features_->media_playback.close_media_playback();
    if (!own_window) {
        return;
    }
    if (tray_hook && tray_hook(features().conversations.unread_total())) {
        own_window->hide();
        if (!own_window->isVisible()) {
            return;
        }
    }
    own_window->showMinimized();
}

bool ChatWindow::on_close_requested() {
    if (!session.own_user_id.empty()) {
        hide_to_tray();
        return false;
    }
    features_->composer.save_composer_draft();
    worker->shutdown();
    // With no window and no worker left, a running process would only hold the single-instance
    // lock: a second start would signal it and nothing would show.
    quit_with(quit_action_);
    return true;
}

}  // namespace mirvok::window

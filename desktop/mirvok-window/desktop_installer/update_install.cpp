// The main window's side of the desktop update: its start and the messages of its download.
#include <utility>

#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/window_features.hpp"

namespace mirvok::window {

// Does nothing while a check or a download is under way. The listener is made before the start
// call because that call needs its sink. Both calls get a copy of the offer, so the failure branch
// can still move the original into the panes.
void ChatWindow::start_desktop_update_download(core::UpdateInfo offer) {
    AccountPanes& panes = features_->account.panes;
    if (panes.update == DesktopUpdateState::Checking ||
        panes.update == DesktopUpdateState::Downloading) {
        return;
    }
    UpdateListenerStart listener = listen_for_update_download(*this, session.own_user_id, offer);
    const expected<void, std::string> started =
        update_download_seams.start(offer, std::move(listener.sink));
    if (!started) {
        // With no thread to wake it, the listener would otherwise stay until the application goes.
        listener.forget();
        panes.update = DesktopUpdateState::InstallFailed;
        panes.update_info = std::move(offer);
        panes.update_error = started.error();
    } else {
        panes.update = DesktopUpdateState::Downloading;
        panes.download_text = std::string(kUpdateConnectingText);
        panes.download_percentage.reset();
    }
    request_render();
}

// Puts one event into the account panes and tells the listener whether to go on. The listener also
// ends after UpdateFinished when this returns true, so false matters chiefly for an account change
// during progress.
bool ChatWindow::apply_update_download_message(core::UpdateDownloadEvent message,
                                               const std::string& user_id,
                                               const core::UpdateInfo& offer) {
    AccountPanes& panes = features_->account.panes;
    // The download belongs to the account that started it. After a switch its progress or failure
    // must not show under the new account, so the state goes back to Idle and false ends the
    // listener.
    if (session.own_user_id != user_id) {
        panes.update = DesktopUpdateState::Idle;
        request_render();
        return false;  // an installer in the message is deleted with it
    }
    if (const auto* progress = std::get_if<core::UpdateProgress>(&message)) {
        panes.update = DesktopUpdateState::Downloading;
        panes.download_text = update_download_text(progress->received, progress->total);
        panes.download_percentage = update_download_percentage(progress->received, progress->total);
    } else if (std::holds_alternative<core::UpdateVerifying>(message)) {
        // Verifying has no state of its own here: it stays Downloading, and the text tells the two
        // apart.
        panes.update = DesktopUpdateState::Downloading;
        panes.download_text = std::string(kUpdateVerifyingText);
        panes.download_percentage.reset();  // the bar waits without a share
    } else {
        auto& result = std::get<core::UpdateFinished>(message).result;
        if (result) {
            // The installer file passes to the call by move. A false result means that the panes
            // already hold the failure, so control falls through to the render request below.
            if (install_downloaded_update(std::move(*result), offer)) {
                return false;  // the application is ending: nothing more is drawn
            }
        } else {
            panes.update = DesktopUpdateState::InstallFailed;
            panes.update_info = offer;
            panes.update_error = result.error();
        }
    }
    request_render();
    return true;
}

// Passes three gates in order: no message being sent, all drafts saved, installer launched. The
// application ends only after the last one, so a failure at any gate leaves it running with an
// error text. Drafts are saved before the launch because a successful launch leads straight to the
// end of the application.
bool ChatWindow::install_downloaded_update(core::InstallerFile installer,
                                           const core::UpdateInfo& offer) {
    AccountPanes& panes = features_->account.panes;
    // Keeps the offer beside the error, so the panes still know which update failed.
    const auto fail = [&](std::string text) {
        panes.update = DesktopUpdateState::InstallFailed;
        panes.update_info = offer;
        panes.update_error = std::move(text);
    };
    if (session.send_pending) {
        fail(std::string(kUpdateSendingText));
        return false;  // the installer is deleted here
    }
    if (const auto saved = save_all_drafts(); !saved) {
        fail(std::string(kUpdateDraftsPrefix) + saved.error());
        return false;
    }
    // The file is moved into the launch call, so this method no longer holds it even when the
    // launch fails.
    if (const auto launched = update_download_seams.launch(std::move(installer)); !launched) {
        fail(std::string(kUpdateLaunchPrefix) + launched.error());
        return false;
    }
    end_application();
    return true;
}

}  // namespace mirvok::window

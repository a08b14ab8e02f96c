// The composer's screenshot: the capture the window holds and the result it stages.
#include <QPlainTextEdit>

#include "mirvok-window/attachments/attachments_feature.hpp"
#include "mirvok-window/groups/speak_rule.hpp"
#include "mirvok-window/secondary_windows.hpp"

namespace mirvok::window {

namespace results = screenshot_results;

bool AttachmentsFeature::can_capture_screenshot() const {
    // One capture at a time: a held active_screenshot rules out another until
    // close_screenshot_window lets it go.
    return capture_monitor && !active_screenshot && can_choose_attachment();
}

void AttachmentsFeature::start_screenshot_capture() {
    const session::SessionModel& session = services_.session_model();
    if (!capture_monitor || !session.open_conversation || active_screenshot) {
        return;
    }
    // The conversation is copied, because the user may open another one while the capture is
    // running; the result is staged for this one or not at all.
    const ConversationKey conversation = *session.open_conversation;
    if (!can_stage_attachment(conversation) || !intake_allowed(conversation)) {
        return;
    }
    QWidget* window = services_.dialog_parent();
    if (window == nullptr) {
        return;
    }
    attachment_menu.conversation.reset();
    StartedScreenshot started = capture_monitor(*window->window());
    // Held from here on, the capture blocks a second start and serves as the identity the result
    // is checked against.
    active_screenshot = std::move(started.capture);
    services_.request_render();
    run_window_task(
        tasks_, [result = std::move(started.result)]() mutable { return result.receive(); },
        [this, user_id = session.own_user_id, conversation,
         capture = std::weak_ptr<ScreenshotCapture>(active_screenshot)](
            std::optional<ScreenshotResult> result) {
            if (result) {
                apply_screenshot_result(user_id, conversation, capture, std::move(*result));
            } else if (!capture.expired() && capture.lock() == active_screenshot) {
                // The capture ended without a word: it can no longer deliver, so it is let go.
                close_screenshot_window();
                services_.request_render();
            }
        });
}

void AttachmentsFeature::apply_screenshot_result(const std::string& user_id,
                                                 const ConversationKey& conversation,
                                                 const std::weak_ptr<ScreenshotCapture>& capture,
                                                 ScreenshotResult result) {
    const std::shared_ptr<ScreenshotCapture> held = capture.lock();
    if (!held || held != active_screenshot) {
        return;
    }
    // The window closes before the account and the selection are checked, so the capture ends even
    // when its picture is then dropped.
    close_screenshot_window();
    services_.request_render();
    if (services_.session_model().own_user_id != user_id || !is_selected(conversation)) {
        return;
    }
    // A captured picture is staged as ready at once, since its bytes are already here. Any result
    // that is neither captured nor failed only returns the focus to the composer.
    if (auto* captured = std::get_if<results::Captured>(&result)) {
        stage_pending_attachment(user_id, conversation,
                                 PendingAttachment{attachment_sources::Screenshot{},
                                                   {},
                                                   attachment_states::Ready{},
                                                   std::move(captured->png)});
    } else if (auto* failed = std::get_if<results::Failed>(&result)) {
        services_.show_status(std::move(failed->text));
    }
    focus_composer();
}

void AttachmentsFeature::close_screenshot_window() {
    // The local pointer keeps the capture alive while its window closes, and active_screenshot is
    // already empty by then. Exchanging selection_window for null keeps the same window from being
    // closed twice.
    const std::shared_ptr<ScreenshotCapture> capture = std::move(active_screenshot);
    active_screenshot.reset();
    if (capture && capture->selection_window) {
        close_secondary_window(std::exchange(capture->selection_window, nullptr));
    }
}

}  // namespace mirvok::window

// What the composer's controls do to the window: the submit of the send button and Enter (an edit
// save or a text, reply or mention send), the mention choices, the delayed draft save, and the
// clearing once the worker reports the sent text queued.
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>

#include <memory>
#include <utility>

#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/window_features.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

using core::WorkerRequest;

void ChatWindow::submit_composer() {
    ComposerFeature& composer = features_->composer;
    const std::optional<ConversationKey> open = session.open_conversation;
    const std::string typed = message_input->toPlainText().toStdString();
    if (composer.edit_target) {
        const std::string text(utf8::trim(typed));
        if (text.empty() || composer.edit_target_present()) {
            return;
        }
        bookkeeping_.set_status_text({});
        if (submit(std::make_unique<WorkerRequest::EditMessage>(*composer.edit_target, text))) {
            composer.composer_notice.reset();
            composer.edits_saving[composer.edit_target->conversation].insert(
                composer.edit_target->id);
        } else {
            composer.composer_notice = std::string(kBusyText);
        }
        request_render();
        return;
    }
    if (!open || session.send_pending) {
        return;
    }
    std::string text(utf8::trim(typed));
    if (text.empty()) {
        return;
    }
    // The input stays as it is: the queued report empties it, a failure leaves it for a retry.
    if (post_command(composer.build_send_request(*open, std::move(text)))) {
        bookkeeping_.set_send_pending();
        composer.submitted_input = typed;
    }
    request_render();
}

void ChatWindow::schedule_draft_save() {
    draft_save_timer_->start();
}

void ChatWindow::cancel_draft_save() {
    draft_save_timer_->stop();
}

void ChatWindow::remove_submitted_input() {
    const std::optional<std::string> sent =
        std::exchange(features_->composer.submitted_input, std::nullopt);
    if (!sent) {
        return;
    }
    // Keys can land between Enter and the queued report; they are the user's and stay.
    const QString prefix = QString::fromStdString(*sent);
    if (!message_input->toPlainText().startsWith(prefix)) {
        return;
    }
    QTextCursor cursor(message_input->document());
    cursor.setPosition(0);
    cursor.setPosition(static_cast<int>(prefix.size()), QTextCursor::KeepAnchor);
    const bool before = std::exchange(setting_composer_text_, true);
    cursor.removeSelectedText();
    setting_composer_text_ = before;
}

void ChatWindow::clear_composer_after_send(const ChatMessage& queued) {
    ComposerFeature& composer = features_->composer;
    if (queued.attachment || !session.is_open(queued.conversation)) {
        return;
    }
    remove_submitted_input();
    std::string rest = message_input->toPlainText().toStdString();
    if (utf8::is_blank(rest)) {
        rest.clear();
        set_composer_text({});
    }
    store_conversation_draft(queued.conversation, std::move(rest));
    composer.draft_dirty = false;
    composer.reply_quote.reset();
    composer.mentions.clear();
    composer.mention_everyone = false;
}

}  // namespace mirvok::window

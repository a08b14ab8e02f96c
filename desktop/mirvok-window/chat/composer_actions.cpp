// What the composer's controls do: the submit of the send button and Enter (an edit save or a
// text, reply or mention send), the delayed draft save, leaving an edit and the clearing once the
// worker reports the sent text queued.
#include <QPlainTextEdit>
#include <QTextCursor>

#include <memory>
#include <utility>

#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/chat/composer_feature.hpp"
#include "mirvok-window/groups/speak_rule.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

using core::WorkerRequest;

void ComposerFeature::submit_composer() {
    if (send_attachment_first && send_attachment_first()) {
        return;
    }
    const session::SessionModel& session = services_.session_model();
    const std::optional<ConversationKey> open = session.open_conversation;
    if (open && group_speak_block(session, *open)) {
        return;
    }
    const std::string typed = message_input_->toPlainText().toStdString();
    if (edit_target) {
        const std::string text(utf8::trim(typed));
        if (text.empty() || edit_target_present()) {
            return;
        }
        services_.show_status({});
        if (services_.submit(std::make_unique<WorkerRequest::EditMessage>(*edit_target, text))) {
            composer_notice.reset();
            edits_saving[edit_target->conversation].insert(edit_target->id);
        } else {
            composer_notice = std::string(kBusyText);
        }
        services_.request_render();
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
    if (services_.post_command(build_send_request(*open, std::move(text)))) {
        services_.bookkeeping().set_send_pending();
        submitted_input = typed;
    }
    services_.request_render();
}

void ComposerFeature::schedule_draft_save() {
    draft_save_timer_.start();
}

void ComposerFeature::cancel_draft_save() {
    draft_save_timer_.stop();
}

void ComposerFeature::set_composer_text(const std::string& text) {
    const bool before = std::exchange(setting_composer_text_, true);
    message_input_->setPlainText(QString::fromStdString(text));
    setting_composer_text_ = before;
}

void ComposerFeature::edit_selected_message(const ChatMessage& message) {
    const auto saving = edits_saving.find(message.conversation);
    if (services_.session_model().send_pending || edit_target_present() ||
        (saving != edits_saving.end() && saving->second.contains(message.id))) {
        return;
    }
    save_composer_draft();
    if (!saved_composer_text && message_input_ != nullptr) {
        saved_composer_text = message_input_->toPlainText().toStdString();
    }
    composer_notice.reset();
    edit_target = message;
    set_composer_text(message.text);
    if (message_input_ != nullptr) {
        message_input_->setFocus();
    }
    services_.request_render();
}

void ComposerFeature::cancel_message_edit() {
    edit_target.reset();
    composer_notice.reset();
    if (std::optional<std::string> saved = std::exchange(saved_composer_text, std::nullopt)) {
        set_composer_text(*saved);
    }
}

void ComposerFeature::remove_submitted_input() {
    const std::optional<std::string> sent = std::exchange(submitted_input, std::nullopt);
    if (!sent) {
        return;
    }
    // Keys can land between Enter and the queued report; they are the user's and stay.
    const QString prefix = QString::fromStdString(*sent);
    if (!message_input_->toPlainText().startsWith(prefix)) {
        return;
    }
    QTextCursor cursor(message_input_->document());
    cursor.setPosition(0);
    cursor.setPosition(static_cast<int>(prefix.size()), QTextCursor::KeepAnchor);
    const bool before = std::exchange(setting_composer_text_, true);
    cursor.removeSelectedText();
    setting_composer_text_ = before;
}

void ComposerFeature::clear_composer_after_send(const ChatMessage& queued) {
    if (queued.attachment || !services_.session_model().is_open(queued.conversation)) {
        return;
    }
    remove_submitted_input();
    std::string rest = message_input_->toPlainText().toStdString();
    if (utf8::is_blank(rest)) {
        rest.clear();
        set_composer_text({});
    }
    store_conversation_draft(queued.conversation, std::move(rest));
    draft_dirty = false;
    reply_quote.reset();
    mentions.clear();
    mention_everyone = false;
}

void ComposerFeature::on(const E::MessageQueued& event) {
    clear_composer_after_send(event.message);
}

}  // namespace mirvok::window

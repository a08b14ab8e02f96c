// What the composer's controls do to the window: the submit of the send button and Enter (an edit
// save or a text, reply or mention send), the mention choices, the delayed draft save, and the
// clearing once the worker reports the sent text queued.
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/chat/mention_menu.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

using core::WorkerRequest;

namespace {

inline constexpr std::string_view kMentionEveryoneLabel = "@所有人";

}  // namespace

bool ChatWindow::edit_target_present() const {
    if (!edit_target) {
        return false;
    }
    const auto saving = edits_saving.find(edit_target->conversation);
    return saving != edits_saving.end() && saving->second.contains(edit_target->id);
}

core::RequestPtr ChatWindow::build_send_request(const ConversationKey& conversation,
                                                std::string text) const {
    const bool group = conversation.kind == kGroupConversation;
    if (group && mention_everyone) {
        return std::make_unique<WorkerRequest::SendMention>(
            reply_quote, conversation, std::string(kMentionEveryoneLabel) + " " + text,
            core::MentionAll{});
    }
    if (group && !mentions.empty()) {
        core::MentionNamedUsers target;
        std::string labels;
        for (const auto& [uid, name] : mentions) {
            target.uids.push_back(uid);
            target.names.push_back(name);
            labels += "@" + name + " ";
        }
        return std::make_unique<WorkerRequest::SendMention>(reply_quote, conversation,
                                                            labels + text, std::move(target));
    }
    if (reply_quote) {
        return std::make_unique<WorkerRequest::SendReply>(conversation, std::move(text),
                                                          *reply_quote);
    }
    return std::make_unique<WorkerRequest::SendText>(conversation, std::move(text));
}

void ChatWindow::submit_composer() {
    const std::optional<ConversationKey> open = session.open_conversation;
    const std::string typed = message_input->toPlainText().toStdString();
    if (edit_target) {
        const std::string text(utf8::trim(typed));
        if (text.empty() || edit_target_present()) {
            return;
        }
        session.status_text.clear();
        if (submit(std::make_unique<WorkerRequest::EditMessage>(*edit_target, text))) {
            composer_notice.reset();
            edits_saving[edit_target->conversation].insert(edit_target->id);
        } else {
            composer_notice = std::string(kBusyText);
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
    if (post_command(build_send_request(*open, std::move(text)))) {
        session.send_pending = true;
        submitted_input = typed;
    }
    request_render();
}

void ChatWindow::add_mention(const ConversationKey& conversation, const std::string& uid,
                             const std::string& name) {
    if (!session.is_open(conversation) || session.send_pending ||
        std::ranges::find(mentions, uid, &Mention::first) != mentions.end()) {
        return;
    }
    mention_everyone = false;
    mentions.emplace_back(uid, name);
    request_render();
}

void ChatWindow::choose_mention_everyone(const ConversationKey& conversation) {
    if (!session.is_open(conversation) || session.send_pending) {
        return;
    }
    mention_everyone = true;
    mentions.clear();
    request_render();
}

void ChatWindow::remove_mention(const std::string& uid) {
    std::erase_if(mentions, [&](const Mention& mention) { return mention.first == uid; });
    request_render();
}

void ChatWindow::schedule_draft_save() {
    draft_save_timer_->start();
}

void ChatWindow::cancel_draft_save() {
    draft_save_timer_->stop();
}

void ChatWindow::remove_submitted_input() {
    const std::optional<std::string> sent = std::exchange(submitted_input, std::nullopt);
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
    draft_dirty = false;
    reply_quote.reset();
    mentions.clear();
    mention_everyone = false;
}

}  // namespace mirvok::window

#include "mirvok-window/conversation_events.hpp"

#include <QPlainTextEdit>

#include <algorithm>
#include <memory>
#include <vector>

#include "mirvok-core/payload/message_id.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/frame_steps.hpp"
#include "mirvok-window/window_features.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

using core::WorkerEvent;
using core::WorkerRequest;
using K = core::WorkerEventKind;

bool is_confirmed_message(const ChatMessage& message) {
    return message.seq != 0 && core::payload::positive_message_id(message.id).has_value();
}

bool has_newer_confirmed_message(std::span<const ChatMessage> loaded,
                                 std::span<const ChatMessage> page) {
    std::uint64_t newest = 0;
    for (const ChatMessage& message : loaded) {
        if (is_confirmed_message(message)) {
            newest = std::max(newest, message.seq);
        }
    }
    return std::ranges::any_of(page, [newest](const ChatMessage& message) {
        return is_confirmed_message(message) && message.seq > newest;
    });
}

const std::vector<ChatMessage>& stored_messages(const session::SessionModel& session,
                                                const ConversationKey& conversation) {
    static const std::vector<ChatMessage> none;
    const auto found = session.stored_messages.find(conversation);
    return found == session.stored_messages.end() ? none : found->second;
}

namespace {

// A removed conversation or a left group: its bookkeeping goes, and the composer and timeline
// are reset when it was open.
void forget_conversation(ChatWindow& chat, const ConversationKey& key, bool left) {
    ComposerFeature& composer = chat.features().composer;
    TimelineFeature& timeline = chat.features().timeline;
    composer.composer_stash.erase(key);
    composer.drafts.erase(key);
    chat.features().history.forget(key);
    timeline.read_reports.erase(key);
    if (!left) {
        chat.post_command(std::make_unique<WorkerRequest::SyncConversationsFull>());
    }
    if (chat.session.is_open(key)) {
        chat.close_group_sidebar();
        timeline.unseen_new_messages.clear();
        chat.cancel_message_edit();
        composer.reply_quote.reset();
        composer.mentions.clear();
        composer.mention_everyone = false;
        composer.draft_dirty = false;
        chat.cancel_draft_save();
        chat.set_composer_text({});
        timeline.reset_timeline();
        timeline.follow_newest = true;
        timeline.read_receipts_pending = false;
    }
}

// 129 and 131: drafts the record does not hold yet; `restored` (131) also keeps them as saved.
void apply_drafts(ChatWindow& chat, const std::vector<core::ConversationDraft>& list,
                  bool restored) {
    ComposerFeature& composer = chat.features().composer;
    for (const core::ConversationDraft& draft : list) {
        const ConversationKey& key = draft.conversation;
        if (composer.drafts.contains(key)) {
            continue;
        }
        if (restored) {
            composer.drafts.emplace(key, draft.text);
        }
        if (!chat.session.is_open(key)) {
            const auto entry = composer.composer_stash.find(key);
            if (entry != composer.composer_stash.end() && entry->second.holds_more_than_draft()) {
                continue;
            }
            if (!utf8::is_blank(draft.text)) {
                composer.composer_stash[key].text = draft.text;
            } else {
                composer.composer_stash.erase(key);
            }
        } else if (!composer.edit_target && !chat.session.send_pending && !composer.draft_dirty &&
                   !composer.reply_quote && composer.mentions.empty() &&
                   !composer.mention_everyone &&
                   chat.message_input->toPlainText().toStdString() != draft.text) {
            chat.set_composer_text(draft.text);
        }
    }
}

}  // namespace

void ConversationEventStep::on(const E::HistoryCleared& event) {
    const auto cursor = chat.session.clear_cursors.find(event.conversation);
    if (cursor != chat.session.clear_cursors.end() && cursor->second >= event.cleared_through) {
        return;
    }
    if (chat.session.is_open(event.conversation)) {
        std::erase_if(
            chat.features().timeline.unseen_new_messages,
            [&](const UnseenMessage& unseen) { return unseen.seq <= event.cleared_through; });
    }
}

void ConversationEventStep::on(const E::UnreadClearFailed& event) {
    if (chat.session.is_open(event.conversation)) {
        chat.features().timeline.read_receipts_pending = true;
    }
}

void ConversationEventStep::on(const E::ConversationRemoved& event) {
    forget_conversation(chat, event.conversation, false);
}

void ConversationEventStep::on(const E::GroupLeft& event) {
    forget_conversation(chat, event.group, true);
}

void ConversationEventStep::on(const E::ChannelUpdated&) {
    // After the conversations feature asked for the list: the contacts view follows it.
    if (chat.contacts_view_shown()) {
        chat.reload_directory();
        chat.submit(std::make_unique<WorkerRequest::LoadBlacklist>());
    }
}

void ConversationEventStep::on(const E::RemindersCompleted& event) {
    for (std::uint64_t id : event.reminder_ids) {
        chat.reminders_completing.erase(id);
    }
}

void ConversationEventStep::on(const E::ReadReceiptSetting& event) {
    if (chat.pending_receipt_setting &&
        *chat.pending_receipt_setting == std::pair{event.conversation, event.enabled}) {
        chat.pending_receipt_setting.reset();
        chat.receipt_setting_error.reset();
    }
}

void ConversationEventStep::on(const E::OperationFailed& event) {
    if (event.scope == core::OperationScope::ReceiptSetting) {
        chat.pending_receipt_setting.reset();
        chat.receipt_setting_error = event.message;
    }
}

void ConversationEventStep::on(const E::ConversationDraftsSynced& event) {
    apply_drafts(chat, event.drafts, false);
}

void ConversationEventStep::on(const E::PendingDraftsLoaded& event) {
    apply_drafts(chat, event.drafts, true);
}

}  // namespace mirvok::window

// The composer across conversations: what it keeps of a conversation the user leaves and puts
// back when it opens again, the draft saves, and the drafts the worker reports.
#include <QPlainTextEdit>

#include <memory>
#include <utility>

#include "mirvok-window/chat/composer_feature.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

using core::WorkerRequest;

namespace {

std::string input_text(const QPlainTextEdit& input) {
    return input.toPlainText().toStdString();
}

}  // namespace

void ComposerFeature::stash_composer_state() {
    std::optional<ComposerEdit> edit;
    if (std::optional<ChatMessage> target = std::exchange(edit_target, std::nullopt)) {
        edit = ComposerEdit{std::move(*target), input_text(*message_input_),
                            std::exchange(composer_notice, std::nullopt)};
    }
    cancel_message_edit();
    cancel_draft_save();
    save_composer_draft();
    draft_dirty = false;
    const std::optional<ConversationKey>& open = services_.session_model().open_conversation;
    if (!open) {
        return;
    }
    ComposerStash entry;
    entry.text = input_text(*message_input_);
    entry.reply_quote = std::exchange(reply_quote, std::nullopt);
    entry.mentions = std::exchange(mentions, {});
    entry.mention_everyone = std::exchange(mention_everyone, false);
    entry.edit = std::move(edit);
    if (!utf8::is_blank(entry.text) || entry.holds_more_than_draft()) {
        composer_stash.insert_or_assign(*open, std::move(entry));
    } else {
        composer_stash.erase(*open);
    }
}

void ComposerFeature::restore_composer_state(const ConversationKey& conversation) {
    ComposerStash restored;
    if (auto entry = composer_stash.extract(conversation)) {
        restored = std::move(entry.mapped());
    }
    reply_quote = std::move(restored.reply_quote);
    mentions = std::move(restored.mentions);
    mention_everyone = restored.mention_everyone;
    if (restored.edit) {
        edit_target = std::move(restored.edit->target);
        composer_notice = std::move(restored.edit->notice);
        saved_composer_text = std::move(restored.text);
        set_composer_text(restored.edit->edited_text);
    } else {
        set_composer_text(restored.text);
    }
}

void ComposerFeature::forget_conversation(const ConversationKey& conversation) {
    composer_stash.erase(conversation);
    drafts.erase(conversation);
    if (!services_.session_model().is_open(conversation)) {
        return;
    }
    cancel_message_edit();
    reply_quote.reset();
    mentions.clear();
    mention_everyone = false;
    draft_dirty = false;
    cancel_draft_save();
    set_composer_text({});
}

void ComposerFeature::save_composer_draft() {
    const std::optional<ConversationKey>& open = services_.session_model().open_conversation;
    if (edit_target || !draft_dirty || !open) {
        return;
    }
    std::string text = input_text(*message_input_);
    if (utf8::is_blank(text)) {
        text.clear();
    }
    draft_dirty = !store_conversation_draft(*open, std::move(text));
}

bool ComposerFeature::store_conversation_draft(const ConversationKey& conversation,
                                               std::string text) {
    const bool accepted = services_.submit(
        std::make_unique<WorkerRequest::SaveConversationDraft>(conversation, text));
    drafts.insert_or_assign(conversation, std::move(text));
    return accepted;
}

void ComposerFeature::apply_drafts(const std::vector<core::ConversationDraft>& list,
                                   bool restored) {
    const session::SessionModel& session = services_.session_model();
    for (const core::ConversationDraft& draft : list) {
        const ConversationKey& key = draft.conversation;
        if (drafts.contains(key)) {
            continue;
        }
        if (restored) {
            drafts.emplace(key, draft.text);
        }
        if (!session.is_open(key)) {
            const auto entry = composer_stash.find(key);
            if (entry != composer_stash.end() && entry->second.holds_more_than_draft()) {
                continue;
            }
            if (!utf8::is_blank(draft.text)) {
                composer_stash[key].text = draft.text;
            } else {
                composer_stash.erase(key);
            }
        } else if (!edit_target && !session.send_pending && !draft_dirty && !reply_quote &&
                   mentions.empty() && !mention_everyone &&
                   input_text(*message_input_) != draft.text) {
            set_composer_text(draft.text);
        }
    }
}

void ComposerFeature::on(const E::ConversationDraftsSynced& event) {
    apply_drafts(event.drafts, false);
}

void ComposerFeature::on(const E::PendingDraftsLoaded& event) {
    apply_drafts(event.drafts, true);
}

}  // namespace mirvok::window

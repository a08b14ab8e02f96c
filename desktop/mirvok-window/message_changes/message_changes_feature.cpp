/*
 * Keeps the window's references to messages in step with changes to those messages. Event handlers
 * reduce each event to an id, a list of ids, a page or a sequence bound, and the target helpers
 * turn that into a test run against two places: the stash entry of the event's conversation and
 * the open composer. Selection, unseen list, forward dialog, confirmations and previews are
 * trimmed beside them. The state belongs to the composer, timeline and workspace features, so the
 * changes show there. Tests run before the call returns, which lets them hold views into the
 * event.
 */
#include "mirvok-window/message_changes/message_changes_feature.hpp"

#include <algorithm>
#include <memory>

#include "mirvok-window/view_collectors.hpp"
#include "mirvok-window/window_lists.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

namespace {

bool listed(std::span<const std::string> ids, const std::string& id) {
    return std::ranges::find(ids, id) != ids.end();
}

// The page's copy of the message with `id`, when it counts as recalled.
bool recalled_in(std::span<const ChatMessage> page, const std::string& id) {
    return std::ranges::any_of(
        page, [&id](const ChatMessage& m) { return m.id == id && m.is_recalled(); });
}

// A sequence the server gave (not 0) at or below `bound`.
bool numbered_up_to(std::uint64_t seq, std::uint64_t bound) {
    return seq != 0 && seq <= bound;
}

}  // namespace

bool sequence_within(const ChatMessage& message, const ConversationKey& conversation,
                     std::uint64_t bound) {
    return message.conversation == conversation && numbered_up_to(message.seq, bound);
}

// One message at or below the bound is enough: sequences 8 and 12 with bound 10 count as within,
// although 12 lies beyond it.
bool sequence_within(const ConfirmedMessages& messages, const ConversationKey& conversation,
                     std::uint64_t bound) {
    return messages.conversation == conversation &&
           std::ranges::any_of(messages.seqs,
                               [bound](std::uint64_t seq) { return numbered_up_to(seq, bound); });
}

// Call it after the quote or edit has been reset, since what the entry still holds decides. An
// entry with non-blank text stays, so a typed draft outlives its lost target. Erasing invalidates
// iterators to the entry, so callers must not use theirs afterwards.
void MessageChangesFeature::drop_empty_stash_entry(const ConversationKey& conversation) {
    const auto entry = composer_.composer_stash.find(conversation);
    if (entry != composer_.composer_stash.end() && utf8::is_blank(entry->second.text) &&
        !entry->second.holds_more_than_draft()) {
        composer_.composer_stash.erase(entry);
    }
}

// Stash and open composer are tested independently, so one call can clear a quote in both. The
// test sees only the quote; the stash key and is_open() are what tie it to the conversation.
void MessageChangesFeature::clear_reply_targets_where(const ConversationKey& conversation,
                                                      const QuoteTest& hit) {
    if (const auto entry = composer_.composer_stash.find(conversation);
        entry != composer_.composer_stash.end() && entry->second.reply_quote &&
        hit(*entry->second.reply_quote)) {
        entry->second.reply_quote.reset();
        drop_empty_stash_entry(conversation);
    }
    if (services_.session_model().is_open(conversation) && composer_.reply_quote &&
        hit(*composer_.reply_quote)) {
        composer_.reply_quote.reset();
    }
}

// The stashed edit is dropped by resetting its field, the open one through cancel_message_edit(),
// which lets the composer end its own editing. The open target also has its conversation compared,
// because ids are matched only within one conversation.
void MessageChangesFeature::cancel_edit_targets_where(const ConversationKey& conversation,
                                                      const EditTest& hit) {
    if (const auto entry = composer_.composer_stash.find(conversation);
        entry != composer_.composer_stash.end() && entry->second.edit &&
        hit(entry->second.edit->target)) {
        entry->second.edit.reset();
        drop_empty_stash_entry(conversation);
    }
    if (services_.session_model().is_open(conversation) && composer_.edit_target &&
        composer_.edit_target->conversation == conversation && hit(*composer_.edit_target)) {
        composer_.cancel_message_edit();
    }
}

void MessageChangesFeature::clear_recalled_reply_targets(const ConversationKey& conversation,
                                                         std::span<const ChatMessage> page) {
    // The span is captured by value but still views the caller's messages; that holds because the
    // test is used only during this call.
    clear_reply_targets_where(conversation, [page](const ReplyQuote& quote) {
        return recalled_in(page, quote.message_id);
    });
}

void MessageChangesFeature::cancel_recalled_edit_targets(const ConversationKey& conversation,
                                                         std::span<const ChatMessage> page) {
    cancel_edit_targets_where(
        conversation, [page](const ChatMessage& target) { return recalled_in(page, target.id); });
}

void MessageChangesFeature::clear_recalled_reply_target(const ChatMessage& recalled) {
    clear_reply_targets_where(recalled.conversation, [&recalled](const ReplyQuote& quote) {
        return quote.message_id == recalled.id;
    });
}

void MessageChangesFeature::cancel_updated_edit_target(const ChatMessage& updated) {
    cancel_edit_targets_where(updated.conversation, [&updated](const ChatMessage& target) {
        return target.id == updated.id;
    });
}

void MessageChangesFeature::clear_reply_targets_by_ids(const ConversationKey& conversation,
                                                       std::span<const std::string> ids) {
    clear_reply_targets_where(
        conversation, [ids](const ReplyQuote& quote) { return listed(ids, quote.message_id); });
}

void MessageChangesFeature::cancel_edit_targets_by_ids(const ConversationKey& conversation,
                                                       std::span<const std::string> ids) {
    cancel_edit_targets_where(conversation,
                              [ids](const ChatMessage& target) { return listed(ids, target.id); });
}

// Compares the bare sequence, so a quote with message_seq 0 is cleared by any bound. Edit targets
// differ: theirs go through sequence_within(), where 0 never matches and the edit stays.
void MessageChangesFeature::clear_cleared_reply_targets(const ConversationKey& conversation,
                                                        std::uint64_t bound) {
    clear_reply_targets_where(
        conversation, [bound](const ReplyQuote& quote) { return quote.message_seq <= bound; });
}

void MessageChangesFeature::cancel_cleared_edit_targets(const ConversationKey& conversation,
                                                        std::uint64_t bound) {
    cancel_edit_targets_where(conversation, [&conversation, bound](const ChatMessage& target) {
        return sequence_within(target, conversation, bound);
    });
}

// The selection is a plain set of ids without a conversation, so ids of a conversation that is not
// open must not touch it. Ids that were not selected are ignored by erase.
void MessageChangesFeature::unselect(const ConversationKey& conversation,
                                     std::span<const std::string> ids) {
    if (!services_.session_model().is_open(conversation)) {
        return;
    }
    for (const std::string& id : ids) {
        timeline_.selected_message_ids.erase(id);
    }
}

// Shared by local deletions and those from another device. Composer targets are cleared even when
// the conversation is not open, since its stash may hold them; selection and unseen list belong to
// the open conversation only.
void MessageChangesFeature::forget_removed_messages(const ConversationKey& conversation,
                                                    std::span<const std::string> ids) {
    cancel_edit_targets_by_ids(conversation, ids);
    clear_reply_targets_by_ids(conversation, ids);
    unselect(conversation, ids);
    if (services_.session_model().is_open(conversation)) {
        drop_entries_with_listed_ids(timeline_.unseen_new_messages, ids);
    }
}

void MessageChangesFeature::apply_history_cleared(const ConversationKey& conversation,
                                                  std::uint64_t bound) {
    const session::SessionModel& session = services_.session_model();
    const auto cursor = session.clear_cursors.find(conversation);
    // A cursor at 40 makes a clear through 40 or 35 a repeat and ends here; a clear through 41
    // goes on. Without a cursor, every bound is applied.
    if (cursor != session.clear_cursors.end() && cursor->second >= bound) {
        return;
    }
    clear_cleared_reply_targets(conversation, bound);
    if (session.is_open(conversation)) {
        const session::MessageListView messages = session.conversation_messages(conversation);
        // The selection knows ids and the clear knows a sequence, so the conversation's messages
        // are walked to translate one into the other.
        for (std::uint64_t i = 0; i < messages.len(); ++i) {
            const ChatMessage& m = messages.index(i);
            if (sequence_within(m, conversation, bound)) {
                timeline_.selected_message_ids.erase(m.id);
            }
        }
        drop_entries_up_to_seq(timeline_.unseen_new_messages, bound);
    }
    std::optional<ForwardDialogSlot>& forward = workspace_.overlays.forward_dialog;
    // Null both when no dialog is open and when its source is something other than a single
    // message; in either case the dialog is left alone.
    if (const ChatMessage* forwarded =
            forward ? std::get_if<ChatMessage>(&forward->source) : nullptr;
        forwarded && sequence_within(*forwarded, conversation, bound)) {
        forward.reset();
    }
    timeline_.message_confirmations.close_where([&](const ConfirmedMessages& about) {
        return sequence_within(about, conversation, bound);
    });
    cancel_cleared_edit_targets(conversation, bound);
}

void MessageChangesFeature::on(const E::HistoryPageLoaded& event) {
    clear_recalled_reply_targets(event.conversation, event.messages);
    cancel_recalled_edit_targets(event.conversation, event.messages);
}

void MessageChangesFeature::on(const E::HistoryPageReloaded& event) {
    clear_recalled_reply_targets(event.conversation, event.messages);
    cancel_recalled_edit_targets(event.conversation, event.messages);
}

void MessageChangesFeature::on(const E::CachedHistoryLoaded& event) {
    clear_recalled_reply_targets(event.conversation, event.messages);
    cancel_recalled_edit_targets(event.conversation, event.messages);
}

void MessageChangesFeature::on(const E::MessageExtrasSynced& event) {
    // Recalls arrive here as ids, not as whole messages, so the helpers that take id lists do the
    // work. A batch without recalls changes nothing.
    const std::vector<std::string> recalled = collect_unset_texts(event.changes);
    if (recalled.empty()) {
        return;
    }
    unselect(event.conversation, recalled);
    cancel_edit_targets_by_ids(event.conversation, recalled);
    clear_reply_targets_by_ids(event.conversation, recalled);
    previews_.close_previews_for_removed_messages(event.conversation, recalled);
}

void MessageChangesFeature::on(const E::MessageUpdated& event) {
    const ChatMessage& message = event.message;
    // Ends the save for this message whether or not its edit is still open. The conversation's set
    // is removed with its last id, so edits_saving holds no set emptied here.
    if (const auto saving = composer_.edits_saving.find(message.conversation);
        saving != composer_.edits_saving.end()) {
        saving->second.erase(message.id);
        if (saving->second.empty()) {
            composer_.edits_saving.erase(saving);
        }
    }
    // Only the quote, selection and previews depend on a recall. The edit is left out of this
    // block because the call after it ends the edit for any update, recalls included.
    if (message.is_recalled()) {
        const std::vector<std::string> ids = {message.id};
        unselect(message.conversation, ids);
        clear_recalled_reply_target(message);
        previews_.close_previews_for_removed_messages(message.conversation, ids);
    }
    cancel_updated_edit_target(message);
}

void MessageChangesFeature::on(const E::MessageEdited& event) {
    const auto saving = composer_.edits_saving.find(event.conversation);
    // The erase doubles as the test for a save in flight. If MessageUpdated came first, it has
    // already removed the id, so a later MessageEdited for the same message returns here and sets
    // no notice.
    if (saving == composer_.edits_saving.end() || saving->second.erase(event.message_id) == 0) {
        return;
    }
    if (saving->second.empty()) {
        composer_.edits_saving.erase(saving);
    }
    const std::optional<ChatMessage>& open = composer_.edit_target;
    // The open composer takes precedence; the stash is looked at only when the edit is not open
    // there. If the edit was cancelled in the meantime, neither matches and the text is dropped.
    if (open && open->conversation == event.conversation && open->id == event.message_id) {
        composer_.composer_notice = event.text;
        return;
    }
    const auto entry = composer_.composer_stash.find(event.conversation);
    if (entry != composer_.composer_stash.end() && entry->second.edit &&
        entry->second.edit->target.id == event.message_id) {
        entry->second.edit->notice = event.text;
    }
}

void MessageChangesFeature::on(const E::MessagesDeletedLocally& event) {
    forget_removed_messages(event.conversation, event.message_ids);
}

void MessageChangesFeature::on(const E::MessagesDeleted& event) {
    // The local store follows the other device; a full queue leaves it as it was.
    services_.submit(std::make_unique<core::WorkerRequest::DeleteMessagesLocally>(
        event.conversation, event.message_ids));
    // Runs whatever became of the request, so the window lets go of the messages even if the local
    // store was not updated.
    forget_removed_messages(event.conversation, event.message_ids);
}

void MessageChangesFeature::on(const E::HistoryCleared& event) {
    apply_history_cleared(event.conversation, event.cleared_through);
}

}  // namespace mirvok::window

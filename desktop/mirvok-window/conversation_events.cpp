#include "mirvok-window/conversation_events.hpp"

#include <QPlainTextEdit>

#include <algorithm>
#include <memory>
#include <vector>

#include "mirvok-core/payload/message_id.hpp"
#include "mirvok-session/message_list_view.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/frame_steps.hpp"
#include "mirvok-window/window_features.hpp"
#include "mirvok/input_checks.hpp"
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

namespace {

const std::vector<ChatMessage>& no_messages() {
    static const std::vector<ChatMessage> empty;
    return empty;
}

const std::vector<ChatMessage>& stored(const session::SessionModel& session,
                                       const ConversationKey& conversation) {
    const auto found = session.stored_messages.find(conversation);
    return found == session.stored_messages.end() ? no_messages() : found->second;
}

const core::ConversationSummary* row_of(const std::vector<core::ConversationSummary>& rows,
                                        const ConversationKey& conversation) {
    const auto row = std::ranges::find(rows, conversation, &core::ConversationSummary::key);
    return row == rows.end() ? nullptr : &*row;
}

std::uint64_t unread_of(const std::vector<core::ConversationSummary>& rows,
                        const ConversationKey& conversation) {
    const core::ConversationSummary* row = row_of(rows, conversation);
    return row == nullptr ? 0 : row->unread;
}

// The page events: the conversation and the messages of 105, 106 and 119.
struct Page {
    const ConversationKey& conversation;
    const std::vector<ChatMessage>& messages;
};

std::optional<Page> page_of(const WorkerEvent& event) {
    if (const auto* e = core::as<WorkerEvent::HistoryPageLoaded>(event)) {
        return Page{e->conversation, e->messages};
    }
    if (const auto* e = core::as<WorkerEvent::HistoryPageReloaded>(event)) {
        return Page{e->conversation, e->messages};
    }
    if (const auto* e = core::as<WorkerEvent::CachedHistoryLoaded>(event)) {
        return Page{e->conversation, e->messages};
    }
    return std::nullopt;
}

}  // namespace

bool ChatWindow::conversation_new_messages(const WorkerEvent& event) const {
    const auto& rows = session.conversation_rows;
    const K kind = event.kind();
    if (kind == K::ConversationListSnapshot) {
        if (!session.open_conversation) {
            return false;
        }
        const ConversationKey& open = *session.open_conversation;
        const auto& snapshot = core::as<WorkerEvent::ConversationListSnapshot>(event)->rows;
        return unread_of(rows, open) == 0 && unread_of(snapshot, open) > 0;
    }
    if (kind == K::HistoryPageLoaded || kind == K::CachedHistoryLoaded) {
        return session.is_open(page_of(event)->conversation);
    }
    if (kind == K::HistoryPageReloaded) {
        const Page page = *page_of(event);
        return session.is_open(page.conversation) &&
               has_newer_confirmed_message(stored(session, page.conversation), page.messages);
    }
    if (kind == K::UnreadSnapshotApplied) {
        const auto& e = *core::as<WorkerEvent::UnreadSnapshotApplied>(event);
        if (!session.is_open(e.conversation) || e.snapshot.unread == 0) {
            return false;
        }
        const std::uint64_t cursor = session.read_cursor(e.conversation);
        return std::ranges::any_of(stored(session, e.conversation), [&](const ChatMessage& m) {
            return m.sender != session.own_user_id && is_confirmed_message(m) &&
                   m.seq > e.snapshot.read_to && m.seq > cursor;
        });
    }
    if (kind == K::MessageSent) {
        const auto& e = *core::as<WorkerEvent::MessageSent>(event);
        if (!e.accepted || e.message_seq == 0 || !session.open_conversation ||
            unread_of(rows, *session.open_conversation) == 0) {
            return false;
        }
        const session::MessageListView view =
            session.conversation_messages(*session.open_conversation);
        return std::ranges::any_of(
            view, [&](const ChatMessage& m) { return m.outbox_id == e.outbox_id; });
    }
    return false;
}

namespace {

// A failed page load: unless a page is on its way, the conversation must be loaded again when it
// has nothing to show.
void mark_failed(ChatWindow& chat, const ConversationKey& conversation) {
    HistoryRequests& history = chat.history;
    if (!history.in_flight.contains(conversation) &&
        !(history.loaded.contains(conversation) && !stored(chat.session, conversation).empty())) {
        history.reload_needed.insert(conversation);
    }
}

// What every page event leaves in the bookkeeping; `reloaded` for 106, which keeps the request
// in flight and ends a reload of the server history.
void apply_page(ChatWindow& chat, const ConversationKey& key, bool reloaded) {
    if (!reloaded) {
        chat.history.in_flight.erase(key);
    }
    chat.history.reload_needed.erase(key);
    chat.history.loaded.insert(key);
    if (reloaded) {
        const auto sync = chat.server_history_sync.find(key);
        if (sync != chat.server_history_sync.end() && sync->second == history_sync::kReloading) {
            sync->second = history_sync::kIdle;
        } else if (sync != chat.server_history_sync.end()) {
            chat.server_history_sync.erase(sync);
        }
    }
}

// 108 and 109: the key's history is synchronised again when it is open (or its state changed),
// and its extras when it is open or has messages.
void refresh_history(ChatWindow& chat, const ConversationKey& key, bool state_changed) {
    const bool open = chat.session.is_open(key);
    if (open || state_changed) {
        chat.request_history_sync(key);
    }
    if (open || !stored(chat.session, key).empty()) {
        chat.submit(std::make_unique<WorkerRequest::SyncMessageExtras>(key));
    }
}

// A removed conversation or a left group: its bookkeeping goes, and the composer and timeline
// are reset when it was open.
void forget_conversation(ChatWindow& chat, const ConversationKey& key, bool left) {
    ComposerFeature& composer = chat.features().composer;
    composer.composer_stash.erase(key);
    composer.drafts.erase(key);
    chat.history.forget(key);
    chat.server_history_sync.erase(key);
    chat.read_reports.erase(key);
    if (!left) {
        chat.post_command(std::make_unique<WorkerRequest::SyncConversationsFull>());
    }
    if (chat.session.is_open(key)) {
        chat.features().workspace.close_group_sidebar();
        chat.unseen_new_messages.clear();
        chat.cancel_message_edit();
        composer.reply_quote.reset();
        composer.mentions.clear();
        composer.mention_everyone = false;
        composer.draft_dirty = false;
        chat.cancel_draft_save();
        chat.set_composer_text({});
        chat.reset_timeline();
        chat.follow_newest = true;
        chat.read_receipts_pending = false;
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

void ConversationEventStep::on(const E::HistoryLoadFailed& event) {
    // The page request ended; leaving it in flight would block every later load.
    chat.history.in_flight.erase(event.conversation);
    if (chat.session.is_open(event.conversation) && is_network_error_text(event.text)) {
        chat.server_history_sync.try_emplace(event.conversation, history_sync::kFailed);
    }
    mark_failed(chat, event.conversation);
}

void ConversationEventStep::on(const E::ConversationStatusText& event) {
    if (event.retryable) {
        if (const auto sync = chat.server_history_sync.find(event.conversation);
            sync != chat.server_history_sync.end()) {
            sync->second = history_sync::kFailed;
        }
    } else {
        chat.server_history_sync.erase(event.conversation);
    }
    mark_failed(chat, event.conversation);
}

void ConversationEventStep::on(const E::HistoryPageLoaded& event) {
    apply_page(chat, event.conversation, false);
}

void ConversationEventStep::on(const E::HistoryPageReloaded& event) {
    apply_page(chat, event.conversation, true);
}

void ConversationEventStep::on(const E::CachedHistoryLoaded& event) {
    const ConversationKey& key = event.conversation;
    if (chat.history.in_flight.contains(key) && chat.session.is_open(key)) {
        chat.server_history_sync.try_emplace(key, history_sync::kIdle);
        chat.post_sync_entries();
    }
    apply_page(chat, key, false);
}

void ConversationEventStep::on(const E::ReadCursors& event) {
    if (!chat.session.open_conversation) {
        return;
    }
    const ConversationKey open = *chat.session.open_conversation;
    const auto cursor = event.read_to.find(open);
    if (cursor == event.read_to.end()) {
        return;
    }
    std::uint64_t newest = 0;
    for (const ChatMessage& message : stored(chat.session, open)) {
        newest = std::max(newest, message.seq);
    }
    if (newest < cursor->second) {
        chat.submit(std::make_unique<WorkerRequest::LoadHistory>(open));
    }
}

void ConversationEventStep::on(const E::ConversationRefreshHint& event) {
    refresh_history(chat, event.conversation, false);
}

void ConversationEventStep::on(const E::HistoryStateChanged& event) {
    refresh_history(chat, event.conversation, true);
}

void ConversationEventStep::on(const E::HistoryCleared& event) {
    const auto cursor = chat.session.clear_cursors.find(event.conversation);
    if (cursor != chat.session.clear_cursors.end() && cursor->second >= event.cleared_through) {
        return;
    }
    if (chat.session.is_open(event.conversation)) {
        std::erase_if(chat.unseen_new_messages, [&](const UnseenMessage& unseen) {
            return unseen.seq <= event.cleared_through;
        });
    }
}

void ConversationEventStep::on(const E::PinnedMessagesSyncRequested& event) {
    if (chat.session.is_open(event.conversation)) {
        chat.submit(std::make_unique<WorkerRequest::SyncPinnedMessages>(event.conversation));
    }
}

void ConversationEventStep::on(const E::ReactionsSyncRequested& event) {
    if (chat.session.is_open(event.conversation)) {
        chat.request_reaction_sync(event.conversation);
    }
}

void ConversationEventStep::on(const E::UnreadClearFailed& event) {
    if (chat.session.is_open(event.conversation)) {
        chat.read_receipts_pending = true;
    }
}

void ConversationEventStep::on(const E::ConversationRemoved& event) {
    forget_conversation(chat, event.conversation, false);
}

void ConversationEventStep::on(const E::GroupLeft& event) {
    forget_conversation(chat, event.group, true);
}

void ConversationEventStep::on(const E::ChannelUpdated&) {
    chat.post_command(std::make_unique<WorkerRequest::SyncConversationsFull>());
    const std::optional<ConversationKey>& open = chat.session.open_conversation;
    if (open && open->kind == kPersonConversation) {
        chat.submit(std::make_unique<WorkerRequest::LoadReadReceiptSetting>(*open));
    }
    if (chat.features().workspace.contacts_view_shown()) {
        chat.features().directory.reload_directory();
        chat.submit(std::make_unique<WorkerRequest::LoadBlacklist>());
    }
}

void ConversationEventStep::on(const E::ConversationSyncRequested&) {
    chat.submit(std::make_unique<WorkerRequest::SyncConversationDrafts>());
}

void ConversationEventStep::on(const E::ConversationDraftsSynced& event) {
    apply_drafts(chat, event.drafts, false);
}

void ConversationEventStep::on(const E::PendingDraftsLoaded& event) {
    apply_drafts(chat, event.drafts, true);
}

}  // namespace mirvok::window

#include "mirvok-window/conversation_events.hpp"

#include <QPlainTextEdit>

#include <algorithm>
#include <memory>
#include <vector>

#include "mirvok-core/payload/message_id.hpp"
#include "mirvok-session/message_list_view.hpp"
#include "mirvok-window/chat_window.hpp"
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

void ChatWindow::apply_conversation_event(const WorkerEvent& event) {
    // A failed page load: unless a page is on its way, the conversation must be loaded again
    // when it has nothing to show.
    const auto mark_failed = [this](const ConversationKey& conversation) {
        if (!history.in_flight.contains(conversation) &&
            !(history.loaded.contains(conversation) && !stored(session, conversation).empty())) {
            history.reload_needed.insert(conversation);
        }
    };

    const K kind = event.kind();
    if (kind == K::HistoryLoadFailed) {
        const auto& e = *core::as<WorkerEvent::HistoryLoadFailed>(event);
        // The page request ended; leaving it in flight would block every later load.
        history.in_flight.erase(e.conversation);
        if (session.is_open(e.conversation) && is_network_error_text(e.text)) {
            server_history_sync.try_emplace(e.conversation, history_sync::kFailed);
        }
        mark_failed(e.conversation);
        return;
    }
    if (kind == K::ConversationStatusText) {
        const auto& e = *core::as<WorkerEvent::ConversationStatusText>(event);
        if (e.retryable) {
            if (const auto sync = server_history_sync.find(e.conversation);
                sync != server_history_sync.end()) {
                sync->second = history_sync::kFailed;
            }
        } else {
            server_history_sync.erase(e.conversation);
        }
        mark_failed(e.conversation);
        return;
    }
    if (kind == K::HistoryPageLoaded || kind == K::HistoryPageReloaded ||
        kind == K::CachedHistoryLoaded) {
        const Page page = *page_of(event);
        const ConversationKey& key = page.conversation;
        if (kind == K::CachedHistoryLoaded && history.in_flight.contains(key) &&
            session.is_open(key)) {
            server_history_sync.try_emplace(key, history_sync::kIdle);
            post_sync_entries();
        }
        if (event.kind() != K::HistoryPageReloaded) {
            history.in_flight.erase(key);
        }
        history.reload_needed.erase(key);
        history.loaded.insert(key);
        if (kind == K::HistoryPageReloaded) {
            const auto sync = server_history_sync.find(key);
            if (sync != server_history_sync.end() && sync->second == history_sync::kReloading) {
                sync->second = history_sync::kIdle;
            } else if (sync != server_history_sync.end()) {
                server_history_sync.erase(sync);
            }
        }
        return;
    }
    if (kind == K::ReadCursors) {
        if (!session.open_conversation) {
            return;
        }
        const ConversationKey open = *session.open_conversation;
        const auto& cursors = core::as<WorkerEvent::ReadCursors>(event)->read_to;
        const auto cursor = cursors.find(open);
        if (cursor == cursors.end()) {
            return;
        }
        std::uint64_t newest = 0;
        for (const ChatMessage& message : stored(session, open)) {
            newest = std::max(newest, message.seq);
        }
        if (newest < cursor->second) {
            submit(std::make_unique<WorkerRequest::LoadHistory>(open));
        }
        return;
    }
    if (kind == K::ConversationRefreshHint || kind == K::HistoryStateChanged) {
        const ConversationKey& key =
            kind == K::HistoryStateChanged
                ? core::as<WorkerEvent::HistoryStateChanged>(event)->conversation
                : core::as<WorkerEvent::ConversationRefreshHint>(event)->conversation;
        const bool open = session.is_open(key);
        if (open || kind == K::HistoryStateChanged) {
            request_history_sync(key);
        }
        if (open || !stored(session, key).empty()) {
            submit(std::make_unique<WorkerRequest::SyncMessageExtras>(key));
        }
        return;
    }
    if (kind == K::HistoryCleared) {
        const auto& e = *core::as<WorkerEvent::HistoryCleared>(event);
        const auto cursor = session.clear_cursors.find(e.conversation);
        if (cursor != session.clear_cursors.end() && cursor->second >= e.cleared_through) {
            return;
        }
        if (session.is_open(e.conversation)) {
            std::erase_if(unseen_new_messages, [&](const UnseenMessage& unseen) {
                return unseen.seq <= e.cleared_through;
            });
        }
        return;
    }
    if (kind == K::PinnedMessagesSyncRequested) {
        const auto& key = core::as<WorkerEvent::PinnedMessagesSyncRequested>(event)->conversation;
        if (session.is_open(key)) {
            submit(std::make_unique<WorkerRequest::SyncPinnedMessages>(key));
        }
        return;
    }
    if (kind == K::ReactionsSyncRequested) {
        const auto& key = core::as<WorkerEvent::ReactionsSyncRequested>(event)->conversation;
        if (session.is_open(key)) {
            request_reaction_sync(key);
        }
        return;
    }
    if (kind == K::UnreadClearFailed) {
        if (session.is_open(core::as<WorkerEvent::UnreadClearFailed>(event)->conversation)) {
            read_receipts_pending = true;
        }
        return;
    }
    if (kind == K::ConversationRemoved || kind == K::GroupLeft) {
        const bool left = kind == K::GroupLeft;
        const ConversationKey& key =
            left ? core::as<WorkerEvent::GroupLeft>(event)->group
                 : core::as<WorkerEvent::ConversationRemoved>(event)->conversation;
        composer_stash.erase(key);
        drafts.erase(key);
        history.forget(key);
        server_history_sync.erase(key);
        read_reports.erase(key);
        if (!left) {
            post_command(std::make_unique<WorkerRequest::SyncConversationsFull>());
        }
        if (session.is_open(key)) {
            close_group_sidebar();
            unseen_new_messages.clear();
            cancel_message_edit();
            reply_quote.reset();
            mentions.clear();
            mention_everyone = false;
            draft_dirty = false;
            cancel_draft_save();
            set_composer_text({});
            reset_timeline();
            follow_newest = true;
            read_receipts_pending = false;
        }
        return;
    }
    if (kind == K::ChannelUpdated) {
        post_command(std::make_unique<WorkerRequest::SyncConversationsFull>());
        if (session.open_conversation && session.open_conversation->kind == kPersonConversation) {
            submit(std::make_unique<WorkerRequest::LoadReadReceiptSetting>(
                *session.open_conversation));
        }
        if (contacts_view_shown()) {
            reload_directory();
            submit(std::make_unique<WorkerRequest::LoadBlacklist>());
        }
        return;
    }
    if (kind == K::RemindersCompleted) {
        for (std::uint64_t id : core::as<WorkerEvent::RemindersCompleted>(event)->reminder_ids) {
            reminders_completing.erase(id);
        }
        return;
    }
    if (kind == K::ReadReceiptSetting) {
        const auto& e = *core::as<WorkerEvent::ReadReceiptSetting>(event);
        if (pending_receipt_setting &&
            *pending_receipt_setting == std::pair{e.conversation, e.enabled}) {
            pending_receipt_setting.reset();
            receipt_setting_error.reset();
        }
        return;
    }
    if (kind == K::OperationFailed) {
        const auto& e = *core::as<WorkerEvent::OperationFailed>(event);
        if (e.scope == core::OperationScope::ReceiptSetting) {
            pending_receipt_setting.reset();
            receipt_setting_error = e.message;
        }
        return;
    }
    if (kind == K::ConversationSyncRequested) {
        submit(std::make_unique<WorkerRequest::SyncConversationDrafts>());
        return;
    }
    if (kind == K::ConversationDraftsSynced || kind == K::PendingDraftsLoaded) {
        const bool restored = kind == K::PendingDraftsLoaded;
        const auto& list = restored
                               ? core::as<WorkerEvent::PendingDraftsLoaded>(event)->drafts
                               : core::as<WorkerEvent::ConversationDraftsSynced>(event)->drafts;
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
                       message_input->toPlainText().toStdString() != draft.text) {
                set_composer_text(draft.text);
            }
        }
        return;
    }
    if (kind == K::ConversationDraftsUpdated) {
        const auto& e = *core::as<WorkerEvent::ConversationDraftsUpdated>(event);
        if (const auto found = drafts.find(e.conversation);
            found != drafts.end() && found->second == e.text) {
            drafts.erase(found);
        }
    }
}

}  // namespace mirvok::window

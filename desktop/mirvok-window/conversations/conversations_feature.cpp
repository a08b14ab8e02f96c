#include "mirvok-window/conversations/conversations_feature.hpp"

#include <QLineEdit>
#include <QObject>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "mirvok-session/message_list_view.hpp"
#include "mirvok-window/conversation_events.hpp"

namespace mirvok::window {

using core::WorkerRequest;

namespace {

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

std::optional<Page> page_of(const core::WorkerEvent& event) {
    using E = core::WorkerEvent;
    if (const auto* e = core::as<E::HistoryPageLoaded>(event)) {
        return Page{e->conversation, e->messages};
    }
    if (const auto* e = core::as<E::HistoryPageReloaded>(event)) {
        return Page{e->conversation, e->messages};
    }
    if (const auto* e = core::as<E::CachedHistoryLoaded>(event)) {
        return Page{e->conversation, e->messages};
    }
    return std::nullopt;
}

}  // namespace

ConversationsFeature::ConversationsFeature(WindowServices& services)
    : notification_token(make_notification_token()), services_(services) {}

void ConversationsFeature::attach_inputs(QLineEdit& filter) {
    filter_input_ = &filter;
    QObject::connect(&filter, &QLineEdit::textChanged, &filter,
                     [this] { services_.request_render(); });
}

std::optional<ConversationKey> ConversationsFeature::first_unread_conversation() const {
    const core::ConversationSummary* first = nullptr;
    for (const core::ConversationSummary& row : services_.session_model().conversation_rows) {
        if (row.muted || row.unread == 0) {
            continue;
        }
        if (row.pinned) {
            return row.key;
        }
        if (first == nullptr) {
            first = &row;
        }
    }
    if (first == nullptr) {
        return std::nullopt;
    }
    return first->key;
}

std::uint64_t ConversationsFeature::unread_total() const {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t total = 0;
    for (const core::ConversationSummary& row : services_.session_model().conversation_rows) {
        if (!row.muted) {
            total = row.unread > kMax - total ? kMax : total + row.unread;
        }
    }
    return total;
}

bool ConversationsFeature::conversation_new_messages(const E& event) const {
    const session::SessionModel& session = services_.session_model();
    const auto& rows = session.conversation_rows;
    const K kind = event.kind();
    if (kind == K::ConversationListSnapshot) {
        if (!session.open_conversation) {
            return false;
        }
        const ConversationKey& open = *session.open_conversation;
        const auto& snapshot = core::as<E::ConversationListSnapshot>(event)->rows;
        return unread_of(rows, open) == 0 && unread_of(snapshot, open) > 0;
    }
    if (kind == K::HistoryPageLoaded || kind == K::CachedHistoryLoaded) {
        return session.is_open(page_of(event)->conversation);
    }
    if (kind == K::HistoryPageReloaded) {
        const Page page = *page_of(event);
        return session.is_open(page.conversation) &&
               has_newer_confirmed_message(stored_messages(session, page.conversation),
                                           page.messages);
    }
    if (kind == K::UnreadSnapshotApplied) {
        const auto& e = *core::as<E::UnreadSnapshotApplied>(event);
        if (!session.is_open(e.conversation) || e.snapshot.unread == 0) {
            return false;
        }
        const std::uint64_t cursor = session.read_cursor(e.conversation);
        return std::ranges::any_of(
            stored_messages(session, e.conversation), [&](const ChatMessage& m) {
                return m.sender != session.own_user_id && message_confirmed_seq(m) &&
                       m.seq > e.snapshot.read_to && m.seq > cursor;
            });
    }
    if (kind == K::MessageSent) {
        const auto& e = *core::as<E::MessageSent>(event);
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

void ConversationsFeature::on(const E::ChannelUpdated&) {
    services_.post_command(std::make_unique<WorkerRequest::SyncConversationsFull>());
    const std::optional<ConversationKey>& open = services_.session_model().open_conversation;
    if (open && open->kind == kPersonConversation) {
        services_.submit(std::make_unique<WorkerRequest::LoadReadReceiptSetting>(*open));
    }
}

void ConversationsFeature::on(const E::ConversationSyncRequested&) {
    services_.submit(std::make_unique<WorkerRequest::SyncConversationDrafts>());
}

}  // namespace mirvok::window

#include "mirvok-window/conversation_selection.hpp"

#include <QLineEdit>

#include <algorithm>
#include <limits>
#include <memory>
#include <ranges>
#include <utility>

#include "mirvok-core/payload/message_id.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/window_features.hpp"

namespace mirvok::window {

using core::WorkerRequest;

namespace {

// Counted by a read report: a message the service numbered, with a sequence that fits the report.
bool counts_as_read(const ChatMessage& message) {
    return core::payload::positive_message_id(message.id) && message.seq >= 1 &&
           message.seq <= std::numeric_limits<std::uint32_t>::max();
}

}  // namespace

void ChatWindow::select_conversation(const ConversationKey& conversation, bool keep_search,
                                     bool from_list) {
    if (session.send_pending || session.disbanded_groups.contains(conversation)) {
        return;
    }
    const bool other = !session.is_open(conversation);
    features_->history.load_history(conversation, other);
    TimelineFeature& timeline = features_->timeline;
    if (other) {
        bookkeeping_.clear_closed_conversation_notice();
        WorkspaceFeature& workspace = features_->workspace;
        workspace.close_group_sidebar();
        ComposerFeature& composer = features_->composer;
        composer.stash_composer_state();
        workspace.invite_search_input()->clear();
        if (!keep_search) {
            workspace.message_search_input()->clear();
        }
        features_->directory.friend_remark_input()->clear();
        composer.restore_composer_state(conversation);

        timeline.reset_timeline();
        timeline.follow_newest = true;
        timeline.unseen_new_messages.clear();
        timeline.scroll_timeline_to_end();
        timeline.read_receipts_pending = false;
    }
    bookkeeping_.set_open_conversation(conversation);

    if (from_list) {
        if (features_->history.conversation_has_unread(conversation)) {
            features_->workspace.clear_located_message();
            timeline.jump_to_newest();
        }
        if (!keep_search && timeline.follow_newest) {
            send_read_receipts();
        } else {
            timeline.read_receipts_pending = true;
        }
    } else if (!keep_search && timeline.follow_newest && in_foreground()) {
        send_read_receipts();
    } else {
        timeline.read_receipts_pending = true;
    }

    submit(std::make_unique<WorkerRequest::SyncPinnedMessages>(conversation));
    timeline.request_reaction_sync(conversation);
    if (conversation.kind == kGroupConversation) {
        features_->history.load_group_members(conversation);
        submit(std::make_unique<WorkerRequest::LoadGroupProfile>(conversation));
    } else if (conversation.kind == kPersonConversation) {
        submit(std::make_unique<WorkerRequest::LoadReadReceiptSetting>(conversation));
    }
    submit(std::make_unique<WorkerRequest::SyncMessageExtras>(conversation));
    request_render();
}

void ChatWindow::activate_conversation(const ConversationKey& conversation,
                                       std::optional<std::uint64_t> anchor_seq) {
    if (session.send_pending) {
        features_->conversations.pending_open = OpenConversation{conversation, anchor_seq};
        return;
    }
    if (session.is_open(conversation)) {
        features_->workspace.clear_located_message();
        features_->timeline.follow_newest = true;
        features_->timeline.jump_to_newest();
    }
    select_conversation(conversation, false, false);
}

void ChatWindow::open_first_unread_conversation() {
    if (session.send_pending) {
        features_->conversations.pending_open = OpenFirstUnread{};
        return;
    }
    if (const std::optional<ConversationKey> first =
            features_->conversations.first_unread_conversation()) {
        activate_conversation(*first, std::nullopt);
    }
}

void ChatWindow::set_follow_bottom(bool at_bottom) {
    TimelineFeature& timeline = features_->timeline;
    timeline.follow_newest = at_bottom;
    if (!at_bottom) {
        return;
    }
    timeline.unseen_new_messages.clear();
    if (timeline.read_receipts_pending && in_foreground()) {
        send_read_receipts();
    }
}

void ChatWindow::after_timeline_scroll(bool near_top) {
    set_follow_bottom(features_->timeline.timeline_at_bottom());
    if (near_top) {
        load_older_history_if_near_top();
    }
    request_render();
}

void ChatWindow::send_read_receipts() {
    if (!session.open_conversation) {
        return;
    }
    const ConversationKey open = *session.open_conversation;
    TimelineFeature& timeline = features_->timeline;
    std::uint64_t highest = 0;
    std::vector<std::string> ids;
    if (const auto stored = session.stored_messages.find(open);
        stored != session.stored_messages.end()) {
        for (const ChatMessage& message : std::views::reverse(stored->second)) {
            if (!counts_as_read(message)) {
                continue;
            }
            highest = std::max(highest, message.seq);
            if (message.sender != session.own_user_id && ids.size() < kReadReportMaxIds) {
                ids.push_back(message.id);
            }
        }
    }
    if (highest == 0) {
        timeline.read_receipts_pending = features_->history.conversation_has_unread(open);
        return;
    }
    bookkeeping_.mark_read(open, highest);
    const auto seq = static_cast<std::uint32_t>(highest);
    if (const auto queued = timeline.read_reports.find(open);
        queued == timeline.read_reports.end()) {
        timeline.read_reports.emplace(open, ReadReport{std::move(ids), seq});
    } else if (queued->second.read_seq < seq) {
        queued->second = ReadReport{std::move(ids), seq};
    }
    timeline.flush_read_reports();
    timeline.read_receipts_pending = timeline.read_reports.contains(open);
}

}  // namespace mirvok::window

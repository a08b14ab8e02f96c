#include "mirvok-window/conversation_selection.hpp"

#include <QLineEdit>

#include <memory>

#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/window_features.hpp"

namespace mirvok::window {

using core::WorkerRequest;

void ChatWindow::select_conversation(const ConversationKey& conversation, bool keep_search,
                                     bool from_list) {
    if (session.send_pending || session.disbanded_groups.contains(conversation)) {
        return;
    }
    const bool other = !session.is_open(conversation);
    features_->details.close_message_detail();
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

        features_->preview_opening.close_file_preview_and_viewer();
        close_user_windows();
        features_->forward.leave_conversation();
        features_->media_playback.close_media_playback();
        features_->attachments.close_screenshot_window();
        features_->located.close_located_context();
        features_->located.clear_located_anchor();
        timeline.reset_timeline();
        timeline.follow_newest = true;
        timeline.unseen_new_messages.clear();
        // The message selection belongs to the conversation it was made in.
        timeline.selected_message_ids.clear();
        timeline.scroll_timeline_to_end();
        timeline.read_receipts_pending = false;
        features_->avatar_fetching.seen_since_switch.clear();
        features_->group_invites.leave_conversation();
    }
    bookkeeping_.set_open_conversation(conversation);
    features_->chat_background.load_chat_background(conversation);
    features_->located.reset_pinned_banner();
    features_->avatar_fetching.request_avatar_first(conversation);

    if (from_list) {
        if (features_->history.conversation_has_unread(conversation)) {
            features_->workspace.clear_located_message();
            timeline.jump_to_newest();
        }
        if (!keep_search && timeline.follow_newest) {
            timeline.send_read_receipts();
        } else {
            timeline.read_receipts_pending = true;
        }
    } else if (!keep_search && timeline.follow_newest && in_foreground()) {
        timeline.send_read_receipts();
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
    features_->media.request_visible_media();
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

}  // namespace mirvok::window

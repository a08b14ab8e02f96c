#include "mirvok-window/conversation_selection.hpp"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <limits>
#include <memory>
#include <ranges>
#include <utility>

#include "mirvok-core/payload/message_id.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/window_features.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

using core::WorkerRequest;

namespace {

std::string input_text(const QPlainTextEdit& input) {
    return input.toPlainText().toStdString();
}

// Counted by a read report: a message the service numbered, with a sequence that fits the report.
bool counts_as_read(const ChatMessage& message) {
    return core::payload::positive_message_id(message.id) && message.seq >= 1 &&
           message.seq <= std::numeric_limits<std::uint32_t>::max();
}

}  // namespace

void ChatWindow::set_composer_text(const std::string& text) {
    const bool before = std::exchange(setting_composer_text_, true);
    message_input->setPlainText(QString::fromStdString(text));
    setting_composer_text_ = before;
}

void ChatWindow::select_conversation(const ConversationKey& conversation, bool keep_search,
                                     bool from_list) {
    if (session.send_pending || session.disbanded_groups.contains(conversation)) {
        return;
    }
    const bool other = !session.is_open(conversation);
    load_history(conversation, other);
    if (other) {
        bookkeeping_.clear_closed_conversation_notice();
        WorkspaceFeature& workspace = features_->workspace;
        workspace.close_group_sidebar();
        stash_composer_state();
        workspace.invite_search_input()->clear();
        if (!keep_search) {
            workspace.message_search_input()->clear();
        }
        features_->directory.friend_remark_input()->clear();

        ComposerFeature& composer = features_->composer;
        ComposerStash restored;
        if (auto entry = composer.composer_stash.extract(conversation)) {
            restored = std::move(entry.mapped());
        }
        composer.reply_quote = std::move(restored.reply_quote);
        composer.mentions = std::move(restored.mentions);
        composer.mention_everyone = restored.mention_everyone;
        if (restored.edit) {
            composer.edit_target = std::move(restored.edit->target);
            composer.composer_notice = std::move(restored.edit->notice);
            composer.saved_composer_text = std::move(restored.text);
            set_composer_text(restored.edit->edited_text);
        } else {
            set_composer_text(restored.text);
        }

        reset_timeline();
        follow_newest = true;
        unseen_new_messages.clear();
        scroll_timeline_to_end();
        read_receipts_pending = false;
    }
    bookkeeping_.set_open_conversation(conversation);

    if (from_list) {
        if (conversation_has_unread(conversation)) {
            features_->workspace.clear_located_message();
            jump_to_newest();
        }
        if (!keep_search && follow_newest) {
            send_read_receipts();
        } else {
            read_receipts_pending = true;
        }
    } else if (!keep_search && follow_newest && in_foreground()) {
        send_read_receipts();
    } else {
        read_receipts_pending = true;
    }

    submit(std::make_unique<WorkerRequest::SyncPinnedMessages>(conversation));
    request_reaction_sync(conversation);
    if (conversation.kind == kGroupConversation) {
        load_group_members(conversation);
        submit(std::make_unique<WorkerRequest::LoadGroupProfile>(conversation));
    } else if (conversation.kind == kPersonConversation) {
        submit(std::make_unique<WorkerRequest::LoadReadReceiptSetting>(conversation));
    }
    submit(std::make_unique<WorkerRequest::SyncMessageExtras>(conversation));
    request_render();
}

void ChatWindow::stash_composer_state() {
    ComposerFeature& composer = features_->composer;
    std::optional<ComposerEdit> edit;
    if (std::optional<ChatMessage> target = std::exchange(composer.edit_target, std::nullopt)) {
        edit = ComposerEdit{std::move(*target), input_text(*message_input),
                            std::exchange(composer.composer_notice, std::nullopt)};
    }
    cancel_message_edit();
    cancel_draft_save();
    save_composer_draft();
    composer.draft_dirty = false;
    if (!session.open_conversation) {
        return;
    }
    ComposerStash entry;
    entry.text = input_text(*message_input);
    entry.reply_quote = std::exchange(composer.reply_quote, std::nullopt);
    entry.mentions = std::exchange(composer.mentions, {});
    entry.mention_everyone = std::exchange(composer.mention_everyone, false);
    entry.edit = std::move(edit);
    if (!utf8::is_blank(entry.text) || entry.holds_more_than_draft()) {
        composer.composer_stash.insert_or_assign(*session.open_conversation, std::move(entry));
    } else {
        composer.composer_stash.erase(*session.open_conversation);
    }
}

void ChatWindow::cancel_message_edit() {
    ComposerFeature& composer = features_->composer;
    composer.edit_target.reset();
    composer.composer_notice.reset();
    if (std::optional<std::string> saved =
            std::exchange(composer.saved_composer_text, std::nullopt)) {
        set_composer_text(*saved);
    }
}

void ChatWindow::save_composer_draft() {
    ComposerFeature& composer = features_->composer;
    if (composer.edit_target || !composer.draft_dirty || !session.open_conversation) {
        return;
    }
    std::string text = input_text(*message_input);
    if (utf8::is_blank(text)) {
        text.clear();
    }
    composer.draft_dirty = !store_conversation_draft(*session.open_conversation, std::move(text));
}

bool ChatWindow::store_conversation_draft(const ConversationKey& conversation, std::string text) {
    const bool accepted =
        submit(std::make_unique<WorkerRequest::SaveConversationDraft>(conversation, text));
    features_->composer.drafts.insert_or_assign(conversation, std::move(text));
    return accepted;
}

void ChatWindow::activate_conversation(const ConversationKey& conversation,
                                       std::optional<std::uint64_t> anchor_seq) {
    if (session.send_pending) {
        pending_open = OpenConversation{conversation, anchor_seq};
        return;
    }
    if (session.is_open(conversation)) {
        features_->workspace.clear_located_message();
        follow_newest = true;
        jump_to_newest();
    }
    select_conversation(conversation, false, false);
}

void ChatWindow::open_first_unread_conversation() {
    if (session.send_pending) {
        pending_open = OpenFirstUnread{};
        return;
    }
    const core::ConversationSummary* first = nullptr;
    for (const core::ConversationSummary& row : session.conversation_rows) {
        if (row.muted || row.unread == 0) {
            continue;
        }
        if (row.pinned) {
            first = &row;
            break;
        }
        if (first == nullptr) {
            first = &row;
        }
    }
    if (first != nullptr) {
        const ConversationKey key = first->key;
        activate_conversation(key, std::nullopt);
    }
}

std::uint64_t ChatWindow::unread_total() const {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t total = 0;
    for (const core::ConversationSummary& row : session.conversation_rows) {
        if (!row.muted) {
            total = row.unread > kMax - total ? kMax : total + row.unread;
        }
    }
    return total;
}

void ChatWindow::jump_to_newest() {
    follow_newest = true;
    unseen_new_messages.clear();
    scroll_timeline_to_end();
}

void ChatWindow::set_follow_bottom(bool at_bottom) {
    follow_newest = at_bottom;
    if (!at_bottom) {
        return;
    }
    unseen_new_messages.clear();
    if (read_receipts_pending && in_foreground()) {
        send_read_receipts();
    }
}

void ChatWindow::send_read_receipts() {
    if (!session.open_conversation) {
        return;
    }
    const ConversationKey open = *session.open_conversation;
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
        read_receipts_pending = conversation_has_unread(open);
        return;
    }
    bookkeeping_.mark_read(open, highest);
    const auto seq = static_cast<std::uint32_t>(highest);
    if (const auto queued = read_reports.find(open); queued == read_reports.end()) {
        read_reports.emplace(open, ReadReport{std::move(ids), seq});
    } else if (queued->second.read_seq < seq) {
        queued->second = ReadReport{std::move(ids), seq};
    }
    flush_read_reports();
    read_receipts_pending = read_reports.contains(open);
}

void ChatWindow::flush_read_reports() {
    std::erase_if(read_reports, [this](const auto& entry) {
        const auto& [conversation, report] = entry;
        return submit(std::make_unique<WorkerRequest::MarkConversationRead>(
            conversation, report.message_ids, report.read_seq));
    });
}

}  // namespace mirvok::window

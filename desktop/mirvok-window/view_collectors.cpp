#include "mirvok-window/view_collectors.hpp"

#include <algorithm>

namespace mirvok::window {

std::vector<ConversationKey> collect_sender_keys(std::span<const ChatMessage> messages,
                                                 std::size_t skip, std::size_t examine,
                                                 std::string_view own_id) {
    std::vector<ConversationKey> keys;
    if (skip >= messages.size()) {
        return keys;
    }
    for (const ChatMessage& m :
         messages.subspan(skip).first(std::min(examine, messages.size() - skip))) {
        if (!m.sender.empty() && m.sender != own_id && !is_notice_content_type(m.content_type)) {
            keys.push_back(ConversationKey{m.sender, kPersonConversation});
        }
    }
    return keys;
}

std::vector<ConversationKey> collect_missing_avatar_keys(
    std::span<const ConversationKey> keys,
    const std::function<bool(const ConversationKey&)>& wanted) {
    std::vector<ConversationKey> kept;
    for (const ConversationKey& key : keys) {
        if (kept.size() == kAvatarBatchLimit) {
            break;
        }
        if (wanted(key)) {
            kept.push_back(key);
        }
    }
    return kept;
}

bool member_matches_filter(const core::DirectoryEntry& member, const QString& lowered_query) {
    return lowered_query.isEmpty() ||
           QString::fromStdString(member.name).toLower().contains(lowered_query) ||
           QString::fromStdString(member.key.channel_id).toLower().contains(lowered_query);
}

std::vector<const core::DirectoryEntry*> collect_text_matches(
    std::span<const core::DirectoryEntry> members, const QString& lowered_query,
    bool show_blacklisted, std::size_t skip, std::size_t take) {
    std::vector<const core::DirectoryEntry*> page;
    std::size_t seen = 0;
    const auto walk = [&](bool blacklisted) {
        for (const core::DirectoryEntry& member : members) {
            if (page.size() == take) {
                return;
            }
            if (member.suspended == blacklisted && member_matches_filter(member, lowered_query) &&
                seen++ >= skip) {
                page.push_back(&member);
            }
        }
    };
    walk(false);
    if (show_blacklisted) {
        walk(true);
    }
    return page;
}

std::vector<std::string> collect_group_conversation_ids(
    std::span<const core::ConversationSummary> rows) {
    std::vector<std::string> ids;
    for (const core::ConversationSummary& row : rows) {
        if (row.key.kind == kGroupConversation) {
            ids.push_back(row.key.channel_id);
        }
    }
    return ids;
}

std::vector<std::string> collect_unset_texts(std::span<const core::MessageExtraChange> changes) {
    std::vector<std::string> ids;
    for (const core::MessageExtraChange& change : changes) {
        if (!change.new_text) {
            ids.push_back(change.message_id);
        }
    }
    return ids;
}

std::vector<ConversationKey> collect_row_views(std::span<const core::ConversationSummary> rows) {
    std::vector<ConversationKey> keys;
    keys.reserve(rows.size());
    for (const core::ConversationSummary& row : rows) {
        keys.push_back(row.key);
    }
    return keys;
}

std::vector<const core::ServerReminder*> collect_mention_reminders(
    std::span<const core::ServerReminder> reminders, const ConversationKey& conversation) {
    std::vector<const core::ServerReminder*> kept;
    for (const core::ServerReminder& reminder : reminders) {
        if (reminder.type_one && reminder.conversation == conversation) {
            kept.push_back(&reminder);
        }
    }
    return kept;
}

std::vector<std::int64_t> collect_mention_reminder_ids(
    std::span<const core::ServerReminder> reminders, const ConversationKey& conversation,
    std::uint64_t message_seq) {
    std::vector<std::int64_t> ids;
    for (const core::ServerReminder* reminder :
         collect_mention_reminders(reminders, conversation)) {
        if (reminder->message_seq == message_seq) {
            ids.push_back(reminder->id);
        }
    }
    return ids;
}

std::vector<std::pair<std::string, std::string>> collect_mention_candidates(
    const std::vector<core::DirectoryEntry>* members, std::string_view own_id) {
    std::vector<std::pair<std::string, std::string>> candidates;
    if (members == nullptr) {
        return candidates;
    }
    for (const core::DirectoryEntry& member : *members) {
        if (member.key.channel_id != own_id && !member.suspended) {
            candidates.emplace_back(member.key.channel_id, member.name);
        }
    }
    return candidates;
}

std::vector<std::string> collect_mention_texts(
    std::span<const std::pair<std::string, std::string>> mentions) {
    std::vector<std::string> texts;
    texts.reserve(mentions.size());
    for (const auto& [uid, name] : mentions) {
        texts.push_back("@" + name);
    }
    return texts;
}

}  // namespace mirvok::window

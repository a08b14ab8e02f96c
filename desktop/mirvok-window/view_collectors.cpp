#include "mirvok-window/view_collectors.hpp"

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

namespace {

bool member_matches(const core::DirectoryEntry& member, const QString& lowered_query) {
    return lowered_query.isEmpty() ||
           QString::fromStdString(member.name).toLower().contains(lowered_query) ||
           QString::fromStdString(member.key.channel_id).toLower().contains(lowered_query);
}

}  // namespace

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
            if (member.suspended == blacklisted && member_matches(member, lowered_query) &&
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

}  // namespace mirvok::window

#include "mirvok-window/chat/forward_dialog_rows.hpp"

#include <unordered_set>

#include "mirvok-window/qt_text.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

std::string first_line_summary(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (line.size() < text.size() && line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return std::string(utf8::cut(line, kForwardSummaryChars));
}

std::string forward_summary(const ForwardSource& source) {
    if (const auto* message = std::get_if<ChatMessage>(&source)) {
        return first_line_summary(message->text);
    }
    if (const auto* merged = std::get_if<std::vector<core::ForwardSelection>>(&source)) {
        return "合并转发 " + std::to_string(merged->size()) + " 条消息";
    }
    return std::get<SharedContactCard>(source).name;
}

std::vector<ForwardRecipient> collect_forward_recipient_rows(
    std::span<const core::ConversationSummary> conversations,
    std::span<const core::DirectoryEntry> contacts) {
    std::vector<ForwardRecipient> rows;
    rows.reserve(conversations.size() + contacts.size());
    std::unordered_set<ConversationKey> offered;
    offered.reserve(conversations.size() + contacts.size());
    const auto offer = [&](const ConversationKey& key, const std::string& name) {
        if ((key.kind == kPersonConversation || key.kind == kGroupConversation) &&
            offered.insert(key).second) {
            rows.push_back({key, name});
        }
    };
    for (const core::ConversationSummary& row : conversations) {
        offer(row.key, row.title);
    }
    for (const core::DirectoryEntry& entry : contacts) {
        offer(entry.key, entry.name);
    }
    return rows;
}

QString forward_row_id(const ConversationKey& key) {
    return QStringLiteral("forward-to-%1-").arg(key.kind) + qtext(key.channel_id);
}

}  // namespace mirvok::window

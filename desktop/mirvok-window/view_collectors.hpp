// Collectors that turn one of the window's lists into a smaller one for a view: each walks its
// input once, in order, and returns a new list in input order (empty when nothing passes). They
// only read their inputs and run on the UI thread.
#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvok-core/records/conversations.hpp"
#include "mirvok-core/records/directory.hpp"
#include "mirvok-core/records/messages.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::window {

// The most keys one batch avatar load asks for.
inline constexpr std::size_t kAvatarBatchLimit = 24;

// Skips `skip` messages, then examines at most `examine`: the sender of each one that is not
// empty, not `own_id` and not a notice or call record, as a person key (duplicates kept).
std::vector<ConversationKey> collect_sender_keys(std::span<const ChatMessage> messages,
                                                 std::size_t skip, std::size_t examine,
                                                 std::string_view own_id);

// The first `kAvatarBatchLimit` keys that `wanted` accepts.
std::vector<ConversationKey> collect_missing_avatar_keys(
    std::span<const ConversationKey> keys,
    const std::function<bool(const ConversationKey&)>& wanted);

// A member matches an empty query, or one its lowered display name contains, or else its lowered
// uid.
bool member_matches_filter(const core::DirectoryEntry& member, const QString& lowered_query);
// Those that match and are not blacklisted, then (only with `show_blacklisted`) those that
// match and are; `skip` of them skipped, then at most `take`.
std::vector<const core::DirectoryEntry*> collect_text_matches(
    std::span<const core::DirectoryEntry> members, const QString& lowered_query,
    bool show_blacklisted, std::size_t skip, std::size_t take);

// The channel ids of the group rows.
std::vector<std::string> collect_group_conversation_ids(
    std::span<const core::ConversationSummary> rows);
// Every row's key.
std::vector<ConversationKey> collect_row_views(std::span<const core::ConversationSummary> rows);

// The message ids of the changes without a new text: the recalls of a synced batch.
std::vector<std::string> collect_unset_texts(std::span<const core::MessageExtraChange> changes);

// The mention reminders of a conversation, and the ids of those of one of its messages.
std::vector<const core::ServerReminder*> collect_mention_reminders(
    std::span<const core::ServerReminder> reminders, const ConversationKey& conversation);
std::vector<std::int64_t> collect_mention_reminder_ids(
    std::span<const core::ServerReminder> reminders, const ConversationKey& conversation,
    std::uint64_t message_seq);

// The members an @-mention may name: not the viewer, not blacklisted; (uid, display name).
std::vector<std::pair<std::string, std::string>> collect_mention_candidates(
    const std::vector<core::DirectoryEntry>* members, std::string_view own_id);
// "@" and the display name of each chosen mention.
std::vector<std::string> collect_mention_texts(
    std::span<const std::pair<std::string, std::string>> mentions);

}  // namespace mirvok::window

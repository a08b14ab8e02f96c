/*
 * Small steps over collections that the caller owns and that are changed in place, so that
 * repeated calls continue where the last one stopped.
 */
#include "mirvok-core/payload/collection_steps.hpp"

namespace mirvok::core::payload {

// Keys found in either excluded set are dropped, and duplicates collapse in `target`.
void add_conversation_keys_except(std::vector<ConversationKey> keys,
                                  const ConversationKeySet& first_excluded,
                                  const ConversationKeySet& second_excluded,
                                  ConversationKeySet& target) {
    for (ConversationKey& key : keys) {
        if (first_excluded.contains(key) || second_excluded.contains(key)) {
            continue;
        }
        target.insert(std::move(key));
    }
}

// Takes hits from the front: five messages with a limit of 2 give 2, 2, 1 and then none.
std::vector<MessageSearchHit> take_search_hits(std::vector<ChatMessage>& messages,
                                               std::size_t limit,
                                               const ConversationTitleMap& titles) {
    const std::size_t count = std::min(limit, messages.size());
    std::vector<MessageSearchHit> hits;
    hits.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        ChatMessage& m = messages[i];
        const auto title = titles.find(m.conversation);
        // Must come before the next statement, which moves `m.conversation` away.
        std::string title_text = title != titles.end() ? title->second : m.conversation.channel_id;
        hits.push_back(MessageSearchHit{std::move(m.conversation), std::move(m.id),
                                        std::move(title_text), std::move(m.sender),
                                        std::move(m.text), m.seq});
    }
    // Removes the messages whose fields were moved out above.
    messages.erase(messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(count));
    return hits;
}

// Returns only ids not yet in `queued`, in input order: {4, 4, 7} with 7 already queued gives {4}.
std::vector<std::int64_t> push_new_message_ids(const std::vector<std::int64_t>& ids,
                                               std::unordered_set<std::int64_t>& queued) {
    std::vector<std::int64_t> fresh;
    for (const std::int64_t id : ids) {
        if (queued.insert(id).second) {
            fresh.push_back(id);
        }
    }
    return fresh;
}

}  // namespace mirvok::core::payload

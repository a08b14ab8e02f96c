/*
 * Turns an identifier into one encoded path segment or a refusal text; the group form checks the
 * conversation's kind first and gives the same text for both failures.
 */
#include "mirvok-core/http/group_path_segment.hpp"

#include "mirvok/url.hpp"

namespace mirvok::core {

expected<std::string, std::string> id_path_segment(std::string_view id, std::string_view refusal) {
    auto segment = encode_path_segment(id);
    if (!segment) {
        return unexpected(std::string(refusal));
    }
    return std::move(*segment);
}

expected<std::string, std::string> group_path_segment(const ConversationKey& key) {
    if (key.kind != kGroupConversation) {
        return unexpected(std::string(kChooseGroupText));
    }
    return id_path_segment(key.channel_id, kChooseGroupText);
}

}  // namespace mirvok::core

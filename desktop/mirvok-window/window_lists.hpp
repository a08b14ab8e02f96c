// In-place filters that keep the window's small lists in step with their messages: each keeps
// the order of what it keeps, removes only what its rule names and answers whether it removed
// anything. A sequence bound concerns sequences 1 to the bound: entries without a sequence yet
// (0) always stay. UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mirvok-window/chat_timeline/timeline_feature.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::window {

bool drop_messages_up_to_seq(std::vector<ChatMessage>& messages, std::uint64_t bound);
// The messages whose server id is listed.
bool drop_listed_messages(std::vector<ChatMessage>& messages, std::span<const std::string> ids);
bool drop_entries_with_listed_ids(std::vector<UnseenMessage>& unseen,
                                  std::span<const std::string> ids);
bool drop_entries_up_to_seq(std::vector<UnseenMessage>& unseen, std::uint64_t bound);
// The (user id, display name) pairs of `uid`.
bool remove_entries_with_key(std::vector<std::pair<std::string, std::string>>& mentions,
                             const std::string& uid);
// The ids already in `pending`.
bool drop_ids_in_set(std::vector<std::uint64_t>& ids,
                     const std::unordered_set<std::uint64_t>& pending);

// A message's context action codes: 9 (retry sending) goes while a retry runs or, otherwise,
// while the conversation refuses sending (`speak_blocked`); 8 (cancel or remove) goes while the
// message awaits the server's confirmation or a retry runs.
inline constexpr std::uint8_t kRemoveUnsentAction = 8;
inline constexpr std::uint8_t kRetrySendAction = 9;
void filter_message_actions(std::vector<std::uint8_t>& actions, bool awaiting_confirmation,
                            bool retrying, bool speak_blocked);

}  // namespace mirvok::window

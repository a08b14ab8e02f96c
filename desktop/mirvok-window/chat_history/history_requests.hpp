// The window's bookkeeping of history page requests, server history syncs and group member
// requests, so that the bounded worker queue sees at most one page request and one server sync
// per conversation and no refused request is lost.
//
// A page request (`LoadHistory`) is in flight from its acceptance until a page or a failure of
// the conversation arrives; a refused one is remembered in `deferred_history` (the latest wins),
// as is a refused member request in `deferred_members`. `reload_needed` holds conversations
// whose page load failed and that have nothing to show. The server sync states (`history_sync`
// values) are the history feature's `server_history_sync`; the account feature's
// `server_sync_suspended` pauses their posting. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>

#include "mirvok/chat_message.hpp"

namespace mirvok::window {

namespace history_sync {
inline constexpr std::uint8_t kIdle = 0;
inline constexpr std::uint8_t kLoading = 1;
inline constexpr std::uint8_t kReloading = 2;
inline constexpr std::uint8_t kFailed = 3;
}  // namespace history_sync

struct HistoryRequests {
    std::unordered_set<ConversationKey> in_flight;
    std::unordered_set<ConversationKey> reload_needed;
    std::unordered_set<ConversationKey> loaded;
    std::optional<ConversationKey> deferred_history;
    std::optional<ConversationKey> deferred_members;

    // Everything kept for a conversation that is gone.
    void forget(const ConversationKey& conversation);
};

}  // namespace mirvok::window

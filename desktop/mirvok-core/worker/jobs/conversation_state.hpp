// Per-conversation state kept in step between the window, the local databases and the service:
// composer drafts, unread clears, and the pinned and muted settings.
//
// Drafts and unread clears are pending in the account store before their request and confirmed
// there after the service took them, so a failed request or an exit loses nothing; a local
// pending draft wins over the service's draft of the same conversation. The draft delivery and
// the unread replay stop at once when the client is marked unauthorised, leaving what is left
// pending. A setting goes to the service first; then only its own column of the cached row is
// written and the store's snapshot brought in line.
//
// `save_conversation_draft` holds the account slot's lock only while it writes the pending
// draft, never during the request, and does nothing once every draft was saved for the exit.
// The read thread runs the unread jobs, the dispatch loop the rest; each opens its own store.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/http/read_report_queue.hpp"
#include "mirvok-core/http/retryable_error.hpp"
#include "mirvok-core/messages/conversation_extras.hpp"
#include "mirvok-core/records/conversations.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "mirvok-core/threads/queues.hpp"
#include "mirvok-core/vocabulary/jobs.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kUnreadSyncUnavailableText = "无法同步本地未读状态";

// The read position still to be cleared on the service, per conversation.
using PendingUnreadClears = std::map<ConversationKey, std::uint32_t, ConversationKeyOrder>;

enum class ConversationSetting : std::uint8_t { Pinned, Muted };

// The pending drafts of the store without those of recorded disbanded groups, which are
// confirmed (and so dropped) on the way.
expected<std::vector<ConversationDraft>, std::string> collect_pending_drafts(cache::CacheDb& cache,
                                                                             SdkStore& store);
expected<std::vector<ConversationDraft>, std::string> load_pending_drafts(cache::CacheDb& cache);

// Removes, in place and keeping the order, every draft of that conversation.
void drop_conversation_extras(std::vector<ConversationDraft>& drafts, const ConversationKey& key);

expected<ConversationExtraVersion, std::string> sync_conversation_drafts(
    ApiClient& api, cache::CacheDb* cache, std::uint64_t since_version, EventSender& events);

expected<void, std::string> save_conversation_draft(ApiClient& api, cache::CacheDb* cache,
                                                    const ConversationKey& key,
                                                    std::string_view draft,
                                                    AccountScopeSlot& account_slot);

expected<void, RetryableError> clear_unread_on_server(ApiClient& api, RealtimeSender& realtime,
                                                      const ConversationKey& key,
                                                      std::uint32_t read_position,
                                                      EventSender& events);

// Entries the service took, or refused for good, leave the map; the others stay.
void sync_unread_state(PendingUnreadClears& pending_clears,
                       const std::unordered_set<ConversationKey>& handled,
                       const RequestReceiver& request_queue, ApiClient& api,
                       RealtimeSender& realtime, EventSender& events);

expected<void, std::string> set_conversation_setting(ApiClient& api, cache::CacheDb* cache,
                                                     const ConversationKey& key,
                                                     ConversationSetting which, bool value,
                                                     EventSender& events);

void store_conversation_title(cache::CacheDb* cache, EventSender& events,
                              const ConversationKey& key, std::string_view title);

}  // namespace mirvok::core

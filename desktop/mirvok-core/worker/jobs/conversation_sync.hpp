// The conversation sync job: brings the account's conversation list in step with the service, the
// cache and the account store, and the acknowledgement of the server's sync version.
//
// `conversation_sync` runs on the main dispatch thread and blocks it: the service requests, a
// full real-time queue while a disbanded group is retired, and the wait for the real-time loop's
// answer on own sends. Its steps run in a fixed order and the first failure ends it with its text
// unchanged; work done before stays done (disbanded groups recorded, history clears applied,
// events posted). It keeps nothing between runs: the group-status baseline, the disbanded groups,
// the history clears, the rows and the staged acknowledgement live in the two databases. The
// account store it opens is its own handle, closed before it returns. Once the reply is written
// and its own sends confirmed, the real-time loop is told when the sync began
// (`SettleUnansweredSends`), so that it fails the sends the reply would have confirmed.
//
// `acknowledge_conversation_sync` sends the acknowledgement the store staged for (uid, device)
// and clears it; nothing staged counts as success and sends nothing. A failed request leaves it
// staged. `report_sync_acknowledgement` does the same and posts `ConversationSyncState` (26),
// set when the acknowledgement was not delivered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "mirvok-core/threads/queues.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::size_t kSyncAvatarRows = 24;
inline constexpr std::int32_t kSyncMessagesWithStore = 200;
inline constexpr std::int32_t kSyncMessagesWithoutStore = 1;
inline constexpr std::uint8_t kGroupActionDisband = 4;

expected<void, std::string> acknowledge_conversation_sync(SdkStore& store, ApiClient& api,
                                                          std::string_view device_uuid);

expected<void, std::string> report_sync_acknowledgement(SdkStore& store, ApiClient& api,
                                                        std::string_view device_uuid,
                                                        EventSender& events);

// `api` is absent while nobody is signed in, `cache` when the account cache did not open.
expected<std::unique_ptr<WorkerEvent::ConversationListSnapshot>, std::string> conversation_sync(
    ApiClient* api, cache::CacheDb* cache, RealtimeSender& realtime, EventSender& events,
    bool full_resync);

}  // namespace mirvok::core

// The one-time copy of an account's cached history into its store.
//
// Every history clear becomes a store boundary, every local delete a hidden message and every
// cached message with a sequence a confirmed store message; then the marker file beside the store
// ("sdk-history-D.imported-v4", exactly the 11 bytes "imported-v4") says the store may serve
// pages and searches. An exclusive flock on "sdk-history-D.history-import.lock", taken without
// waiting, keeps a second import of the account out, in this process or another; one held
// elsewhere ends the second import with success, doing nothing. The ids are read in one read
// transaction on a connection of the import's own; the messages go in IMMEDIATE batches of 256
// on a second connection. A failed import writes no marker and is repeated whole on the next
// start, which the store takes as harmless.
#pragma once

#include <functional>
#include <string>

#include "mirvok-core/sdk_store.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"
#include "tazu_client.h"

namespace mirvok::core::sdk_migration {

inline constexpr std::string_view kImportMarkerContent = "imported-v4";
inline constexpr std::size_t kImportBatchSize = 256;

// Whether the store file exists and the marker beside it holds exactly the marker text.
expected<bool, std::string> sdk_history_import_marker_exists(const std::string& store_path);

// How the import binds the store library; tests hand in a table with an entry swapped.
using StoreBinder = std::function<expected<SdkStoreApi, std::string>()>;

expected<void, std::string> import_history_into_sdk(const std::string& server,
                                                    const std::string& account,
                                                    const std::string& cache_path);
expected<void, std::string> import_history_into_sdk(const std::string& server,
                                                    const std::string& account,
                                                    const std::string& cache_path,
                                                    const StoreBinder& bind);

expected<void, std::string> import_history_boundary(SdkStore& store,
                                                    const tazu_history_boundary& boundary);
// Reads the conversation's newest page from the store and drops it; only a failure matters.
expected<void, std::string> probe_visible_history(SdkStore& store,
                                                  const ConversationKey& conversation);

}  // namespace mirvok::core::sdk_migration

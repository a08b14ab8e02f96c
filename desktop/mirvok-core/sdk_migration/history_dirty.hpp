// The cache's list of history changes the store has not accepted yet (`sdk_history_dirty`).
//
// Triggers add the entries inside the transaction that changes the cache; the operations here
// send the current cached state of messages to the store and remove their entries in the same
// "BEGIN IMMEDIATE" transaction in which the store accepted them. A refused call rolls back and
// leaves every entry for a later flush. Messages that give no store record (absent, hidden, an
// id that is not a positive number, a sequence of 0 or beyond 32 bits) keep their entries.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/cache/error.hpp"
#include "mirvok-core/sdk_store.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::sdk_migration {

// Every message of the list, all records in one store call.
expected<void, std::string> project_messages(SdkStore& store, cache::CacheDb& cache,
                                             std::span<const ChatMessage> messages);
// Only the conversation and id of each message are used; the row is read afresh.
expected<void, std::string> project_confirmed_message(SdkStore& store, cache::CacheDb& cache,
                                                      const std::optional<ChatMessage>& message);
// Only the messages whose flag is 1; with none no transaction is opened.
expected<void, std::string> project_confirmed_batch(SdkStore& store, cache::CacheDb& cache,
                                                    std::span<const ChatMessage> messages,
                                                    std::span<const std::uint8_t> flags);

// Inside the caller's transaction; the first failure stops the walk.
expected<void, std::string> delete_history_dirty_rows(cache::Connection& db,
                                                      const cache::CacheDb& cache,
                                                      const ConversationKey& conversation,
                                                      std::span<const std::string> ids);

// The clear cursor, 0 without one; a stored value outside 32 bits is an error.
expected<std::uint32_t, cache::Error> cleared_through_seq(cache::Connection& db,
                                                          std::string_view server,
                                                          std::string_view account,
                                                          std::string_view channel,
                                                          std::uint8_t kind);
// The stored cursor (below 1 reads as 0); no cursor is the no-rows error.
expected<std::uint64_t, cache::Error> cleared_through_seq_opt(cache::Connection& db,
                                                              std::string_view server,
                                                              std::string_view account,
                                                              std::string_view channel,
                                                              std::uint8_t kind);

// Where a push writes: the account's store file when the cache has a usable file name and the
// store file exists, none otherwise (the entries then wait for the import or a later push).
expected<std::optional<std::string>, std::string> existing_store_path(cache::CacheDb& cache);

}  // namespace mirvok::core::sdk_migration

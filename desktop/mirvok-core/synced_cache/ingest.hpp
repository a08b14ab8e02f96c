// Storing messages that arrive over the real-time connection, with their unread and preview
// effects, and the streamed messages whose final text is still due.
//
// `ingest_message` runs inside the caller's "BEGIN IMMEDIATE" transaction, so one writer's unread
// and preview decisions never interleave with another's: a new message of someone else counts
// as unread (and creates its conversation row when missing); every stored message may move the
// preview; a message covered by the history clear or deleted locally is left out (stored false).
// The two writers commit, then mirror the stored messages into the store when the LocalCache
// holds one; a refusal there leaves the cache as committed and the pending entries standing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/cache/error.hpp"
#include "mirvok-core/outbox/local_cache.hpp"
#include "mirvok/chat_message.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::cache {

struct IngestResult {
    bool stored = false;  // false only when cleared or deleted locally; true for a duplicate
    bool is_new = false;  // this call wrote the message's row
    bool operator==(const IngestResult&) const = default;
};

struct PendingStreamEnd {
    ConversationKey conversation;
    std::string id;
    std::uint32_t seq = 0;
    bool operator==(const PendingStreamEnd&) const = default;
};

// `replacement`, when given, replaces an already stored row (keeping its stored edit or recall)
// and is updated in place with what was taken over.
expected<IngestResult, Error> ingest_message(CacheDb& cache, const ChatMessage& message,
                                             ChatMessage* replacement);
// One message that replaces its stored copy; its pending stream end goes whatever the result.
expected<bool, Error> store_incoming_message(outbox::LocalCache& local, const ChatMessage& message);
// All or nothing; one result per message, in list order.
expected<std::vector<IngestResult>, Error> ingest_message_batch(
    outbox::LocalCache& local, std::span<const ChatMessage> messages);

expected<bool, Error> add_pending_stream_end(CacheDb& cache, const ConversationKey& conversation,
                                             std::string_view id, std::uint32_t seq);
expected<std::vector<PendingStreamEnd>, Error> list_pending_stream_ends(CacheDb& cache);

}  // namespace mirvok::core::cache

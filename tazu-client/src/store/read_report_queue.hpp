// The queue of read reports waiting to be sent (`outgoing_read_reports`): one report per message
// of other people that the user has read, with the message's sequence number, which serves only
// to recognise reports that a history clear has made pointless.
//
// Batches are handed out one conversation at a time, the conversations taking turns: each batch
// comes from the first conversation after the one served last (`ReadReportTurn`, kept by the
// handle and never stored), starting again from the first. A batch is the conversation's first
// 100 reports by message id; the obsolete ones among them (hidden, deleted or cleared messages)
// are dropped from the queue on the way, and a conversation whose batch was all obsolete hands
// its turn on. Handed-out reports stay queued until the caller cancels them.
//
// Writes run in one immediate transaction each and roll back whole on failure. Arguments arrive
// checked.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "store/channel_key.hpp"
#include "store/result.hpp"

namespace qv::im::store {

class Database;

// The conversation whose batch was handed out last; empty when none was yet.
struct ReadReportTurn {
    std::string channel_id;
    std::uint8_t channel_type = 0;
};

namespace read_reports {

inline constexpr std::size_t kBatchLimit = 100;

struct Batch {
    std::string channel_id;
    std::uint8_t channel_type = 0;
    std::vector<std::int64_t> message_ids;  // ascending, 1 to 100 of them
};

// Queues a report per id unless one is queued already; a report takes the largest sequence
// number of the stored message, else `fallback_seq`; how many were new.
Result<std::int32_t> enqueue(Database& database, ChannelKey channel,
                             std::span<const std::int64_t> ids, std::uint32_t fallback_seq);
// Removes the listed reports (ids not queued are ignored), or with no ids at all every report of
// the conversation.
Result<> cancel(Database& database, ChannelKey channel,
                std::optional<std::span<const std::int64_t>> ids);
// The next batch, or nothing when the queue holds no report that is still worth sending.
Result<std::optional<Batch>> next_batch(Database& database, ReadReportTurn& turn);

}  // namespace read_reports
}  // namespace qv::im::store

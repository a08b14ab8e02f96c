// The batch core of history import, projection, replay and conversation pages: boundaries in
// order (each raised, never lowered), then every message in order, each stored unless the store
// has it (import) or also brought up to date (projection). Every item is checked before anything
// is written (invalid_argument): boundaries need a channel and a sequence number, messages a
// channel, a client_msg_no, an id, a sequence number and a read count of 0 or more. The writes run
// inside the caller's transaction and stop at the first failing write (failed); the caller rolls
// its transaction back then. No callback, no unread count.
#pragma once

#include <cstdint>
#include <span>

#include "store/channel_key.hpp"
#include "store/message_record.hpp"
#include "store/result.hpp"

namespace qv::im::store {

class MessageRepository;

struct HistoryBoundary {
    ChannelKey channel;
    std::uint32_t through_seq = 0;
};

enum class HistoryWrite {
    import,   // stores what is not stored yet; stored copies stay as they are
    project,  // as import, and brings stored copies up to date
};

Result<> apply_history_batch(MessageRepository& messages,
                             std::span<const HistoryBoundary> boundaries,
                             std::span<const MessageRecord> records, HistoryWrite write);

}  // namespace qv::im::store

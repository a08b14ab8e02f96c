#include "store/history_batch.hpp"

#include "store/message_repository.hpp"

namespace qv::im::store {
namespace {

bool is_valid_boundary(const HistoryBoundary& boundary) {
    return !boundary.channel.id.empty() && boundary.channel.type != 0 && boundary.through_seq != 0;
}

bool is_confirmed_message(const MessageRecord& message) {
    return !message.channel_id.empty() && message.channel_type != 0 &&
           !message.client_msg_no.empty() && message.message_id > 0 && message.message_seq != 0 &&
           message.readed_count >= 0;
}

bool write_all(MessageRepository& repository, std::span<const HistoryBoundary> boundaries,
               std::span<const MessageRecord> records, HistoryWrite write) {
    for (const HistoryBoundary& boundary : boundaries) {
        if (!repository.advance_history_boundary(boundary.channel, boundary.through_seq)) {
            return false;
        }
    }
    MessageRepository::Writer writer = repository.writer();
    for (const MessageRecord& record : records) {
        if (!(write == HistoryWrite::project ? writer.project(record)
                                             : writer.insert_if_new(record, true))) {
            return false;
        }
    }
    return true;
}

}  // namespace

Result<> apply_history_batch(MessageRepository& messages,
                             std::span<const HistoryBoundary> boundaries,
                             std::span<const MessageRecord> records, HistoryWrite write) {
    for (const HistoryBoundary& boundary : boundaries) {
        if (!is_valid_boundary(boundary)) {
            return failure(Failure::invalid_argument);
        }
    }
    for (const MessageRecord& record : records) {
        if (!is_confirmed_message(record)) {
            return failure(Failure::invalid_argument);
        }
    }
    // No savepoint of its own: every caller holds a transaction that it rolls back on failure,
    // and a savepoint open for the whole batch keeps SQLite journalling every page it touches
    // (spilled to a temporary file beyond 64 KiB) for no gain.
    if (!write_all(messages, boundaries, records, write)) {
        return failure(Failure::failed);
    }
    return {};
}

}  // namespace qv::im::store

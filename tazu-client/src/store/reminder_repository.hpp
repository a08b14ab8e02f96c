// Table `reminders`: the service's reminders about messages of a channel, keyed by the service's
// reminder number across all channels (a put under a known number may move it to another
// channel). The store never deletes reminders; `done` only changes through a put or `mark_done`.
// Each operation prepares its own statement (the batch prepares its upsert once) and finalizes it
// before it returns.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "store/channel_key.hpp"

namespace qv::im::store {

class Database;

struct ReminderRecord {
    std::int64_t reminder_id = 0;
    std::string channel_id;
    std::uint8_t channel_type = 1;
    std::int32_t reminder_type = 0;
    std::uint32_t message_seq = 0;
    std::string uid;
    std::string text;
    bool done = false;
    std::string data_json;
};

class ReminderRepository {
  public:
    explicit ReminderRepository(Database& database) : database_(database) {}

    bool upsert(const ReminderRecord& record);
    // All reminders in one deferred transaction, all or nothing.
    bool upsert_all(std::span<const ReminderRecord> records);
    // By message_seq ascending; only undone ones when `undone_only`; at most `limit` when it is
    // above 0. A failing query gives the rows read so far.
    std::vector<ReminderRecord> list(ChannelKey channel, bool undone_only,
                                     std::int32_t limit) const;
    // True when the update ran to completion, also when no reminder has the number.
    bool mark_done(std::int64_t reminder_id);
    // Undone reminders of `channel`, or of every channel when its id is empty; -1 when the
    // statement cannot be prepared, 0 when it fails afterwards.
    std::int64_t undone_count(ChannelKey channel) const;

  private:
    Database& database_;
};

}  // namespace qv::im::store

// Read receipts: how many people have read one of the user's messages. A count is merged as a
// pending row (`pending_read_receipts`) that never goes below the count already pending; the
// schema's triggers move it into the stored message (raising, never lowering, `readed_count`)
// as soon as both exist, and keep at most the newest 8192 pending rows. Reading gives the count
// of the stored, visible message (not deleted, hidden or cleared), 0 when there is none; a
// count still pending reads as 0 until its message arrives. Arguments arrive checked.
#pragma once

#include <cstdint>
#include <optional>

#include "store/channel_key.hpp"

namespace qv::im::store {

class Database;

namespace read_receipts {

// True when the statement ran to completion.
bool merge(Database& database, ChannelKey channel, std::int64_t message_id,
           std::int32_t read_count);
// Nothing when the query failed.
std::optional<std::int32_t> get(Database& database, ChannelKey channel, std::int64_t message_id);

}  // namespace read_receipts
}  // namespace qv::im::store

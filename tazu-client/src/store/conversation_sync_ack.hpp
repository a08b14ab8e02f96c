// Table `conversation_sync_ack`: the sync acknowledgement waiting to be sent, at most one per
// (uid, device uuid). Staging replaces it; clearing removes it only while it still holds the
// version that was sent, so a newer one staged in between survives. Arguments arrive checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "store/result.hpp"

namespace qv::im::store {

class Database;

struct AckKey {
    std::string_view uid;
    std::string_view device_uuid;
};

bool stage_conversation_ack(Database& database, AckKey key, std::int64_t cmd_version);
// The staged version; not_found when none is staged.
Result<std::int64_t> pending_conversation_ack(const Database& database, AckKey key);
bool clear_conversation_ack(Database& database, AckKey key, std::int64_t cmd_version);

}  // namespace qv::im::store

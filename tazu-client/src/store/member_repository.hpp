// Table `channel_members`: the member list of each channel (display name, avatar, role number and
// an opaque JSON text per member). Lists are ordered by role, highest first, then by uid in byte
// order. Each operation prepares its own statement (the batch prepares its upsert once for all
// members) and finalizes it before it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/channel_key.hpp"

namespace qv::im::store {

class Database;

struct MemberRecord {
    std::string channel_id;
    std::uint8_t channel_type = 1;
    std::string uid;
    std::string name;
    std::string avatar;
    std::int32_t role = 0;  // 0 member, 1 administrator, 2 owner; any value orders
    std::string extra_json;
};

class MemberRepository {
  public:
    explicit MemberRepository(Database& database) : database_(database) {}

    bool upsert(const MemberRecord& record);
    // All members in one deferred transaction, all or nothing.
    bool upsert_all(std::span<const MemberRecord> records);
    std::optional<MemberRecord> find(ChannelKey channel, std::string_view uid) const;
    // At most `limit` members when it is above 0. A failing query gives the rows read so far.
    std::vector<MemberRecord> list(ChannelKey channel, std::int32_t limit) const;
    // -1 when the statement cannot be prepared, 0 when it fails afterwards.
    std::int64_t count(ChannelKey channel) const;
    // True when the delete ran to completion, also when nothing matched.
    bool remove(ChannelKey channel, std::string_view uid);
    bool clear(ChannelKey channel);

  private:
    Database& database_;
};

}  // namespace qv::im::store

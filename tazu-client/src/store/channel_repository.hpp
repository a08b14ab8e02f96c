// Table `channels`: one small profile per channel (name, avatar, mute flag and an opaque JSON
// text that the store never reads). A put creates or overwrites the four value columns; nothing
// expires. Each operation prepares, runs and finalizes its own statement.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/channel_key.hpp"

namespace qv::im::store {

class Database;

struct ChannelRecord {
    std::string channel_id;
    std::uint8_t channel_type = 1;
    std::string name;
    std::string avatar;
    bool mute = false;
    std::string extra_json;
};

class ChannelRepository {
  public:
    explicit ChannelRepository(Database& database) : database_(database) {}

    // True when the statement ran to completion.
    bool upsert(const ChannelRecord& record);
    // Nothing when there is no such channel or the query fails.
    std::optional<ChannelRecord> find(ChannelKey channel) const;

  private:
    Database& database_;
};

}  // namespace qv::im::store

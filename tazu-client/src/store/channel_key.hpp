// A channel as the tables key it: its id and its kind. `bind_channel` binds the two as the
// statement's parameters ?1 and ?2, the convention of every statement scoped to one channel.
#pragma once

#include <cstdint>
#include <string_view>

#include "store/statement.hpp"

namespace qv::im::store {

struct ChannelKey {
    std::string_view id;
    std::uint8_t type = 1;
};

inline bool bind_channel(Statement& statement, ChannelKey channel) {
    return statement.bind_text(1, channel.id) && statement.bind_int(2, channel.type);
}

}  // namespace qv::im::store

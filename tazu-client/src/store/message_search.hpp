// The text search of table `messages` behind `MessageRepository::search` (what it finds and in
// which order is said there). The clear sort keys of every candidate are read and ordered first,
// opening no content; candidates are then opened one at a time in that order, each into one
// reused buffer that is wiped when the search ends, and matched in place until the page is full,
// so a search opens the candidates down to its page's last hit, not the whole conversation.
// Nothing clear is written anywhere. It all runs in one read transaction, so it sees one state
// of the file. Sort keys of a type the schema does not give them are ordered by SQLite instead,
// in the same order.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "store/channel_key.hpp"
#include "store/message_record.hpp"

namespace qv::im::store {

class Database;

std::optional<std::vector<MessageRecord>> search_messages(Database& database,
                                                          std::optional<ChannelKey> channel,
                                                          std::string_view query,
                                                          std::int32_t limit, std::int32_t offset);

}  // namespace qv::im::store

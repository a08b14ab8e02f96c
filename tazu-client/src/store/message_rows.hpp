// Reading rows of table `messages` into records: the seventeen columns of a record in its order,
// with the content opened through qv_decode_content, for statements that select them first.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "store/message_record.hpp"

namespace qv::im::store {

class Statement;

// The column list, over the table aliased `m`.
extern const std::string_view kMessageColumns;

MessageRecord read_message(const Statement& row);
// Steps the statement to its end, collecting its rows; nothing unless it completed.
std::optional<std::vector<MessageRecord>> read_all(Statement& statement);

}  // namespace qv::im::store

// The order of the conversation records of a conversation sync answer: newest first by their
// "timestamp" (a non-negative integer; anything else counts as 0, compared as unsigned), records
// with equal keys in the order the service sent them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mirvok/json_text.hpp"

namespace mirvok {

// The sort key of one record.
std::uint64_t record_timestamp_key(const JsonValue& record);

// The merge step of the stable sort: merges two runs, each already in order, into `out`; of two
// records with equal keys the one from `first` comes first.
void merge_records_by_timestamp(std::span<JsonValue> first, std::span<JsonValue> second,
                                std::vector<JsonValue>& out);

// Puts the records in order with a stable merge sort built on the merge step above.
void sort_records_by_timestamp(std::vector<JsonValue>& records);

}  // namespace mirvok

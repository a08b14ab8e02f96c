// Reads the C lists of a history batch into the store's records: boundaries and confirmed
// messages, each list checked with the one pointer-and-count rule. Nothing on a bad list.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "store/history_batch.hpp"
#include "tazu_client.h"

namespace qv::im::store {

std::optional<std::vector<HistoryBoundary>> history_boundaries(
    const tazu_history_boundary* boundaries, std::int32_t count);
std::optional<std::vector<MessageRecord>> history_messages(const tazu_message* messages,
                                                           std::int32_t count);

}  // namespace qv::im::store

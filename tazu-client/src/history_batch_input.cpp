#include "history_batch_input.hpp"

#include "c_arguments.hpp"
#include "records.hpp"

namespace qv::im::store {
namespace {

template <class Item, class Read>
auto read_list(const Item* items, std::int32_t count, Read read)
    -> std::optional<std::vector<decltype(read(*items))>> {
    const auto list = list_of(items, count);
    if (!list) {
        return std::nullopt;
    }
    std::vector<decltype(read(*items))> records;
    records.reserve(list->size());
    for (const Item& item : *list) {
        records.push_back(read(item));
    }
    return records;
}

}  // namespace

std::optional<std::vector<HistoryBoundary>> history_boundaries(
    const tazu_history_boundary* boundaries, std::int32_t count) {
    return read_list(boundaries, count, [](const tazu_history_boundary& boundary) {
        return HistoryBoundary{{text_or_empty(boundary.channel_id), boundary.channel_type},
                               boundary.through_seq};
    });
}

std::optional<std::vector<MessageRecord>> history_messages(const tazu_message* messages,
                                                           std::int32_t count) {
    return read_list(messages, count, to_history_record);
}

}  // namespace qv::im::store

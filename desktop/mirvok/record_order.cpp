#include "mirvok/record_order.hpp"

#include <algorithm>

namespace mirvok {

std::uint64_t record_timestamp_key(const JsonValue& record) {
    if (!record.is_object()) {
        return 0;
    }
    const auto it = record.find("timestamp");
    if (it == record.end()) {
        return 0;
    }
    if (it->is_number_unsigned()) {
        return it->get<std::uint64_t>();
    }
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(it->get<std::int64_t>());
    }
    return 0;
}

void merge_records_by_timestamp(std::span<JsonValue> first, std::span<JsonValue> second,
                                std::vector<JsonValue>& out) {
    auto a = first.begin();
    auto b = second.begin();
    while (a != first.end() && b != second.end()) {
        // Take from the second run only when strictly newer, which keeps equal keys in order.
        if (record_timestamp_key(*b) > record_timestamp_key(*a)) {
            out.push_back(std::move(*b++));
        } else {
            out.push_back(std::move(*a++));
        }
    }
    std::move(a, first.end(), std::back_inserter(out));
    std::move(b, second.end(), std::back_inserter(out));
}

void sort_records_by_timestamp(std::vector<JsonValue>& records) {
    std::vector<JsonValue> merged;
    merged.reserve(records.size());
    for (std::size_t width = 1; width < records.size(); width *= 2) {
        merged.clear();
        for (std::size_t lo = 0; lo < records.size(); lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, records.size());
            const std::size_t hi = std::min(lo + 2 * width, records.size());
            const std::span<JsonValue> all(records);
            merge_records_by_timestamp(all.subspan(lo, mid - lo), all.subspan(mid, hi - mid),
                                       merged);
        }
        records.swap(merged);
    }
}

}  // namespace mirvok

// Small helpers the world's source files share: membership in a range, the items changed after
// a version, the key of a person conversation and the clock in seconds.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <ranges>
#include <string>
#include <vector>

namespace mirvok::dev {

template <class Range, class Value, class Projection = std::identity>
bool has(const Range& range, const Value& value, Projection projection = {}) {
    return std::ranges::find(range, value, projection) != std::ranges::end(range);
}

// The items that `keep` accepts whose `version` is above `after`, in version order, at most
// `limit`.
template <class Items, class Version, class Keep>
auto changed_since(const Items& items, Version version, std::uint64_t after, std::size_t limit,
                   Keep keep) {
    using Item = std::ranges::range_value_t<Items>;
    std::vector<const Item*> changed;
    for (const Item& item : items) {
        if (std::invoke(version, item) > after && keep(item)) {
            changed.push_back(&item);
        }
    }
    std::ranges::sort(changed, {}, [&](const Item* item) { return std::invoke(version, *item); });
    if (changed.size() > limit) {
        changed.resize(limit);
    }
    return changed;
}

inline std::string person_key(const std::string& a, const std::string& b) {
    return "p:" + std::min(a, b) + "|" + std::max(a, b);
}

inline std::uint32_t now_seconds() {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace mirvok::dev

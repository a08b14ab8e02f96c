/*
 * Keeps bubble layouts by key in a list ordered by last use, with a map from key to list node for
 * lookup. Both finding and storing move an entry to the front, and eviction takes from the back.
 */
#include "mirvok-window/message_flow/layout_cache.hpp"

namespace mirvok::window {

const components::BubbleLayout* LayoutCache::find(const std::string& key) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
        return nullptr;
    }
    // Splicing relinks the node without moving its contents, so the map's iterators stay valid.
    order_.splice(order_.begin(), order_, found->second);
    return &found->second->second;
}

const components::BubbleLayout& LayoutCache::put(std::string key, components::BubbleLayout layout) {
    if (const auto found = entries_.find(key); found != entries_.end()) {
        found->second->second = std::move(layout);
        order_.splice(order_.begin(), order_, found->second);
        return found->second->second;
    }
    order_.emplace_front(key, std::move(layout));
    entries_.emplace(std::move(key), order_.begin());
    while (entries_.size() > capacity_) {
        // The map entry goes first, because its key is read from the list node that is removed
        // next.
        entries_.erase(order_.back().first);
        order_.pop_back();
    }
    return order_.front().second;
}

void LayoutCache::clear() {
    entries_.clear();
    order_.clear();
}

}  // namespace mirvok::window

// A bounded cache of bubble layouts, least recently used out first. The key carries everything
// the layout depends on: row key, texts, width, theme and the sizes of the window-state pieces.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

#include "mirvok-components/message_bubble.hpp"

namespace mirvok::window {

class LayoutCache {
  public:
    explicit LayoutCache(std::size_t capacity = 512) : capacity_(capacity) {}

    const components::BubbleLayout* find(const std::string& key);
    const components::BubbleLayout& put(std::string key, components::BubbleLayout layout);
    std::size_t size() const { return entries_.size(); }
    std::size_t capacity() const { return capacity_; }
    void clear();

  private:
    using Entry = std::pair<std::string, components::BubbleLayout>;
    std::size_t capacity_;
    std::list<Entry> order_;  // most recent first
    std::unordered_map<std::string, std::list<Entry>::iterator> entries_;
};

}  // namespace mirvok::window

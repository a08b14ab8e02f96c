// The heights of a list's items as prefix sums: item → offset and offset → item in O(log n).
// Items are kept in a Fenwick tree with free room before the first and after the last item, so
// a page put in front (behind at most a few leading items) or a run appended costs only its
// own items; replacing a stretch by as many items costs those items; any other splice rebuilds
// in one linear pass. Unmeasured items carry the estimate until they are measured.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirvok::window {

class HeightIndex {
  public:
    explicit HeightIndex(std::int32_t estimate = 60) : estimate_(estimate) {}

    // `count` unmeasured items.
    void reset(std::size_t count);
    // Replaces items [at, at + removed) by `inserted` unmeasured items.
    void splice(std::size_t at, std::size_t removed, std::size_t inserted);

    std::size_t size() const { return count_; }
    std::int32_t height(std::size_t item) const { return decode(heights_[front_ + item]); }
    bool measured(std::size_t item) const { return heights_[front_ + item] >= 0; }
    void set_height(std::size_t item, std::int32_t height);
    // Back to the estimate, to be measured again.
    void forget(std::size_t item);
    void forget_all();

    // The sum of the heights of the items before `item` (item == size(): the total).
    std::int64_t offset_of(std::size_t item) const;
    std::int64_t total() const { return offset_of(count_); }
    // The item covering `offset` (clamped into the list) and the offset inside it; the list must
    // not be empty.
    std::size_t item_at(std::int64_t offset, std::int64_t* within = nullptr) const;

    std::int32_t estimate() const { return estimate_; }
    void set_estimate(std::int32_t estimate) { estimate_ = estimate; }
    // Bytes held for the items.
    std::size_t memory_bytes() const;

  private:
    // A slot holds h when measured, -(h + 1) while the estimate h stands in.
    static std::int32_t decode(std::int32_t slot) { return slot < 0 ? -slot - 1 : slot; }
    static std::int32_t encode(std::int32_t height, bool measured) {
        return measured ? height : -height - 1;
    }
    void rebuild(std::vector<std::int32_t> slots, std::size_t front_room, std::size_t back_room);
    void add(std::size_t slot, std::int64_t delta);
    std::int64_t prefix(std::size_t slots) const;  // sum of slots [0, slots)
    void set_slot(std::size_t slot, std::int32_t height, bool measured);

    std::int32_t estimate_;
    std::vector<std::int32_t> heights_;  // per slot (encoded), 0 in the free room
    std::vector<std::int64_t> tree_;     // Fenwick tree over the slots, 1-based
    std::size_t front_ = 0;              // first used slot
    std::size_t count_ = 0;
};

}  // namespace mirvok::window

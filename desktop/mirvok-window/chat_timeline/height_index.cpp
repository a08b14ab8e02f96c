/*
 * Stores item heights in slots with a Fenwick tree over them, so that offsets and the item at an
 * offset are found in logarithmic time. The items occupy `count_` slots from `front_` on, and the
 * spare slots at both ends have height 0, so they add nothing to a sum. `splice` uses that room
 * where it can and otherwise rebuilds everything. Single changes go through `set_slot`, which
 * keeps slots and tree in agreement.
 */
#include "mirvok-window/chat_timeline/height_index.hpp"

#include <algorithm>
#include <bit>

namespace mirvok::window {
namespace {
// Free room for pages put in front or appended: an eighth of the list, at most 4096 items.
constexpr std::size_t kShiftLimit = 64;

// Up to 512 items give 64 slots, 8000 items give 1000.
std::size_t room_for(std::size_t count) {
    return std::clamp<std::size_t>(count / 8, 64, 4096);
}
}  // namespace

void HeightIndex::reset(std::size_t count) {
    rebuild(std::vector<std::int32_t>(count, encode(estimate_, false)), room_for(count),
            room_for(count));
}

void HeightIndex::rebuild(std::vector<std::int32_t> items, std::size_t front_room,
                          std::size_t back_room) {
    count_ = items.size();
    front_ = front_room;
    const std::size_t slots = front_room + count_ + back_room;
    heights_.assign(slots, 0);
    heights_.shrink_to_fit();
    std::ranges::copy(items, heights_.begin() + static_cast<std::ptrdiff_t>(front_));
    // Linear Fenwick build.
    tree_.assign(slots + 1, 0);
    tree_.shrink_to_fit();
    for (std::size_t i = 1; i <= slots; ++i) {
        tree_[i] += decode(heights_[i - 1]);
        // Adds the lowest set bit: slot 6 passes its sum on to 8. Children have lower indexes, so
        // a node is complete when its turn comes.
        const std::size_t parent = i + (i & (~i + 1));
        if (parent <= slots) {
            tree_[parent] += tree_[i];
        }
    }
}

void HeightIndex::add(std::size_t slot, std::int64_t delta) {
    for (std::size_t i = slot + 1; i < tree_.size(); i += i & (~i + 1)) {
        tree_[i] += delta;
    }
}

std::int64_t HeightIndex::prefix(std::size_t slots) const {
    std::int64_t sum = 0;
    // Removes the lowest set bit each time: a prefix of 13 slots adds nodes 13, 12 and 8.
    for (std::size_t i = slots; i > 0; i -= i & (~i + 1)) {
        sum += tree_[i];
    }
    return sum;
}

void HeightIndex::set_slot(std::size_t slot, std::int32_t height, bool measured) {
    // The difference needs the old height, so the tree is updated before the slot is overwritten.
    add(slot, static_cast<std::int64_t>(height) - decode(heights_[slot]));
    heights_[slot] = encode(height, measured);
}

void HeightIndex::splice(std::size_t at, std::size_t removed, std::size_t inserted) {
    at = std::min(at, count_);
    removed = std::min(removed, count_ - at);
    const std::size_t back_room = heights_.size() - front_ - count_;
    // Equal counts move nothing; the replaced items just return to the estimate.
    if (removed == inserted) {
        for (std::size_t i = 0; i < inserted; ++i) {
            set_slot(front_ + at + i, estimate_, false);
        }
        return;
    }
    if (removed == 0 && inserted <= front_ && at <= kShiftLimit) {
        // The few items before the insertion move into the room; the rest stay.
        const std::size_t old_front = front_;
        // With `front_` 64, `at` 1 and 50 inserted, `front_` becomes 14, the first item moves from
        // slot 64 to 14, the new ones fill 15 to 64, and slot 65 onwards stays untouched.
        front_ -= inserted;
        for (std::size_t i = 0; i < at; ++i) {
            const std::int32_t slot = heights_[old_front + i];
            // A non-negative slot is a measured one, and the move keeps that mark.
            set_slot(front_ + i, decode(slot), slot >= 0);
        }
        for (std::size_t i = 0; i < inserted; ++i) {
            set_slot(front_ + at + i, estimate_, false);
        }
        count_ += inserted;
        return;
    }
    if (at == count_ && removed == 0 && inserted <= back_room) {
        for (std::size_t i = 0; i < inserted; ++i) {
            set_slot(front_ + count_ + i, estimate_, false);
        }
        count_ += inserted;
        return;
    }
    const std::size_t kept = count_ - removed + inserted;
    std::vector<std::int32_t> items;
    items.reserve(kept);
    const auto first = heights_.begin() + static_cast<std::ptrdiff_t>(front_);
    items.insert(items.end(), first, first + static_cast<std::ptrdiff_t>(at));
    items.insert(items.end(), inserted, encode(estimate_, false));
    items.insert(items.end(), first + static_cast<std::ptrdiff_t>(at + removed),
                 first + static_cast<std::ptrdiff_t>(count_));
    // Every other change copies the items and gets fresh room at both ends.
    rebuild(std::move(items), room_for(kept), room_for(kept));
}

void HeightIndex::set_height(std::size_t item, std::int32_t height) {
    // Negative heights become 0, so prefix sums never decrease, which the search in `item_at`
    // relies on.
    set_slot(front_ + item, std::max(0, height), true);
}

void HeightIndex::forget(std::size_t item) {
    set_slot(front_ + item, estimate_, false);
}

void HeightIndex::forget_all() {
    for (std::size_t i = 0; i < count_; ++i) {
        std::int32_t& slot = heights_[front_ + i];
        // Only the measured mark goes; the height stays, so the tree needs no update. `forget`
        // goes back to the estimate instead.
        slot = encode(decode(slot), false);
    }
}

std::int64_t HeightIndex::offset_of(std::size_t item) const {
    return prefix(front_ + std::min(item, count_));
}

std::size_t HeightIndex::item_at(std::int64_t offset, std::int64_t* within) const {
    if (count_ == 0) {
        if (within) {
            *within = 0;
        }
        return 0;
    }
    const std::int64_t total_height = total();
    // Offsets past the end land on the last pixel, so they still resolve to an item.
    offset = std::clamp<std::int64_t>(offset, 0, std::max<std::int64_t>(0, total_height - 1));
    // The largest slot count whose prefix is at most `offset`.
    std::size_t pos = 0;
    std::int64_t rest = offset;
    // Halving steps walk down the tree, taking a node when its sum still fits. For heights 30 and
    // 50, offset 40 passes the first item and ends 10 px into the second. Items of height 0 are
    // passed over.
    for (std::size_t step = std::bit_floor(tree_.size() - 1); step > 0; step >>= 1) {
        if (pos + step < tree_.size() && tree_[pos + step] <= rest) {
            pos += step;
            rest -= tree_[pos];
        }
    }
    // `pos` slots have a prefix <= offset; the item is the slot at `pos` (skipping empty room).
    std::size_t item = pos < front_ ? 0 : std::min(pos - front_, count_ - 1);
    if (within) {
        *within = offset - offset_of(item);
    }
    return item;
}

std::size_t HeightIndex::memory_bytes() const {
    return heights_.capacity() * sizeof(std::int32_t) + tree_.capacity() * sizeof(std::int64_t);
}

}  // namespace mirvok::window

/*
 * Maps message rows to list items, always one higher than the row's position because item 0 is the
 * header, and keeps the scroll position across changes. `sync_with_messages` finds the rows kept
 * at both ends, picks an anchor from the old rows, splices heights and leads, then updates the
 * stored keys. Scrolling works either from the end or from an item and offset, and pixel positions
 * are derived from `heights_` when needed. Visibility instead relies on the bounds recorded at
 * painting, so it reflects the last paint.
 */
#include "mirvok-window/chat_timeline/chat_timeline.hpp"

#include <algorithm>

#include "mirvok-session/message_list_view.hpp"

namespace mirvok::window {

std::vector<TimelineRowKey> timeline_row_keys(const session::MessageListView& view,
                                              std::uint64_t start, std::uint64_t end) {
    std::vector<TimelineRowKey> keys;
    // Checked before the subtraction below, which would wrap around for unsigned values.
    if (end <= start) {
        return keys;
    }
    keys.reserve(end - start);
    for (const ChatMessage& m : view.range(start, end)) {
        keys.push_back({m.id, m.seq, m.outbox_id});
    }
    return keys;
}

// Even without a conversation there is one item, the header.
ChatTimeline::ChatTimeline() {
    heights_.reset(1);
    leads_.assign(1, kUnknownLead);
}

void ChatTimeline::reset(std::size_t items) {
    heights_.reset(items);
    leads_.assign(items, kUnknownLead);
    at_end_ = true;
    top_ = {};
}

// `leads_` must change together with `heights_`, as both are indexed by item.
void ChatTimeline::splice(std::size_t at, std::size_t removed, std::size_t inserted) {
    heights_.splice(at, removed, inserted);
    const auto first = leads_.begin() + static_cast<std::ptrdiff_t>(std::min(at, leads_.size()));
    const auto last = first + static_cast<std::ptrdiff_t>(std::min(
                                  removed, static_cast<std::size_t>(leads_.end() - first)));
    // `erase` returns the position after the removed stretch, which is where the new unknown leads
    // belong.
    leads_.insert(leads_.erase(first, last), inserted, kUnknownLead);
    // With the anchor at item 10, removing 2 and inserting 5 items at 4 moves it to 13. Adding
    // before subtracting keeps the unsigned value from wrapping.
    if (!at_end_ && top_.item >= at + removed) {
        top_.item = top_.item + inserted - removed;
    } else if (!at_end_ && top_.item >= heights_.size()) {
        top_.item = heights_.size() == 0 ? 0 : heights_.size() - 1;
    }
}

// The end is reported as the current item count, so the value changes as items come and go while
// the list stays at its end.
ScrollTop ChatTimeline::logical_scroll_top() const {
    return at_end_ ? ScrollTop{item_count(), 0} : top_;
}

void ChatTimeline::set_scroll_top(ScrollTop top) {
    if (top.item >= item_count()) {
        scroll_to_end();
        return;
    }
    top_ = top;
    at_end_ = false;
}

void ChatTimeline::scroll_to_end() {
    at_end_ = true;
    top_ = {};
}

// Content of 1000 px in a viewport of 600 px gives 400; content that fits gives 0.
std::int64_t ChatTimeline::max_scroll_y() const {
    return std::max<std::int64_t>(0, heights_.total() - viewport_height_);
}

std::int64_t ChatTimeline::scroll_y() const {
    if (at_end_) {
        return max_scroll_y();
    }
    // The stored offset may lie outside its item, for instance negative after a page was put in
    // front, so the sum is clamped here.
    return std::clamp<std::int64_t>(heights_.offset_of(top_.item) + top_.offset, 0, max_scroll_y());
}

void ChatTimeline::set_scroll_y(std::int64_t y) {
    const std::int64_t max = max_scroll_y();
    // Reaching the maximum switches to end mode rather than pinning the last position, so later
    // growth keeps the end in view.
    if (y >= max || item_count() == 0) {
        scroll_to_end();
        return;
    }
    std::int64_t within = 0;
    const std::size_t item = heights_.item_at(std::max<std::int64_t>(0, y), &within);
    top_ = {item, within};
    at_end_ = false;
}

void ChatTimeline::scroll_by(std::int64_t dy) {
    set_scroll_y(scroll_y() + dy);
}

std::int64_t ChatTimeline::content_top() const {
    return std::max<std::int64_t>(0, viewport_height_ - heights_.total());
}

void ChatTimeline::reveal(std::size_t item) {
    if (item >= item_count()) {
        return;
    }
    const std::int64_t top = heights_.offset_of(item);
    const std::int64_t bottom = top + heights_.height(item);
    const std::int64_t y = scroll_y();
    // An item taller than the viewport is aligned to its top even when part of it is already
    // visible.
    if (top < y || bottom - top > viewport_height_) {
        set_scroll_top({item, 0});
    } else if (bottom > y + viewport_height_) {
        // With a viewport of 600 px at 1000, an item from 1580 to 1640 ends 40 px too low, so the
        // list scrolls to 1040.
        set_scroll_y(bottom - viewport_height_);
    }
}

void ChatTimeline::set_viewport(int width, int height) {
    // Compared before the new width is stored. A change of height alone leaves the measurements
    // valid.
    if (width != viewport_width_) {
        remeasure_all();
    }
    viewport_width_ = width;
    viewport_height_ = height;
}

void ChatTimeline::set_measured_height(std::size_t item, std::int32_t height, std::int32_t lead) {
    if (item >= item_count()) {
        return;
    }
    heights_.set_height(item, height);
    // A date pill that came or went above the anchored row's content keeps that content still.
    if (!at_end_ && item == top_.item && leads_[item] != kUnknownLead) {
        top_.offset += lead - leads_[item];
    }
    leads_[item] = lead;
}

void ChatTimeline::remeasure(std::size_t item) {
    // The bounds check belongs here because `HeightIndex::forget` makes none.
    if (item < item_count()) {
        heights_.forget(item);
    }
}

// Keeps the old heights as estimates until each item is painted again at the new width.
void ChatTimeline::remeasure_all() {
    heights_.forget_all();
}

bool ChatTimeline::is_visible(const RowBounds& b) const {
    return b.x < static_cast<float>(viewport_width_) && b.x + b.width > 0 &&
           b.y < static_cast<float>(viewport_height_) && b.bottom() > 0;
}

// The map is ordered by item, so the first visible entry is the lowest. The result 0 means either
// the header or that nothing is visible.
std::uint64_t ChatTimeline::first_visible_index() const {
    if (viewport_height_ <= 0) {
        return 0;
    }
    for (const auto& [index, bounds] : row_bounds_) {
        if (is_visible(bounds)) {
            return index;
        }
    }
    return 0;
}

std::uint64_t ChatTimeline::last_visible_index() const {
    if (viewport_height_ <= 0) {
        return 0;
    }
    for (auto it = row_bounds_.rbegin(); it != row_bounds_.rend(); ++it) {
        if (is_visible(it->second)) {
            return it->first;
        }
    }
    return 0;
}

bool ChatTimeline::is_below_view(std::uint64_t item) const {
    if (item == 0 || viewport_height_ <= 0) {
        return false;
    }
    const auto found = row_bounds_.find(item);
    if (found != row_bounds_.end()) {
        // In a 600 px viewport, a bottom edge at 640 is within the 48 px slack, while one at 660
        // counts as below.
        return found->second.bottom() - static_cast<float>(viewport_height_) > kBelowViewSlackPx;
    }
    // An item without painted bounds is judged by its index against the last visible one; if that
    // is 0, the answer is false.
    const std::uint64_t last = last_visible_index();
    return last != 0 && last < item;
}

void ChatTimeline::reset_from(const std::optional<ConversationKey>& conversation,
                              const session::MessageListView& view, bool trailer, bool follow,
                              std::uint64_t revision) {
    const std::uint64_t n = view.len();
    // One item for the header, one per message and one for the trailer if present.
    reset(n + (trailer ? 1 : 0) + 1);
    scroll_target.reset();
    wheel_direction.reset();
    std::vector<TimelineRowKey> keys = timeline_row_keys(view, 0, n);
    sync_.rows.assign(std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.end()));
    sync_.conversation = conversation;
    sync_.trailer = trailer;
    sync_.revision = revision;
    if (follow) {
        scroll_to_end();
    }
}

void ChatTimeline::sync_with_messages(const std::optional<ConversationKey>& conversation,
                                      const session::MessageListView& view, bool trailer,
                                      bool follow, std::uint64_t revision,
                                      std::uint64_t anchor_span) {
    std::deque<TimelineRowKey>& rows = sync_.rows;
    const std::size_t old_len = rows.size();
    const std::size_t new_len = view.len();
    const bool same = conversation == sync_.conversation;
    const bool toggled = trailer != sync_.trailer;

    bool tail_unchanged = false;
    // Same length, same revision and same last key are taken as no change, which saves comparing
    // all keys.
    if (new_len == old_len && revision == sync_.revision) {
        const ChatMessage* last = view.get(old_len == 0 ? 0 : old_len - 1);
        tail_unchanged = rows.empty() || !last || rows.back().matches(*last);
    }

    std::optional<std::size_t> prefix;
    const std::uint64_t d =
        revision > sync_.revision ? revision - sync_.revision : sync_.revision - revision;
    if (new_len >= old_len && revision != sync_.revision && d <= anchor_span) {
        if (!same) {
            reset_from(conversation, view, trailer, follow, revision);
            return;
        }
        // When the length grew by exactly as much as the revision, all old rows are taken as the
        // prefix without comparing them: from 100 rows at revision 7 to 103 at revision 10, only
        // the last 3 are new.
        if (tail_unchanged || new_len - old_len == d) {
            prefix = old_len;
        }
    } else {
        if (!same) {
            reset_from(conversation, view, trailer, follow, revision);
            return;
        }
        if (tail_unchanged) {
            prefix = old_len;
        }
    }
    if (!prefix) {
        std::size_t k = 0;
        while (k < old_len && k < new_len && rows[k].matches(view.index(k))) {
            ++k;
        }
        prefix = k;
    }
    const std::size_t t = *prefix;

    if (!(t == old_len && t == new_len)) {
        // `s` counts the matching rows at the end and stops at the prefix, so no row is counted
        // twice. Old A B C D against new A B X D gives t = 2 and s = 1, and only item 3 is
        // replaced.
        std::size_t s = 0;
        if (t != old_len) {
            while (s < old_len - t && s < new_len - t &&
                   rows[old_len - 1 - s].matches(view.index(new_len - 1 - s))) {
                ++s;
            }
        }
        const ScrollTop top = logical_scroll_top();
        std::optional<ScrollTop> anchor;
        // The header is at the top and rows came in front. The anchor moves to the old first row:
        // with a 40 px header, offset 10 and 50 new rows, it becomes item 51 at offset -30, the
        // same place on screen.
        if (old_len > 0 && t == 0 && top.item == 0) {
            for (std::size_t p = 0; p < new_len; ++p) {
                if (rows[0].matches(view.index(p))) {
                    const auto header = row_bounds_.find(0);
                    const std::int64_t header_height =
                        header == row_bounds_.end()
                            ? 0
                            : static_cast<std::int64_t>(header->second.height);
                    anchor = ScrollTop{p + 1, top.offset - header_height};
                    break;
                }
            }
        } else if (t + 1 <= top.item && top.item < old_len - s + 1) {
            // The item at the top lies in the changed stretch, so its key is looked up among the
            // new rows there. This must happen before the splice and before `rows` is rewritten.
            const TimelineRowKey& key = rows[top.item - 1];
            for (std::size_t q = 0; t + q < new_len - s; ++q) {
                if (key.matches(view.index(t + q))) {
                    anchor = ScrollTop{t + 1 + q, top.offset};
                    break;
                }
            }
        }
        splice(t + 1, old_len - s - t, new_len - t - s);
        if (anchor) {
            set_scroll_top(*anchor);
        }
        std::vector<TimelineRowKey> fresh = timeline_row_keys(view, t, new_len - s);
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(t),
                   rows.begin() + static_cast<std::ptrdiff_t>(old_len - s));
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(t),
                    std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
        if (t > 0) {
            // Item `t` is the last kept row before the change; what follows it is different now,
            // so it is measured again.
            remeasure(t);
        }
    }
    if (toggled) {
        // Uses the old trailer flag for the removal, so it must run before `sync_.trailer` is
        // updated, and after the rows are spliced so that the position is right.
        splice(new_len + 1, sync_.trailer ? 1 : 0, trailer ? 1 : 0);
    }
    sync_.trailer = trailer;
    sync_.revision = revision;
    // An update that changes neither the length nor the trailer leaves the scroll position alone,
    // even when following.
    if (follow && (new_len != old_len || toggled)) {
        scroll_to_end();
    }
}

}  // namespace mirvok::window

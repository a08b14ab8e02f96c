// `ChatTimeline`: the open conversation's timeline as list state. Items: 0 the history header,
// 1..n the messages of the view, n + 1 the pending attachment card while there is one. Heights
// sit in a `HeightIndex`; the scroll top is item-anchored (item, offset), or the end (a list never
// scrolled shows its end, bottom-aligned), so re-measuring an item above it or a width change
// never moves what is on screen. `sync_with_messages` keeps the items in step with the view by
// comparing row keys only and splicing the changed stretch; a change of conversation resets.
// Painted bounds are recorded per item for the visible range. UI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mirvok-window/chat_timeline/height_index.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::session {
class MessageListView;
}

namespace mirvok::window {

struct TimelineRowKey {
    std::string id;
    std::uint64_t seq = 0;
    std::optional<std::uint32_t> outbox_id;
    bool operator==(const TimelineRowKey&) const = default;
    bool matches(const ChatMessage& message) const {
        // The cheap fields first: a sync compares tens of thousands of keys.
        return seq == message.seq && outbox_id == message.outbox_id && id == message.id;
    }
};

// Keys of view positions [start, end); nothing when end is not above start.
std::vector<TimelineRowKey> timeline_row_keys(const session::MessageListView& view,
                                              std::uint64_t start, std::uint64_t end);

struct TimelineSyncState {
    std::deque<TimelineRowKey> rows;  // a page in front costs only its own keys
    std::optional<ConversationKey> conversation;
    std::uint64_t revision = 0;
    bool trailer = false;
};

struct RowBounds {
    float x = 0, y = 0, width = 0, height = 0;  // viewport coordinates
    float bottom() const { return y + height; }
};

// The logical scroll top: item and offset within it; `item == item_count()` is the end.
struct ScrollTop {
    std::size_t item = 0;
    std::int64_t offset = 0;
    bool operator==(const ScrollTop&) const = default;
};

inline constexpr int kOverdrawPx = 160;
inline constexpr float kBelowViewSlackPx = 48.0F;

class ChatTimeline {
  public:
    ChatTimeline();

    void sync_with_messages(const std::optional<ConversationKey>& conversation,
                            const session::MessageListView& view, bool trailer, bool follow,
                            std::uint64_t revision, std::uint64_t anchor_span);

    // List operations.
    std::size_t item_count() const { return heights_.size(); }
    void reset(std::size_t items);
    // Replaces items [at, at + removed) by `inserted` unmeasured ones; an item-anchored scroll
    // top after the stretch moves with its item.
    void splice(std::size_t at, std::size_t removed, std::size_t inserted);
    ScrollTop logical_scroll_top() const;
    void set_scroll_top(ScrollTop top);
    void scroll_to_end();
    bool at_end() const { return at_end_; }
    // Moves by `dy` pixels (positive: towards the end); reaching the end follows the end.
    void scroll_by(std::int64_t dy);
    // The pixel scroll position of the viewport's top in the content (0 when it all fits).
    std::int64_t scroll_y() const;
    std::int64_t max_scroll_y() const;
    void set_scroll_y(std::int64_t y);
    // Where the content starts in the viewport: bottom-aligned when shorter than it.
    std::int64_t content_top() const;
    // Brings the item into view with the heights known now (its top when taller than the view).
    void reveal(std::size_t item);

    void set_viewport(int width, int height);
    int viewport_width() const { return viewport_width_; }
    int viewport_height() const { return viewport_height_; }

    // Heights: a measured item above the scroll top keeps the screen still.
    const HeightIndex& heights() const { return heights_; }
    // `lead`: the height of what stands above the item's content (a date pill); a change of it
    // in the item at the scroll top moves the offset with it.
    void set_measured_height(std::size_t item, std::int32_t height, std::int32_t lead = 0);
    void remeasure(std::size_t item);
    bool needs_measure(std::size_t item) const { return !heights_.measured(item); }
    void remeasure_all();

    // Painted bounds, refilled on every paint.
    void clear_bounds() { row_bounds_.clear(); }
    void record_bounds(std::uint64_t item, RowBounds bounds) { row_bounds_[item] = bounds; }
    const std::map<std::uint64_t, RowBounds>& row_bounds() const { return row_bounds_; }
    std::uint64_t first_visible_index() const;
    std::uint64_t last_visible_index() const;
    bool is_below_view(std::uint64_t item) const;

    const TimelineSyncState& sync_state() const { return sync_; }
    std::optional<std::uint64_t> scroll_target;
    std::optional<bool> wheel_direction;

  private:
    void reset_from(const std::optional<ConversationKey>& conversation,
                    const session::MessageListView& view, bool trailer, bool follow,
                    std::uint64_t revision);
    bool is_visible(const RowBounds& b) const;

    HeightIndex heights_;
    TimelineSyncState sync_;
    std::map<std::uint64_t, RowBounds> row_bounds_;
    ScrollTop top_;
    // Each item's lead as last measured, beside the heights; -1 before its first measure.
    static constexpr std::int32_t kUnknownLead = -1;
    std::vector<std::int32_t> leads_;
    bool at_end_ = true;
    int viewport_width_ = 0;
    int viewport_height_ = 0;
};

}  // namespace mirvok::window

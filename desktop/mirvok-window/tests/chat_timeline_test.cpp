// The timeline list state: the height index, and the synchronisation's edge cases as one table.
#include <gtest/gtest.h>

#include "mirvok-session/message_list_view.hpp"
#include "mirvok-window/chat_timeline/chat_timeline.hpp"
#include "window_fixture.hpp"

namespace mirvok::window {
namespace {

using test::kGroup;
using test::kPeer;
using test::message;

// Follows one measured item, first at index 3, through splices before it, checking that its height
// moves along and that offsets and totals add up.
TEST(HeightIndex, OffsetsItemsAndFrontPagesWithoutRebuild) {
    HeightIndex index(10);
    index.reset(50'000);
    EXPECT_EQ(index.total(), 500'000);
    // Item 3 now covers 30 to 54: three estimated items of 10 before it, then its own 25. Position
    // 54 is therefore 24 into it and 55 is the start of item 4. Positions outside the list give
    // the first or last item.
    index.set_height(3, 25);
    EXPECT_EQ(index.offset_of(4), 10 * 3 + 25);
    std::int64_t within = 0;
    EXPECT_EQ(index.item_at(30, &within), 3u);
    EXPECT_EQ(within, 0);
    EXPECT_EQ(index.item_at(54, &within), 3u);
    EXPECT_EQ(within, 24);
    EXPECT_EQ(index.item_at(55, &within), 4u);
    EXPECT_EQ(index.item_at(-5), 0u);
    EXPECT_EQ(index.item_at(10'000'000), 49'999u);
    // Kept to show that the two front insertions below use spare room and allocate nothing.
    const std::size_t bytes = index.memory_bytes();
    index.splice(0, 0, 50);  // an older page in front fits the free room
    EXPECT_EQ(index.memory_bytes(), bytes);
    EXPECT_EQ(index.size(), 50'050u);
    EXPECT_FALSE(index.measured(0));
    EXPECT_TRUE(index.measured(53)) << "the measured item moved with its place";
    EXPECT_EQ(index.height(53), 25);
    EXPECT_EQ(index.offset_of(54), 10 * 53 + 25);
    index.set_height(0, 32);  // a page behind a leading header item
    // The arguments are position, items removed, items inserted. The header at 0 stays put and the
    // measured item moves from 53 to 103, with 102 estimated items between them.
    index.splice(1, 0, 50);
    EXPECT_EQ(index.memory_bytes(), bytes);
    EXPECT_EQ(index.height(0), 32);
    EXPECT_TRUE(index.measured(0));
    EXPECT_FALSE(index.measured(1));
    EXPECT_EQ(index.height(103), 25);
    EXPECT_EQ(index.offset_of(104), 32 + 10 * 102 + 25);
    // Two out and five in gives 50,103 items. The measured one moves by three to 106, and the
    // total is 32 + 25 plus 10 for each of the other 50,101.
    index.splice(10, 2, 5);  // a middle splice
    EXPECT_EQ(index.size(), 50'103u);
    EXPECT_EQ(index.total(), 32 + 10 * 50'101 + 25);
    EXPECT_EQ(index.height(106), 25);
    // A position equal to the size appends.
    index.splice(50'103, 0, 3);
    EXPECT_EQ(index.size(), 50'106u);
    index.forget(0);
    EXPECT_FALSE(index.measured(0));
    EXPECT_EQ(index.height(0), 10) << "back to the estimate";
    // Unlike forget, which goes back to the estimate of 10, this marks items as unmeasured but
    // keeps their last heights.
    index.forget_all();
    EXPECT_FALSE(index.measured(106));
    EXPECT_EQ(index.height(106), 25) << "a width change keeps the old heights as estimates";
    EXPECT_LE(index.memory_bytes() / index.size(), 32u);
}

// Holds the messages beside the list state made from them. A test that changes messages also
// raises revision before the next sync, as the list is told of changes by that number.
struct Timeline {
    ChatTimeline tl;
    std::vector<ChatMessage> messages;
    std::uint64_t revision = 1;

    session::MessageListView view() const {
        // The view refers to the vector's storage, so it is built for each sync and not kept
        // across an insertion that may reallocate.
        return session::MessageListView(std::span<const ChatMessage>(messages));
    }
    void sync(bool follow, std::uint64_t span = 0, bool trailer = false,
              const ConversationKey& key = kGroup) {
        tl.sync_with_messages(key, view(), trailer, follow, revision, span);
    }
};

std::vector<ChatMessage> run(std::uint64_t first, std::uint64_t count) {
    std::vector<ChatMessage> out;
    for (std::uint64_t s = first; s < first + count; ++s) {
        out.push_back(message(kGroup, "a", s));
    }
    return out;
}

// With 20 messages the list has 21 items, as item 0 is the header. Each case starts at {5, 7},
// which is 7 pixels into item 5, and the expected top shows whether that place was kept, shifted
// or given up for the end.
TEST(ChatTimelineSync, EdgeCases) {
    struct Case {
        const char* name;
        std::function<void(Timeline&)> change;  // after a first sync of seq 10..29, scrolled up
        std::size_t items;
        ScrollTop top;  // item count = the end
    };
    const Case cases[] = {
        {"append while following scrolls to the end",
         [](Timeline& t) {
             t.messages.push_back(message(kGroup, "a", 30));
             ++t.revision;
             t.sync(true, 1);
         },
         22,
         {22, 0}},
        {"append without following keeps the scroll top",
         [](Timeline& t) {
             t.messages.push_back(message(kGroup, "a", 30));
             ++t.revision;
             t.sync(false, 1);
         },
         22,
         {5, 7}},
        {"older page in front keeps the scroll item",
         [](Timeline& t) {
             // Nine messages go in behind the header, so item 5 becomes item 14 and the offset of
             // 7 stays: the reader sees the same message at the same height.
             std::vector<ChatMessage> older = run(1, 9);
             t.messages.insert(t.messages.begin(), older.begin(), older.end());
             ++t.revision;
             t.sync(false);
         },
         30,
         {14, 7}},
        {"confirmed send replaces one item",
         [](Timeline& t) {
             // Message 10 is item 11, below the scroll top, so replacing it moves neither the
             // count nor the position.
             t.messages[10] = unsent_outbox_copy(3, kGroup, "x", 1, "a");
             ++t.revision;
             t.sync(false);
         },
         21,
         {5, 7}},
        {"another conversation resets to the end",
         [](Timeline& t) {
             ++t.revision;
             t.sync(false, 0, false, kPeer);
         },
         21,
         {21, 0}},
        {"trailer appears after the last message",
         [](Timeline& t) { t.sync(false, 0, true); },
         22,
         {5, 7}},
        {"nothing changed", [](Timeline& t) { t.sync(true); }, 21, {5, 7}},
    };
    for (const Case& c : cases) {
        Timeline t;
        t.messages = run(10, 20);
        t.sync(true);
        ASSERT_EQ(t.tl.item_count(), 21u) << c.name;
        EXPECT_EQ(t.tl.logical_scroll_top(), (ScrollTop{21, 0})) << "a fresh list shows its end";
        // Has to come after the first sync, which puts a fresh list at its end.
        t.tl.set_scroll_top({5, 7});
        c.change(t);
        EXPECT_EQ(t.tl.item_count(), c.items) << c.name;
        EXPECT_EQ(t.tl.logical_scroll_top(), c.top) << c.name;
        // One row for each message; header and trailer have none.
        EXPECT_EQ(t.tl.sync_state().rows.size(), t.messages.size()) << c.name;
    }
}

TEST(ChatTimelineSync, ConfirmedSendRemeasuresOnlyItsNeighbour) {
    Timeline t;
    t.messages = run(10, 5);
    t.messages.push_back(unsent_outbox_copy(3, kGroup, "x", 1, "a"));
    t.sync(true);
    // Without a height for each item, needs_measure would be true everywhere and the checks below
    // would prove nothing.
    for (std::size_t i = 0; i < t.tl.item_count(); ++i) {
        t.tl.set_measured_height(i, 40);
    }
    // The message is item 6, behind the header and five others. Confirming it changes the row in
    // place, so the count stays at 7, and item 5 is measured again along with it.
    t.messages.back().confirm("m15", 15);
    ++t.revision;
    t.sync(true);
    EXPECT_EQ(t.tl.item_count(), 7u);
    EXPECT_TRUE(t.tl.needs_measure(6)) << "the replaced item";
    EXPECT_TRUE(t.tl.needs_measure(5)) << "the last unchanged one before it";
    EXPECT_FALSE(t.tl.needs_measure(4));
    EXPECT_TRUE(t.tl.sync_state().rows.back().matches(t.messages.back()));
}

TEST(ChatTimelineSync, HeaderAtTopAnchorsTheFirstMessage) {
    Timeline t;
    t.messages = run(10, 3);
    t.sync(false);
    t.tl.set_scroll_top({0, 4});
    // The header is painted 32 high from -4, so the first message starts at 28. After five older
    // messages that message is item 6, and an offset of 4 - 32 = -28 keeps it there. Staying on
    // the header would show the new page instead.
    t.tl.record_bounds(0, {0, -4, 400, 32});
    std::vector<ChatMessage> older = run(5, 5);
    t.messages.insert(t.messages.begin(), older.begin(), older.end());
    ++t.revision;
    t.sync(false);
    EXPECT_EQ(t.tl.logical_scroll_top(), (ScrollTop{6, 4 - 32}));
}

// Visibility comes from the recorded bounds, given as left, top, width and height. The view is 300
// high, and an item counts as below it when its bottom lies more than 48 past that edge: 348 does
// not, 348.5 does.
TEST(ChatTimelineSync, VisibleRangeAndBelowView) {
    ChatTimeline tl;
    tl.reset(5);
    tl.set_viewport(400, 300);
    EXPECT_EQ(tl.first_visible_index(), 0u);
    EXPECT_EQ(tl.last_visible_index(), 0u);
    EXPECT_FALSE(tl.is_below_view(3)) << "nothing painted";
    tl.record_bounds(1, {0, -50, 400, 50});  // bottom on the top edge: not visible
    tl.record_bounds(2, {0, 0, 400, 100});
    tl.record_bounds(3, {0, 250, 400, 98});     // bottom 48 below
    tl.record_bounds(4, {0, 299, 400, 49.5F});  // bottom 48.5 below
    EXPECT_EQ(tl.first_visible_index(), 2u);
    EXPECT_EQ(tl.last_visible_index(), 4u);
    EXPECT_FALSE(tl.is_below_view(3));
    EXPECT_TRUE(tl.is_below_view(4));
    EXPECT_FALSE(tl.is_below_view(0));
    tl.clear_bounds();
    // Item 4 has no bounds now and is judged by its index, which is after the last visible item.
    tl.record_bounds(2, {0, 0, 400, 100});
    EXPECT_TRUE(tl.is_below_view(4)) << "unrecorded, after the last visible";
    EXPECT_TRUE(
        timeline_row_keys(session::MessageListView(std::span<const ChatMessage>{}), 3, 3).empty());
}

TEST(ChatTimeline, RemeasureAboveTheScrollTopKeepsTheScreen) {
    ChatTimeline tl;
    tl.reset(100);
    tl.set_viewport(400, 300);
    tl.set_scroll_top({50, 10});
    const std::int64_t y = tl.scroll_y();
    const std::int64_t item_on_screen = tl.heights().offset_of(50) - y;
    // Item 10 lies above the scroll top, so its growth pushes item 50 down. scroll_y has to grow
    // by the same amount to hold the picture still.
    tl.set_measured_height(10, 500);
    EXPECT_EQ(tl.heights().offset_of(50) - tl.scroll_y(), item_on_screen);
    tl.set_viewport(200, 300);  // a width change keeps the anchor too
    EXPECT_EQ(tl.logical_scroll_top(), (ScrollTop{50, 10}));
    // Far more than the list's height: the scroll stops at the end.
    tl.scroll_by(1'000'000);
    EXPECT_TRUE(tl.at_end());
}

}  // namespace
}  // namespace mirvok::window

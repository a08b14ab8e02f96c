// The located context's rules as tables: which messages enter it, the slice taken from the
// session, a page with and without its target, and the clears, deletions, edits and recalls
// that follow it. The reminder list's rows come last.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mirvok-window/located/located_context.hpp"
#include "mirvok-window/reminders/reminder_rows.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test::located {
namespace {

// Drives the located context's rules directly, without a window or a worker. Pages of group
// messages are built by sequence, passed through the filter, the slice or a LocatedContext, and
// compared as lists of sequences. A context starts out loading, takes a page that turns it into
// shown messages or a failure, and then has clears, deletions and edits applied to it. The
// reminder rows at the end are checked in the same way, as a plain function from a list to rows.
std::vector<ChatMessage> run(std::uint64_t first, std::uint64_t last) {
    std::vector<ChatMessage> rows;
    for (std::uint64_t seq = first; seq <= last; ++seq) {
        rows.push_back(message(kGroup, kOther, seq));
    }
    return rows;
}

std::vector<std::uint64_t> seqs(const std::vector<ChatMessage>& rows) {
    std::vector<std::uint64_t> out;
    for (const ChatMessage& m : rows) {
        out.push_back(m.seq);
    }
    return out;
}

// No page is applied here, so the returned context is still loading; callers decide what reaches
// it first, a page, a failure or a change.
LocatedContext context_on(std::uint64_t target) {
    LocatedContext c;
    c.conversation = kGroup;
    c.target = target;
    return c;
}

TEST(LocatedContext, FilterKeepsUnsentAboveClearNotHiddenOfItsConversation) {
    session::SessionModel s;
    // Messages built by sequence carry the id "m" plus that sequence, so hiding "m4" takes out
    // sequence 4.
    s.hidden_message_ids[kGroup].insert("m4");
    std::vector<ChatMessage> page = run(3, 6);
    page.push_back(message(kPeer, kOther, 7));  // another conversation
    // An unsent message has sequence 0, which lies at or below every clear sequence. The filter
    // must therefore let it through explicitly, and it needs an id of its own.
    ChatMessage unsent = message(kGroup, kMe, 0);
    unsent.id = "local-1";
    page.push_back(unsent);
    const struct {
        std::uint64_t cleared;
        std::vector<std::uint64_t> kept;
    } cases[] = {
        {0, {3, 5, 6, 0}},  // m4 hidden, the peer's message never
        {3, {5, 6, 0}},     // at exactly the clear sequence: out
        {5, {6, 0}},
        {100, {0}},  // the unsent copy stays whatever was cleared
    };
    for (const auto& c : cases) {
        EXPECT_EQ(seqs(collect_unflagged_messages(page, kGroup, c.cleared, s, {})), c.kept)
            << c.cleared;
    }
    std::size_t next = 0;
    // next is both input and output: the search starts there and leaves it just past the message
    // found. From 0 with a clear at 4, it skips indexes 0 and 1, returns m5 at index 2 and leaves
    // 3, ready for the following call.
    EXPECT_EQ(next_unflagged_message(page, next, kGroup, 4, s)->seq, 5u);
    EXPECT_EQ(next, 3u);  // past m3 (cleared), m4 (hidden) and m5
}

TEST(LocatedContext, CollectedCopiesTakeTheirOverrides) {
    session::SessionModel s;
    std::vector<ChatMessage> page = run(1, 3);
    // An override with text is an edit, and one without a value is a recall. m2 has neither and
    // keeps its text.
    const LocatedOverrides overrides{{"m1", std::string("改过的")}, {"m3", std::nullopt}};
    const std::vector<ChatMessage> kept = collect_unflagged_messages(page, kGroup, 0, s, overrides);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].text, "改过的");
    EXPECT_TRUE(kept[0].edited);
    EXPECT_EQ(kept[1].text, "text 2");
    EXPECT_TRUE(kept[2].is_recalled());
    EXPECT_EQ(page[0].text, "text 1");  // the page itself is untouched
}

TEST(LocatedContext, SliceTakesFiveBeforeAndTwentyFourAfter) {
    const struct {
        std::uint64_t count;
        std::uint64_t target_position;
        std::uint64_t first;
        std::uint64_t last;
    } cases[] = {
        {10, 3, 0, 9}, {100, 40, 35, 64}, {100, 0, 0, 24}, {100, 99, 94, 99}, {30, 5, 0, 29},
    };
    // The slice is cut at the ends of the list and isn't shifted to make up for it. Position 40 of
    // 100 gives 35 to 64, which is 30 rows, while position 0 gives 25 and position 99 only 6.
    // Sequences start at 101, so confusing a position with a sequence would show.
    for (const auto& c : cases) {
        const std::vector<ChatMessage> confirmed = run(101, 100 + c.count);
        const auto slice = located_slice(confirmed, 101 + c.target_position);
        ASSERT_TRUE(slice) << c.count << "/" << c.target_position;
        EXPECT_EQ(slice->front().seq, 101 + c.first);
        EXPECT_EQ(slice->back().seq, 101 + c.last);
    }
    // A target that isn't in the list gives no slice at all, not an empty one.
    EXPECT_FALSE(located_slice(run(1, 10), 11));
}

TEST(LocatedContext, PageWithoutItsTargetFails) {
    session::SessionModel s;
    s.hidden_message_ids[kGroup].insert("m5");
    // The clear removes 1 and 2 and the hidden id removes 5, which leaves 3, 4, 6, 7. Indexes are
    // counted in that filtered list, so target 6 is at 2.
    s.clear_cursors[kGroup] = 2;
    const struct {
        std::uint64_t target;
        bool found;
        std::size_t index;
    } cases[] = {
        {4, true, 1},                  // 1 and 2 cleared: 3, 4, 6, 7
        {6, true, 2},  {5, false, 0},  // hidden
        {2, false, 0},                 // cleared
        {9, false, 0},                 // not on the page
    };
    for (const auto& c : cases) {
        LocatedContext ctx = context_on(c.target);
        EXPECT_EQ(ctx.apply_page(run(1, 7), s), c.found) << c.target;
        // The request to scroll is raised only along with a target to scroll to; a failed page
        // leaves it down.
        EXPECT_EQ(ctx.reveal, c.found);
        if (c.found) {
            ASSERT_TRUE(ctx.messages());
            EXPECT_EQ(seqs(*ctx.messages()), (std::vector<std::uint64_t>{3, 4, 6, 7}));
            EXPECT_EQ(ctx.reveal_index, c.index);
        } else {
            // Hidden, cleared and absent targets all end in the same failure text, so the user
            // isn't told which of them applied.
            EXPECT_EQ(ctx.state, LocatedState{LocatedFailed{std::string(kLocatedGoneText)}});
        }
    }
}

TEST(LocatedContext, ClearsAndDeletionsFollowTheList) {
    session::SessionModel s;
    ChatMessage unsent = message(kGroup, kMe, 0);
    unsent.id = "local";
    std::vector<ChatMessage> page = run(1, 10);
    // The unsent message goes to the front, so m8 starts at index 8. A clear through 5 drops five
    // rows before it and gives 3; deleting m7 gives 7.
    page.insert(page.begin(), unsent);
    const struct {
        const char* name;
        std::optional<std::uint64_t> clear;
        std::vector<std::string> deleted;
        bool stays;
        std::optional<std::vector<std::uint64_t>> rows;  // none: failed
        std::size_t index;
    } cases[] = {
        {"clear below", 5, {}, true, std::vector<std::uint64_t>{0, 6, 7, 8, 9, 10}, 3},
        {"clear through", 8, {}, false, std::nullopt, 0},
        {"clear above", 9, {}, false, std::nullopt, 0},
        {"clear nothing",
         0,
         {},
         true,
         std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         8},
        {"neighbours deleted",
         std::nullopt,
         {"m7", "m9", "elsewhere"},
         true,
         std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 8, 10},
         7},
        {"target deleted", std::nullopt, {"m8"}, true, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        LocatedContext ctx = context_on(8);
        ASSERT_TRUE(ctx.apply_page(page, s));
        ctx.reveal = false;  // the render took it
        bool stays = true;
        if (c.clear) {
            // A false result means the clear reached the target, and the context has nothing left
            // to show. Deletions report nothing, so stays keeps its true even in the row where the
            // target itself is deleted; that one turns into a failure instead.
            stays = ctx.apply_history_clear(*c.clear);
        } else {
            ctx.apply_deleted(c.deleted);
        }
        EXPECT_EQ(stays, c.stays) << c.name;
        // The rows of a context that is to be dropped have no defined content to compare.
        if (!stays) {
            continue;
        }
        if (c.rows) {
            ASSERT_TRUE(ctx.messages()) << c.name;
            EXPECT_EQ(seqs(*ctx.messages()), *c.rows) << c.name;
            EXPECT_EQ(ctx.reveal_index, c.index) << c.name;
        } else {
            EXPECT_EQ(ctx.state, LocatedState{LocatedFailed{std::string(kLocatedGoneText)}})
                << c.name;
        }
    }
    // A loading or failed context waits: a clear below the target leaves it as it is.
    LocatedContext loading = context_on(8);
    EXPECT_TRUE(loading.apply_history_clear(3));
    EXPECT_EQ(loading.state, LocatedState{LocatedLoading{}});
    // Even deleting the target doesn't fail a context that is still loading; it goes on waiting
    // for its page.
    loading.apply_deleted(std::vector<std::string>{"m8"});
    EXPECT_EQ(loading.state, LocatedState{LocatedLoading{}});
}

TEST(LocatedContext, EditsAndRecallsWhileLoadingAndShown) {
    session::SessionModel s;
    using Change = std::pair<std::string, std::optional<std::string>>;
    // A change that arrives while loading has to survive until the page comes, and one that
    // arrives afterwards alters the shown copy; both must end the same. A recall is final in
    // either order, so the later edit doesn't bring text back.
    const struct {
        const char* name;
        bool before_page;
        std::vector<Change> changes;
        std::string shown_text;  // of m2
        bool recalled;
    } cases[] = {
        {"edit while loading", true, {{"m2", "新的"}}, "新的", false},
        {"edit while shown", false, {{"m2", "新的"}}, "新的", false},
        {"recall then edit while loading", true, {{"m2", std::nullopt}, {"m2", "再改"}}, "", true},
        {"recall then edit while shown", false, {{"m2", std::nullopt}, {"m2", "再改"}}, "", true},
        {"another message", false, {{"m3", "别的"}}, "text 2", false},
        {"a message not in the list", false, {{"zz", "别的"}}, "text 2", false},
    };
    for (const auto& c : cases) {
        LocatedContext ctx = context_on(2);
        if (!c.before_page) {
            ASSERT_TRUE(ctx.apply_page(run(1, 3), s));
        }
        for (const Change& change : c.changes) {
            ctx.apply_edit(change.first, change.second);
        }
        if (c.before_page) {
            ASSERT_TRUE(ctx.apply_page(run(1, 3), s));
        }
        // The page is 1 to 3 with nothing filtered out, so m2 is at index 1.
        const ChatMessage& m2 = (*ctx.messages())[1];
        EXPECT_EQ(m2.is_recalled(), c.recalled) << c.name;
        if (!c.recalled) {
            EXPECT_EQ(m2.text, c.shown_text) << c.name;
        }
    }
    // A message outside the list leaves no override behind; a failed context ignores edits.
    LocatedContext shown = context_on(2);
    ASSERT_TRUE(shown.apply_page(run(1, 3), s));
    shown.apply_edit("zz", "别的");
    EXPECT_FALSE(shown.overrides.contains("zz"));
    LocatedContext failed = context_on(2);
    failed.apply_failure("网络错误");
    // The edit must not replace the network error, nor wait as an override for a page that has
    // already failed to come.
    failed.apply_edit("m2", std::nullopt);
    EXPECT_TRUE(failed.overrides.empty());
    EXPECT_EQ(failed.state, LocatedState{LocatedFailed{"网络错误"}});
}

// Takes the conversation and id first for readable tables, then puts the values in the order the
// aggregate expects: conversation, text, id, sequence, locate, mention.
core::ServerReminder reminder(ConversationKey conversation, std::int64_t id, std::string text,
                              std::uint64_t seq, bool locate, bool mention = false) {
    return {std::move(conversation), std::move(text), id, seq, locate, mention};
}

TEST(ReminderRows, OpenConversationsPlainRemindersInOrder) {
    const std::vector<core::ServerReminder> list = {
        reminder(kGroup, 1, "记得带相机", 12, true),
        reminder(kPeer, 2, "别的会话", 3, true),
        reminder(kGroup, 3, "", 14, true),
        reminder(kGroup, 4, "提到你", 15, true, true),  // a mention: the badge's
        reminder(kGroup, 5, "无消息", 0, true),
        reminder(kGroup, 6, "不能定位", 16, false),
    };
    // Reminder 2 belongs to another conversation and 4 is a mention, so neither gets a row. An
    // empty text is replaced by a general one. Locating needs both the flag and a sequence: 5 has
    // the flag but sequence 0, and 6 has sequence 16 but no flag.
    const struct {
        std::int64_t id;
        std::string text;
        bool can_locate;
        bool completing;
    } expected[] = {
        {1, "记得带相机", true, false},
        {3, "消息提醒", true, true},
        {5, "无消息", false, false},
        {6, "不能定位", false, false},
    };
    // The ids in the set are those being completed. 4 and 2 are in it as well, which must not
    // bring their reminders into the rows.
    const std::vector<ReminderRow> rows = reminder_rows(list, kGroup, {3, 4, 2});
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].reminder->id, expected[i].id);
        EXPECT_EQ(rows[i].text, expected[i].text) << expected[i].id;
        EXPECT_EQ(rows[i].can_locate, expected[i].can_locate) << expected[i].id;
        EXPECT_EQ(rows[i].completing, expected[i].completing) << expected[i].id;
    }
    EXPECT_TRUE(reminder_rows(list, {"group-chat", kPersonConversation}, {}).empty());
}

}  // namespace
}  // namespace mirvok::window::test::located

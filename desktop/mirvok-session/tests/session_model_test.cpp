/*
 * Checks the rules that `SessionModel` and `ReactionState` enforce in their own methods, without
 * going through events. Tests set the public fields directly, call a method and look at its answer
 * and at the fields it changed. The table-driven tests build a new model for each case, so no case
 * depends on an earlier one, while the others walk one object through several steps whose order
 * matters.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "mirvok-session/message_list_view.hpp"
#include "mirvok-session/session_model.hpp"

namespace mirvok::session {
namespace {

using namespace test;

// Asking about an unknown conversation gives 0 or an empty view, so callers need no presence check
// first.
TEST(SessionModel, FreshModelIsEmpty) {
    SessionModel model;
    EXPECT_EQ(model.read_cursor(person("a")), 0u);
    EXPECT_EQ(model.timeline_revision(person("a")),
              std::make_pair(std::uint64_t{0}, std::uint64_t{0}));
    EXPECT_FALSE(model.pop_notice());
    EXPECT_EQ(model.conversation_messages(person("a")).len(), 0u);
}

TEST(SessionModel, MarkReadFollowsItsGuards) {
    struct Case {
        const char* name;
        // An empty optional means no entry is stored for the key, which the test keeps apart from
        // an entry holding 0.
        std::optional<std::uint64_t> synced;
        std::optional<std::uint64_t> cursor_before;
        bool has_row;
        std::uint64_t seq;
        std::optional<std::uint64_t> cursor_after;
        // Compared only when the case has a row.
        std::uint64_t unread_after;
    };
    // Sequence 9 under a synced cursor of 10 changes nothing: no cursor is stored and unread stays
    // 5. Sequence 10 passes. With a cursor at 20, marking 7 keeps 20 but still clears the unread
    // count.
    const Case cases[] = {
        {"zero does nothing", {}, {}, true, 0, {}, 5},
        {"below the synced cursor", 10, {}, true, 9, {}, 5},
        {"equal to the synced cursor", 10, {}, true, 10, 10, 0},
        {"no row, no cursor", {}, {}, false, 4, {}, 0},
        {"never lowers", {}, 20, true, 7, 20, 0},
        {"raises", {}, 3, true, 7, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionModel model;
        const auto key = person("a");
        if (c.synced)
            model.synced_read_cursors[key] = *c.synced;
        if (c.cursor_before)
            model.read_cursors[key] = *c.cursor_before;
        if (c.has_row) {
            model.conversation_rows.push_back(row(key));
            // A non-zero start makes a cleared count distinguishable from an untouched one.
            model.conversation_rows.back().unread = 5;
        }
        model.mark_read(key, c.seq);
        if (c.cursor_after) {
            ASSERT_TRUE(model.read_cursors.contains(key));
            EXPECT_EQ(model.read_cursors.at(key), *c.cursor_after);
        } else {
            EXPECT_FALSE(model.read_cursors.contains(key));
        }
        if (c.has_row) {
            EXPECT_EQ(model.conversation_rows.front().unread, c.unread_after);
        }
    }
}

TEST(SessionModel, PendingVisibility) {
    const auto key = group("g");
    struct Case {
        const char* name;
        std::uint64_t seq;
        bool disbanded;
        bool hidden;
        std::optional<std::uint64_t> clear;
        bool visible;
    };
    // The clear cursor is inclusive: under 10, sequence 10 is hidden and 11 shows. A stored cursor
    // of 0 hides sequence 0, while the plain case without a cursor shows it, so presence of the
    // entry matters and not only its value.
    const Case cases[] = {
        {"plain", 0, false, false, {}, true},
        {"disbanded group", 5, true, false, {}, false},
        {"hidden id", 5, false, true, {}, false},
        {"above the clear cursor", 11, false, false, 10, true},
        {"at the clear cursor", 10, false, false, 10, false},
        {"sequence 0 under any clear cursor", 0, false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionModel model;
        if (c.disbanded)
            model.disbanded_groups.insert(key);
        if (c.hidden)
            model.hidden_message_ids[key].insert("p");
        if (c.clear)
            model.clear_cursors[key] = *c.clear;
        // The message is passed in without being stored in `pending_messages`; the answer comes
        // from its own values and the model's sets and cursors.
        EXPECT_EQ(model.pending_message_visible({message(key, "p", c.seq), ""}), c.visible);
    }
}

TEST(SessionModel, RemovingTheLastPendingMessageRemovesItsTable) {
    SessionModel model;
    const auto key = person("a");
    EXPECT_FALSE(model.remove_pending_message(key, "x"));
    model.pending_messages[key]["x"] = {message(key, "x", 0), ""};
    model.pending_messages[key]["y"] = {message(key, "y", 0), ""};
    // A missing id gives false and leaves the other entries alone.
    EXPECT_FALSE(model.remove_pending_message(key, "z"));
    EXPECT_TRUE(model.remove_pending_message(key, "x"));
    EXPECT_TRUE(model.pending_messages.contains(key));
    EXPECT_TRUE(model.remove_pending_message(key, "y"));
    // The conversation's key goes with its last entry, so no empty table is left behind.
    EXPECT_FALSE(model.pending_messages.contains(key));
}

// A network failure text is cleared when it stands alone or follows the "无法加载群成员：" prefix, but not
// after "操作失败：". The loading prefix with another reason, such as missing permission, stays.
TEST(SessionModel, ClearNetworkErrorStatus) {
    const struct {
        const char* status;
        bool cleared;
    } cases[] = {
        {"网络连接失败，请检查网络后重试", true},
        {"请求超时，请检查网络后重试", true},
        {"网络请求失败：连接被重置", true},
        {"无法加载群成员：网络连接失败，请检查网络后重试", true},
        {"无法加载群成员：无权限", false},
        {"操作失败：网络连接失败，请检查网络后重试", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        SessionModel model;
        model.status_text = c.status;
        EXPECT_EQ(model.clear_network_error_status(), c.cleared);
        EXPECT_EQ(model.status_text, c.cleared ? "" : c.status);
    }
}

TEST(SessionModel, TimelineRevisionCountsTheAnchoredRunOnly) {
    SessionModel model;
    const auto key = person("a");
    model.revision = 7;
    model.history_anchor = HistoryAnchor{key, 5, 7};
    // The run covers revisions 5 to 7, both ends included: 7 - 5 + 1 = 3.
    EXPECT_EQ(model.timeline_revision(key).second, 3u);
    EXPECT_EQ(model.timeline_revision(person("b")).second, 0u);
    EXPECT_EQ(model.timeline_revision(std::nullopt).second, 0u);
    // A pending message in the conversation drops the count to 0; removing it brings the 3 back,
    // as the anchor itself was not changed.
    model.pending_messages[key]["p"] = {message(key, "p", 0), ""};
    EXPECT_EQ(model.timeline_revision(key), std::make_pair(std::uint64_t{7}, std::uint64_t{0}));
    ASSERT_TRUE(model.remove_pending_message(key, "p"));
    EXPECT_EQ(model.timeline_revision(key).second, 3u);
    // The model has moved past the anchor's last revision, 7, so the run no longer describes the
    // current list.
    model.revision = 8;
    EXPECT_EQ(model.timeline_revision(key).second, 0u);
}

TEST(ReactionState, AppliesOnlyNewerUpdatesAndForgetsEmptyMessages) {
    ReactionState state;
    state.apply({"m", "u", "👍", 5, false});
    state.apply({"m", "u", "❤", 5, false});  // same sequence: ignored
    EXPECT_EQ(state.by_message.at("m").at("u"), "👍");
    state.apply({"m", "u", "❤", 4, false});  // older: ignored
    EXPECT_EQ(state.by_message.at("m").at("u"), "👍");
    // Sequences are compared per message and user: "v" starts at 1 although "u" is already at 5.
    state.apply({"m", "v", "❤", 1, false});
    state.apply({"m", "u", "❤", 6, false});
    EXPECT_EQ(state.by_message.at("m").at("u"), "❤");
    state.apply({"m", "u", "", 7, true});
    EXPECT_FALSE(state.by_message.at("m").contains("u"));
    // Removing the last reaction drops the message's entry as well.
    state.apply({"m", "v", "", 2, true});
    EXPECT_FALSE(state.by_message.contains("m"));
    // The applied sequence outlives the reaction, so a late update at 6 would still count as old.
    EXPECT_EQ(state.applied_seqs.at({"m", "u"}), 7u);

    state.pending_toggles["m"] = "👍";
    // Taking a toggle also erases it, hence false the second time.
    EXPECT_TRUE(state.take_pending_toggle("m"));
    EXPECT_FALSE(state.take_pending_toggle("m"));
}

}  // namespace
}  // namespace mirvok::session

/*
 * Checks how worker events change the conversation rows and the read state behind their unread
 * counts. Two cursors per conversation matter here: `read_cursors` holds what was read locally,
 * `synced_read_cursors` what the server's unread snapshots reported. The tests fill rows, cursors
 * and messages by hand, apply an event and compare the order of rows, the counts and the cursors
 * that remain.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "mirvok-session/reducer.hpp"

namespace mirvok::session {
namespace {

using namespace test;
using core::WorkerEvent;

const ConversationKey kP = person("p");
const ConversationKey kQ = person("q");
const ConversationKey kR = person("r");

// Reduces rows to their keys, so that a test can compare order and duplicates apart from titles
// and counts.
std::vector<ConversationKey> keys(const std::vector<ConversationSummary>& rows) {
    std::vector<ConversationKey> out;
    for (const auto& r : rows)
        out.push_back(r.key);
    return out;
}

ConversationSummary with_unread(ConversationSummary r, std::uint64_t unread) {
    r.unread = unread;
    return r;
}

// Rows the server names come first in its order, and local rows it does not name follow. The
// disbanded group is filtered out although the server still lists it, and the untitled row for p
// takes its name from the directory.
TEST(Snapshot, ServerOrderThenLocalOnlyRowsAndNoDisbandedGroup) {
    SessionModel model;
    const ConversationKey gone = group("gone");
    model.disbanded_groups.insert(gone);
    model.conversation_rows = {row(kQ, "old q"), row(kR, "local r")};
    model.directory_entries = {entry(kP, "Pat")};
    model.apply_event(ev<WorkerEvent::ConversationListSnapshot>(
                          std::vector{row(kP), row(gone), row(kQ, "new q")}),
                      true);
    EXPECT_EQ(keys(model.conversation_rows), (std::vector{kP, kQ, kR}));
    EXPECT_EQ(model.conversation_rows[0].title, "Pat");
    EXPECT_EQ(model.conversation_rows[1].title, "new q");
    EXPECT_EQ(model.conversation_rows[2].title, "local r");

    // An empty snapshot deletes nothing: the rows it does not name stay, in their present order.
    model.apply_event(ev<WorkerEvent::ConversationListSnapshot>(std::vector<ConversationSummary>{}),
                      true);
    EXPECT_EQ(keys(model.conversation_rows), (std::vector{kP, kQ, kR}));
}

// The server's count of 5 is ignored only if a local cursor exists, the current row is at 0 and
// the snapshot shows no later activity. A missing activity ranks before a present one. Later
// activity also drops the local cursor, while a current row with unread messages takes the 5 but
// keeps its cursor. The -5 case needs a signed comparison, since as an unsigned number it would
// look newer than 100.
TEST(Snapshot, LocalReadingHoldsUntilTheServerHasNewerActivity) {
    const struct {
        const char* name;
        std::optional<std::int64_t> current_activity;
        std::optional<std::int64_t> snapshot_activity;
        bool local_cursor;
        std::uint64_t current_unread;
        std::uint64_t unread;
        bool cursor_kept;
    } cases[] = {
        {"same activity", 100, 100, true, 0, 0, true},
        {"later activity", 100, 200, true, 0, 5, false},
        {"current row has none", std::nullopt, 200, true, 0, 5, false},
        {"snapshot row has none", 100, std::nullopt, true, 0, 0, true},
        {"earlier activity in the snapshot", 100, -5, true, 0, 0, true},
        {"current row unread", 100, 100, true, 2, 5, true},
        {"no local cursor", 100, 100, false, 0, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionModel model;
        model.conversation_rows = {with_unread(row(kQ, "", c.current_activity), c.current_unread)};
        if (c.local_cursor)
            model.read_cursors[kQ] = 9;
        model.apply_event(ev<WorkerEvent::ConversationListSnapshot>(
                              std::vector{with_unread(row(kQ, "", c.snapshot_activity), 5)}),
                          true);
        ASSERT_EQ(model.conversation_rows.size(), 1u);
        EXPECT_EQ(model.conversation_rows[0].unread, c.unread);
        EXPECT_EQ(model.read_cursors.contains(kQ), c.cursor_kept);
    }
}

// With each local cursor at 10, a server cursor of 11 removes it, while 10 and 9 leave it. The
// row's count stays at 3, because this event moves cursors only.
TEST(ReadState, ServerCursorsDropOnlyLocalCursorsBelowThem) {
    SessionModel model;
    model.read_cursors = {{kP, 10}, {kQ, 10}, {kR, 10}};
    model.conversation_rows = {with_unread(row(kP), 3)};
    model.apply_event(
        ev<WorkerEvent::ReadCursors>(
            std::unordered_map<ConversationKey, std::uint64_t>{{kP, 11}, {kQ, 10}, {kR, 9}}),
        true);
    EXPECT_FALSE(model.read_cursors.contains(kP));
    EXPECT_EQ(model.read_cursors[kQ], 10u);
    EXPECT_EQ(model.read_cursors[kR], 10u);
    EXPECT_EQ(model.conversation_rows[0].unread, 3u);
}

// The snapshot says 10 unread, cursor 50, read up to 40. A local cursor of 45 has read 5 more, so
// 10 - (45 - 40) = 5 remain; 60 would take off 20, and the count stops at 0. A cursor of 30 lies
// below 40 and takes off nothing. If the synced cursor is already 51, the snapshot is stale and
// both count and cursor stay; an equal 50 is still applied.
TEST(ReadState, UnreadSnapshotIsCorrectedByLocalReading) {
    const struct {
        const char* name;
        std::optional<std::uint64_t> synced;
        std::optional<std::uint64_t> local;
        std::uint64_t unread;
        std::uint64_t synced_after;
    } cases[] = {
        {"local 45", {}, 45, 5, 50},
        {"local 60", {}, 60, 0, 50},
        {"local 30, below the read sequence", {}, 30, 10, 50},
        {"no local cursor", {}, {}, 10, 50},
        {"stale", 51, 45, 7, 51},
        {"equal to the synced cursor", 50, 45, 5, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionModel model;
        model.conversation_rows = {with_unread(row(kQ), 7)};
        if (c.synced)
            model.synced_read_cursors[kQ] = *c.synced;
        if (c.local)
            model.read_cursors[kQ] = *c.local;
        model.apply_event(ev<WorkerEvent::UnreadSnapshotApplied>(kQ, UnreadSnapshot{10, 50, 40}),
                          true);
        EXPECT_EQ(model.conversation_rows[0].unread, c.unread);
        EXPECT_EQ(model.synced_read_cursors[kQ], c.synced_after);
    }
}

TEST(ReadState, NewerIncomingTrafficKeepsTheCountButTheSyncedCursorRises) {
    SessionModel model;
    model.own_user_id = "me";
    model.open_conversation = kQ;
    model.conversation_rows = {with_unread(row(kQ), 1)};
    model.read_cursors[kQ] = 60;
    // The peer's message 61 lies beyond the local cursor 60 and the snapshot's 50, so the
    // snapshot's count is out of date and the row keeps its 1.
    model.stored_messages[kQ] = {message(kQ, "61", 61, "peer")};
    model.apply_event(ev<WorkerEvent::UnreadSnapshotApplied>(kQ, UnreadSnapshot{10, 50, 40}), true);
    EXPECT_EQ(model.conversation_rows[0].unread, 1u);
    EXPECT_EQ(model.synced_read_cursors[kQ], 50u);

    // Own traffic beyond the cursor does not count, and no row still records the cursor.
    model.stored_messages[kQ] = {message(kQ, "61", 61, "me")};
    // With 61 sent by the user, the correction runs again: 60 - 40 = 20 covers all 10 unread,
    // which gives 0.
    model.apply_event(ev<WorkerEvent::UnreadSnapshotApplied>(kQ, UnreadSnapshot{10, 55, 40}), true);
    EXPECT_EQ(model.conversation_rows[0].unread, 0u);
    model.apply_event(ev<WorkerEvent::UnreadSnapshotApplied>(kP, UnreadSnapshot{3, 8, 2}), true);
    EXPECT_EQ(model.synced_read_cursors[kP], 8u);
}

// The conversation q has two rows on purpose: a setting change touches the first one only, while
// removal must take both.
TEST(ConversationRows, RemovalSettingsAndUnreadCounts) {
    SessionModel model;
    model.open_conversation = kQ;
    model.conversation_rows = {row(kP), row(kQ), row(kQ, "second")};
    model.read_cursors[kQ] = 4;
    model.synced_read_cursors[kQ] = 4;
    model.stored_messages[kQ] = {message(kQ, "1", 1)};

    // The first flag picks the setting, false for pinned and true for muted; the second is its new
    // value. Pinning does not reorder the rows.
    model.apply_event(ev<WorkerEvent::ConversationSettingChanged>(kQ, false, true), true);
    model.apply_event(ev<WorkerEvent::ConversationSettingChanged>(kP, true, true), true);
    EXPECT_TRUE(model.conversation_rows[1].pinned);
    EXPECT_FALSE(model.conversation_rows[2].pinned);
    EXPECT_TRUE(model.conversation_rows[0].muted);
    EXPECT_EQ(keys(model.conversation_rows), (std::vector{kP, kQ, kQ}));

    // The number in this event becomes the row's unread count.
    model.apply_event(ev<WorkerEvent::ReadCursorUpdated>(kP, 6u), true);
    EXPECT_EQ(model.conversation_rows[0].unread, 6u);
    model.apply_event(ev<WorkerEvent::UnreadCleared>(kP), true);
    EXPECT_EQ(model.conversation_rows[0].unread, 0u);

    // Removing the open conversation also closes it and drops both of its cursors, but its stored
    // messages stay.
    model.apply_event(ev<WorkerEvent::ConversationRemoved>(kQ), true);
    EXPECT_EQ(keys(model.conversation_rows), (std::vector{kP}));
    EXPECT_FALSE(model.open_conversation);
    EXPECT_FALSE(model.read_cursors.contains(kQ) || model.synced_read_cursors.contains(kQ));
    EXPECT_EQ(model.stored_messages[kQ].size(), 1u);
}

}  // namespace
}  // namespace mirvok::session

/*
 * Exercises the functions that edit the session's lists: messages ordered by sequence,
 * conversation rows, login devices, pins, reminders and group members. Most tests build a small
 * list by hand or with `list_of`, pass it to a function that changes it in place, then compare
 * ids, sequences or titles. Sequence 0 marks a message without a number yet, and it sorts after
 * the numbered ones. The last test covers lookups over a `SessionModel`, whose maps it fills
 * directly and changes between checks, so the order of its steps matters.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "mirvok-session/session_lists.hpp"

namespace mirvok::session {
namespace {

using namespace test;

// Builds messages of `kA` in the order given, without sorting, so callers pass sequences already
// in list order with 0 last. A sequence of 5 gets the id "s5"; 0 gets an empty id.
std::vector<ChatMessage> list_of(std::initializer_list<std::uint64_t> sequence) {
    std::vector<ChatMessage> list;
    for (std::uint64_t seq : sequence) {
        list.push_back(message(kA, seq ? "s" + std::to_string(seq) : "", seq));
    }
    return list;
}

// A duplicate is recognised by id, by non-zero sequence or by outbox id. Two messages that merely
// share sequence 0 are different messages, so "w" is inserted.
TEST(SessionLists, InsertKeepsOrderAndDropsDuplicates) {
    struct Case {
        const char* name;
        ChatMessage incoming;
        bool inserted;
        // Index in the list after insertion. It is read only when `inserted` is true; the 0 in
        // refused cases is a filler.
        std::size_t position;
    };
    ChatMessage with_outbox = message(kA, "", 0);
    with_outbox.outbox_id = 9;
    // Each case meets the list 3, 5, 9, 0. Sequence 7 lands at index 2, before 9. "s5" with
    // sequence 8 would also fit there, but its id is already in the list, so it is refused.
    const Case cases[] = {
        {"between 5 and 9", message(kA, "x", 7), true, 2},
        {"same id", message(kA, "s5", 8), false, 0},
        {"same non-zero sequence", message(kA, "y", 9), false, 0},
        {"same sequence as the first", message(kA, "z", 3), false, 0},
        {"sequence 0 after every sequence-0 message", message(kA, "w", 0), true, 4},
        {"same outbox id", with_outbox, false, 0},
        {"before everything", message(kA, "v", 1), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = list_of({3, 5, 9, 0});
        // Gives the trailing sequence-0 message the outbox id that `with_outbox` carries; without
        // it that case would have nothing to match on it.
        list.back().outbox_id = 9;
        const auto before = list;
        EXPECT_EQ(insert_message_sorted(list, c.incoming), c.inserted);
        if (c.inserted) {
            // An assertion that stops the test, because position 4 would be out of range if the
            // list still had four messages.
            ASSERT_EQ(list.size(), before.size() + 1);
            EXPECT_EQ(list[c.position].id, c.incoming.id);
        } else {
            // A refused message must leave the whole list unchanged, not just its size.
            EXPECT_EQ(list, before);
        }
    }
}

TEST(SessionLists, EqualSequencesWithoutADuplicateTestKeepArrivalOrder) {
    std::vector<ChatMessage> list = list_of({2, 4});
    // Placement alone: the new one goes after every equal sequence.
    EXPECT_EQ(message_insert_position(list, message(kA, "q", 4)), 2u);
    EXPECT_EQ(message_insert_position(list, message(kA, "q", 3)), 1u);
    // Sequence 0 is placed as if it were larger than any number: index 2, behind 4, rather than at
    // the front.
    EXPECT_EQ(message_insert_position(list, message(kA, "q", 0)), 2u);
    std::vector<ChatMessage> mixed = {message(kA, "b", 0), message(kA, "a", 4), message(kA, "c", 2),
                                      message(kA, "d", 4), message(kA, "e", 0)};
    // The sort must be stable: "a" stays before "d" (both 4) and "b" before "e" (both 0).
    sort_messages_by_seq(mixed);
    EXPECT_EQ(ids(mixed), (std::vector<std::string>{"c", "a", "d", "b", "e"}));
}

TEST(SessionLists, FiltersKeepTheOrderOfWhatStays) {
    auto list = list_of({1, 5, 10, 11, 0});
    // The bound is inclusive, so 10 goes and 11 stays. The sequence-0 message stays too, although
    // 0 is numerically below 10.
    remove_messages_through(list, 10);
    EXPECT_EQ(seqs(list), (std::vector<std::uint64_t>{11, 0}));

    SessionModel model;
    // Hidden ids are stored per conversation, so the call below needs both the model and the key.
    model.hidden_message_ids[kA] = {"s2", "s4"};
    auto visible = list_of({2, 3, 4, 6});
    remove_hidden_messages(model, kA, visible);
    EXPECT_EQ(seqs(visible), (std::vector<std::uint64_t>{3, 6}));
    EXPECT_TRUE(messages_contain_id(visible, "s6"));
    EXPECT_FALSE(messages_contain_id(visible, "s2"));
}

TEST(SessionLists, AdoptSentCopyTakesTimeAndMatchingPreviewOnly) {
    ChatMessage stored = message(kA, "1", 1);
    stored.attachment = "media/a";
    ChatMessage sent = stored;
    sent.sent_at = 100;
    sent.detail = MessageDetail{MessageDetail::ImageThumbnail{}};
    ChatMessage other_attachment = stored;
    other_attachment.attachment = "media/b";

    // The attachments differ ("media/b" against "media/a"), so the time is taken over but the
    // thumbnail, which belongs to another file, is not.
    adopt_sent_copy(other_attachment, sent);
    EXPECT_EQ(other_attachment.sent_at, 100);
    EXPECT_FALSE(other_attachment.detail);
    adopt_sent_copy(stored, sent);
    EXPECT_EQ(stored.detail, sent.detail);

    ChatMessage timed = message(kA, "2", 2, "me", 50);
    ChatMessage reply_detail = timed;
    reply_detail.sent_at = 70;
    reply_detail.detail = MessageDetail{MessageDetail::Mentions{}};
    // Equal attachments rule out a mismatch as the reason why the `Mentions` detail is not adopted
    // below.
    reply_detail.attachment = timed.attachment = "x";
    adopt_sent_copy(timed, reply_detail);
    // A time already present wins: 50 is kept over the copy's 70.
    EXPECT_EQ(timed.sent_at, 50);
    EXPECT_FALSE(timed.detail);
}

TEST(SessionLists, FillPersonTitles) {
    std::vector<ConversationSummary> rows = {row(person("u1")), row(person("u2"), "nickname"),
                                             row(group("u3")), row(person("u4"), ""),
                                             row(person("u5"))};
    rows[3].title.clear();
    const std::vector<DirectoryEntry> entries = {
        entry(person("u1"), "Alice"), entry(person("u2"), "Bob"),
        entry(group("u3"), "Team"),   entry(person("u4"), ""),
        entry(person("u4"), "Dora"),  entry(group("u5"), "Not a person")};
    // With no directory entries, a row keeps its id as its title.
    fill_person_titles(rows, {});
    EXPECT_EQ(rows[0].title, "u1");
    fill_person_titles(rows, entries);
    // A title is replaced only while it is empty or still the bare id. "nickname" therefore stays,
    // and group "u3" keeps its id although an entry names it. For "u4" the entry with an empty
    // title is passed over and the later "Dora" is used. The entry for "u5" is a group, so it does
    // not match the person of the same id.
    EXPECT_EQ(rows[0].title, "Alice");
    EXPECT_EQ(rows[1].title, "nickname");
    EXPECT_EQ(rows[2].title, "u3");
    EXPECT_EQ(rows[3].title, "Dora");
    EXPECT_EQ(rows[4].title, "u5");
    // Row by row, as a received message fills its one row, gives the same titles.
    std::vector<ConversationSummary> singles = {row(person("u1")), row(person("u4"), "")};
    singles[1].title.clear();
    for (ConversationSummary& single : singles) {
        // A span over one element lets the same function write into a single row in place.
        fill_person_titles(std::span(&single, 1), entries);
    }
    EXPECT_EQ(singles[0].title, "Alice");
    EXPECT_EQ(singles[1].title, "Dora");
}

TEST(SessionLists, RowsDevicesPinsRemindersAndMembers) {
    std::vector<ConversationSummary> rows = {row(person("a")), row(group("a")), row(person("b"))};
    // Keys compare by kind as well as id: removing person "a" leaves group "a".
    remove_conversations_in_set(rows, {person("a"), person("b")});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].key, group("a"));
    EXPECT_EQ(placeholder_row(group("g")), row(group("g")));

    std::vector<LoginDevice> devices = {{"d1", "", "", "", true, false},
                                        {"d1", "", "", "", false, true},
                                        {"d2", "", "", "", false, true}};
    // Two entries share the id "d1", and only the one that is not the current device is removed,
    // leaving two.
    remove_login_devices(devices, "d1");
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_TRUE(devices[0].is_current);
    EXPECT_EQ(devices[1].device_id, "d2");

    std::vector<PinnedMessageRef> pins = {{"a", "", 3}, {"b", "", 8}, {"c", "", 5}};
    // Inclusive as well: pins at 3 and 5 go, the one at 8 stays.
    remove_pinned_through(pins, 5);
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0].message_id, "b");

    std::vector<ServerReminder> reminders(3);
    reminders[0].conversation = person("a");
    reminders[0].message_seq = 4;
    reminders[1].conversation = person("a");
    reminders[1].message_seq = 9;
    reminders[2].conversation = person("no cursor");
    reminders[2].message_seq = 1;
    // For "a" the cursor 4 removes the reminder at 4 and keeps the one at 9. A conversation
    // without a cursor loses nothing, however low its sequence.
    remove_cleared_reminders(reminders, {{person("a"), 4}});
    ASSERT_EQ(reminders.size(), 2u);
    EXPECT_EQ(reminders[0].message_seq, 9u);
    EXPECT_EQ(reminders[1].conversation, person("no cursor"));

    std::vector<DirectoryEntry> members = {entry(person("m1")), entry(person("a1")),
                                           entry(person("o")), entry(person("a2")),
                                           entry(person("m2"))};
    members[1].role = members[3].role = core::kGroupRoleAdministrator;
    members[2].role = core::kGroupRoleOwner;
    // Owner first, then administrators, then the rest; members of equal role keep their earlier
    // order.
    sort_members_by_role(members);
    std::vector<std::string> order;
    for (const auto& m : members)
        order.push_back(m.key.channel_id);
    EXPECT_EQ(order, (std::vector<std::string>{"o", "a1", "a2", "m1", "m2"}));
}

TEST(SessionLists, Finders) {
    SessionModel model;
    model.own_user_id = "me";
    model.stored_messages[kA] = {message(kA, "1", 3, "me"), message(kA, "2", 5, "peer")};
    model.stored_messages[person("b")] = {outbox_copy(person("b"), 4)};
    // The outbox lookup takes no conversation, so it has to search beyond `kA` to find id 4 under
    // "b".
    ChatMessage* found = find_message_by_outbox_id(model, 4);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->conversation, person("b"));
    EXPECT_EQ(find_message_by_outbox_id(model, 5), nullptr);

    model.pending_messages[kA]["p"] = {message(kA, "p", 0), "base"};
    ASSERT_NE(find_pending_by_local_id(model, kA, "p"), nullptr);
    EXPECT_EQ(find_pending_by_local_id(model, kA, "p")->base_text, "base");
    EXPECT_EQ(find_pending_by_local_id(model, kA, "q"), nullptr);
    EXPECT_EQ(find_pending_by_local_id(model, person("b"), "p"), nullptr);

    EXPECT_FALSE(history_anchor_follows(model, kA, 1));
    // The anchor's run ends at revision 4, so only revision 5 continues it: 4 is already counted
    // and 6 would leave a gap.
    model.history_anchor = HistoryAnchor{kA, 2, 4};
    EXPECT_TRUE(history_anchor_follows(model, kA, 5));
    EXPECT_FALSE(history_anchor_follows(model, kA, 4));
    EXPECT_FALSE(history_anchor_follows(model, kA, 6));
    EXPECT_FALSE(history_anchor_follows(model, person("b"), 5));

    EXPECT_TRUE(has_incoming_after(model, 4, 4, kA));   // peer's 5 is above the cursor
    EXPECT_FALSE(has_incoming_after(model, 5, 4, kA));  // nothing above 5
    EXPECT_FALSE(has_incoming_after(model, 4, 6, kA));  // the cursor is behind the snapshot
    EXPECT_FALSE(has_incoming_after(model, 2, 0, person("c")));
    // With both stored messages now sent by `own_user_id`, sequences 3 and 5 lie above cursor 2
    // and still give false.
    model.stored_messages[kA][1].sender = "me";
    EXPECT_FALSE(has_incoming_after(model, 2, 0, kA));  // own messages do not count
}

}  // namespace
}  // namespace mirvok::session

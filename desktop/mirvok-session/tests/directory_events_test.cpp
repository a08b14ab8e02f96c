/*
 * Checks the events about groups, friends, members and the directory, above all what leaving or
 * disbanding a group removes and what it keeps. `model_with_group` fills the tables for one open
 * group, a `GroupLeft` event retires it, and `expect_retired` checks both sides of that split. A
 * disbanded group is also remembered in `disbanded_groups`, which later events are checked
 * against. The remaining tests cover how lists replace or merge, and which events write the status
 * line.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "mirvok-session/account_events.hpp"
#include "mirvok-session/reducer.hpp"

namespace mirvok::session {
namespace {

using namespace test;
using core::WorkerEvent;

// The group that gets retired, and the friend whose entry and row must come through unchanged.
const ConversationKey kG = group("g");
const ConversationKey kFriend = person("f");

// Group g in every table, open, beside a friend f.
SessionModel model_with_group() {
    SessionModel model;
    model.own_user_id = "me";
    model.open_conversation = kG;
    model.status_text = "before";
    model.directory_entries = {entry(kFriend, "Fay"), entry(kG, "Group")};
    model.conversation_rows = {row(kG, "Group"), row(kFriend, "Fay")};
    model.group_members[kG] = {entry(person("me"), "me")};
    model.group_states[kG] = GroupSettings{};
    // An own mute until 5, which the group state test compares with the mute time in newly arrived
    // settings.
    model.own_mute_until[kG] = 5;
    model.send_rejections[kG] = 1;
    model.pinned_messages[kG] = {{"1", "p", 1}};
    // The subscript alone inserts an empty state, which is enough for the later check that the key
    // is gone.
    model.reaction_states[kG];
    model.stored_messages[kG] = {message(kG, "1", 1)};
    model.read_counts[kG]["1"] = 2;
    model.older_history_requests[kG] = 1;
    model.older_history_exhausted.insert(kG);
    model.older_history_cursor[kG] = 1;
    model.server_history_cursor[kG] = 1;
    // A cursor of 0 is still an entry: the checks ask whether the key exists, not what its value
    // is.
    model.clear_cursors[kG] = 0;
    model.read_cursors[kG] = 1;
    model.synced_read_cursors[kG] = 1;
    model.hidden_message_ids[kG] = {"x"};
    model.pending_messages[kG]["p"] = {message(kG, "p", 2, "me"), ""};
    model.read_receipt_enabled[kG] = 1;
    return model;
}

// States what leaving a group does to the tables, whether the group was left or disbanded and
// whether it was open or not. The directory entry and the row go too, while the friend's stay. A
// new per-conversation table has to be added to `model_with_group` and to one of the two lists
// below, or its handling goes unchecked.
void expect_retired(const SessionModel& model) {
    EXPECT_EQ(model.directory_entries, (std::vector{entry(kFriend, "Fay")}));
    EXPECT_EQ(model.conversation_rows, (std::vector{row(kFriend, "Fay")}));
    // Content, membership and history paging go with the group. The lookups use `contains` because
    // the model is const and a subscript would insert the key it asks about.
    EXPECT_FALSE(
        model.group_members.contains(kG) || model.group_states.contains(kG) ||
        model.own_mute_until.contains(kG) || model.send_rejections.contains(kG) ||
        model.pinned_messages.contains(kG) || model.reaction_states.contains(kG) ||
        model.stored_messages.contains(kG) || model.read_counts.contains(kG) ||
        model.older_history_requests.contains(kG) || model.older_history_exhausted.contains(kG) ||
        model.older_history_cursor.contains(kG) || model.server_history_cursor.contains(kG));
    // The read and clear cursors, hidden ids, pending messages and the receipt setting outlive the
    // group.
    EXPECT_TRUE(model.clear_cursors.contains(kG) && model.read_cursors.contains(kG) &&
                model.synced_read_cursors.contains(kG) && model.hidden_message_ids.contains(kG) &&
                model.pending_messages.contains(kG) && model.read_receipt_enabled.contains(kG));
}

TEST(GroupLeft, DisbandedOpenGroupClosesWithItsNoticeAndStaysOut) {
    SessionModel model = model_with_group();
    // Action 4 means disbanded. The result is false although the open conversation closes.
    EXPECT_FALSE(model.apply_event(ev<WorkerEvent::GroupLeft>(kG, "超时", 4, 0), true));
    expect_retired(model);
    EXPECT_FALSE(model.open_conversation);
    EXPECT_TRUE(model.disbanded_groups.contains(kG));
    EXPECT_EQ(model.status_text, "");
    // The notice is the base text for the action, then "，服务端会话清理失败：" and the error when the event
    // carries one.
    EXPECT_EQ(model.closed_conversation_notice, "群聊已解散，服务端会话清理失败：超时");

    // Later lists, snapshots, messages and members of the group change nothing of it.
    const SessionModel before = model;
    // The list replaces the directory, so the model stays equal only if the group is filtered out
    // of it and Fay is kept.
    model.apply_event(
        ev<WorkerEvent::DirectoryLoaded>(std::vector{entry(kFriend, "Fay"), entry(kG, "Group")}),
        true);
    model.apply_event(ev<WorkerEvent::SavedGroupsLoaded>(std::vector{entry(kG, "Group")}), true);
    model.apply_event(
        ev<WorkerEvent::ConversationListSnapshot>(std::vector{row(kG), row(kFriend, "Fay")}), true);
    model.apply_event(ev<WorkerEvent::MessageReceived>(message(kG, "9", 9)), true);
    model.apply_event(ev<WorkerEvent::GroupMembersLoaded>(kG, std::vector{entry(person("me"))}),
                      true);
    model.apply_event(ev<WorkerEvent::GroupProfileLoaded>(kG, GroupSettings{}), true);
    model.apply_event(ev<WorkerEvent::GroupMemberMuted>(kG, "me", 9u), true);
    model.apply_event(ev<WorkerEvent::SendRejected>(kG, 2), true);
    // An invite answer normally writes the status line, but only for the open group, and this one
    // was closed.
    model.apply_event(ev<WorkerEvent::GroupInviteAccepted>(kG, "1"), true);
    EXPECT_TRUE(model == before);
}

// An empty error is still an error: the notice then ends with the colon and nothing after it. An
// action byte other than 4 is treated as leaving, as the case with 1 shows. Closing the group
// clears an ordinary status, but the offline text stays, since it describes the connection and not
// the group.
TEST(GroupLeft, NoticesAndTheStatusLine) {
    const std::string offline(kOfflineStatusText);
    const struct {
        const char* name;
        std::uint8_t action;
        std::optional<std::string> error;
        std::string status;
        std::string status_after;
        std::string notice;
    } cases[] = {
        {"left", 3, std::nullopt, "before", "", "已退出群聊"},
        {"left, empty error", 3, "", "before", "", "已退出群聊，服务端会话清理失败："},
        {"other byte means left", 1, std::nullopt, "before", "", "已退出群聊"},
        {"disbanded, offline", 4, std::nullopt, offline, offline, "群聊已解散"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionModel model = model_with_group();
        model.status_text = c.status;
        model.apply_event(ev<WorkerEvent::GroupLeft>(kG, c.error, c.action, 0), true);
        EXPECT_EQ(model.status_text, c.status_after);
        EXPECT_EQ(model.closed_conversation_notice, c.notice);
        EXPECT_EQ(model.disbanded_groups.contains(kG), c.action == 4);
    }
}

// The tables are cleaned up all the same, but the error in the event is shown nowhere: no notice
// is set, and the status line and the open conversation stay as they were.
TEST(GroupLeft, AGroupThatIsNotOpenGoesSilently) {
    SessionModel model = model_with_group();
    model.open_conversation = kFriend;
    model.apply_event(ev<WorkerEvent::GroupLeft>(kG, "错误", 1, 0), true);
    expect_retired(model);
    EXPECT_EQ(model.open_conversation, kFriend);
    EXPECT_EQ(model.status_text, "before");
    EXPECT_FALSE(model.closed_conversation_notice);
    EXPECT_FALSE(model.disbanded_groups.contains(kG));
}

TEST(GroupState, StoredWithTheSendRejectionAndAnEqualOwnMuteDropped) {
    for (const bool action_done : {false, true}) {
        // The locally noted mute ends at 5. Settings that report the same 5 make the note
        // redundant and it is dropped; with 6 the two differ and the note stays.
        for (const std::uint64_t mute : {5u, 6u}) {
            SCOPED_TRACE(::testing::Message() << action_done << " " << mute);
            SessionModel model = model_with_group();
            GroupSettings settings;
            settings.notice = "公告";
            settings.mute_until = mute;
            // Both events store the settings and clear the send rejection in the same way, so they
            // share the checks.
            auto event = action_done ? ev<WorkerEvent::GroupActionDone>(kG, settings)
                                     : ev<WorkerEvent::GroupProfileLoaded>(kG, settings);
            model.apply_event(std::move(event), true);
            EXPECT_EQ(model.group_states[kG], settings);
            EXPECT_FALSE(model.send_rejections.contains(kG));
            EXPECT_EQ(model.own_mute_until.contains(kG), mute != 5);
        }
    }
    // Only the action's answer passes for a disbanded group.
    SessionModel model;
    model.disbanded_groups.insert(kG);
    model.apply_event(ev<WorkerEvent::GroupProfileLoaded>(kG, GroupSettings{}), true);
    EXPECT_FALSE(model.group_states.contains(kG));
    model.apply_event(ev<WorkerEvent::GroupActionDone>(kG, GroupSettings{}), true);
    EXPECT_TRUE(model.group_states.contains(kG));

    // The update carries either the new notice or an error. A value is written into the stored
    // settings; an error leaves the last notice in place.
    model.apply_event(
        ev<WorkerEvent::GroupNoticeUpdated>(expected<std::string, std::string>("新公告"), kG),
        true);
    EXPECT_EQ(model.group_states[kG].notice, "新公告");
    model.apply_event(ev<WorkerEvent::GroupNoticeUpdated>(
                          expected<std::string, std::string>(unexpected<std::string>("失败")), kG),
                      true);
    EXPECT_EQ(model.group_states[kG].notice, "新公告");
}

TEST(Directory, ListsReplaceAndSavedGroupsKeepFriendsInPlace) {
    SessionModel model;
    model.conversation_rows = {row(kFriend), row(person("x"), "Xavier")};
    // Loading the directory fills the title of a row that has none, so the friend's becomes "Fay".
    // "Xavier" stays, although the directory calls that person "X".
    model.apply_event(
        ev<WorkerEvent::DirectoryLoaded>(std::vector{
            entry(group("old"), "Old"), entry(kFriend, "Fay"), entry(person("x"), "X")}),
        true);
    EXPECT_EQ(model.conversation_rows[0].title, "Fay");
    EXPECT_EQ(model.conversation_rows[1].title, "Xavier");
    // Saved groups replace only the groups: "Old" disappears, the two friends keep their order and
    // the new groups are appended after them.
    model.apply_event(
        ev<WorkerEvent::SavedGroupsLoaded>(std::vector{entry(kG, "G1"), entry(group("h"), "H")}),
        true);
    EXPECT_EQ(model.directory_entries, (std::vector{entry(kFriend, "Fay"), entry(person("x"), "X"),
                                                    entry(kG, "G1"), entry(group("h"), "H")}));

    // Renaming changes the entry in place, at index 2.
    model.apply_event(ev<WorkerEvent::GroupRenamed>(kG, "G2"), true);
    EXPECT_EQ(model.directory_entries[2].name, "G2");
    // The group is already in the directory, so it moves to the front under its new name instead
    // of being added twice; the size stays at 4.
    model.apply_event(ev<WorkerEvent::GroupCreated>(entry(kG, "G3")), true);
    EXPECT_EQ(model.directory_entries.front(), entry(kG, "G3"));
    EXPECT_EQ(model.directory_entries.size(), 4u);
    ASSERT_EQ(model.conversation_rows.size(), 3u);
    EXPECT_EQ(model.conversation_rows[0], row(kG, "G3"));  // no row before: a new one on top
    // Unlike a directory load, a loaded group title overwrites a title that is already set, both
    // in the row and in the entry.
    model.apply_event(ev<WorkerEvent::GroupTitleLoaded>(kG, "G4"), true);
    EXPECT_EQ(model.conversation_rows[0].title, "G4");
    EXPECT_EQ(model.directory_entries[0].name, "G4");
    // Now a row exists, so it is retitled and no second one is added.
    model.apply_event(ev<WorkerEvent::GroupCreated>(entry(kG, "G5")), true);
    EXPECT_EQ(model.conversation_rows.size(), 3u);
    EXPECT_EQ(model.conversation_rows[0].title, "G5");
}

// The status text reports the action itself, so it must appear even when the model holds no entry
// or row to change.
TEST(Directory, FriendChangesSetTheirStatusWhetherOrNotTheEntryExists) {
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists);
        SessionModel model;
        if (exists) {
            model.directory_entries = {entry(kFriend, "Fay")};
            model.conversation_rows = {row(kFriend, "Fay")};
        }
        DirectoryEntry saved = entry(kFriend, "老朋友");
        saved.remark = "老朋友";
        model.apply_event(ev<WorkerEvent::FriendRemarkSaved>(saved), true);
        EXPECT_EQ(model.status_text, "好友备注已保存");
        if (exists) {
            EXPECT_EQ(model.directory_entries[0], saved);
            EXPECT_EQ(model.conversation_rows[0].title, "老朋友");
        }
        // Deleting a friend removes the directory entry but keeps the conversation row.
        model.apply_event(ev<WorkerEvent::FriendDeleted>(kFriend), true);
        EXPECT_EQ(model.status_text, "已删除好友");
        EXPECT_TRUE(model.directory_entries.empty());
        EXPECT_EQ(model.conversation_rows.size(), exists ? 1u : 0u);
        // A failed request shows the text from the event, while a sent one shows a fixed text.
        model.apply_event(ev<WorkerEvent::FriendRequestFailed>("f", "已是好友"), true);
        EXPECT_EQ(model.status_text, "已是好友");
        model.apply_event(ev<WorkerEvent::FriendRequestSent>("f"), true);
        EXPECT_EQ(model.status_text, "好友申请已发送");
    }
}

// A search that finds someone leaves the status line alone; only an empty result writes to it.
TEST(Directory, SearchRequestsAndBlacklist) {
    SessionModel model;
    model.status_text = "before";
    model.apply_event(ev<WorkerEvent::UserSearchResult>(FriendCandidate{"u1", "Ursula", "v"}),
                      true);
    EXPECT_EQ(model.user_search_result, (FriendCandidate{"u1", "Ursula", "v"}));
    EXPECT_EQ(model.status_text, "before");
    // The result on display is for u1, so a request sent to u2 must not clear it; the one to u1
    // does.
    model.apply_event(ev<WorkerEvent::FriendRequestSent>("u2"), true);
    EXPECT_TRUE(model.user_search_result);
    model.apply_event(ev<WorkerEvent::FriendRequestSent>("u1"), true);
    EXPECT_FALSE(model.user_search_result);
    model.apply_event(ev<WorkerEvent::UserSearchResult>(std::nullopt), true);
    EXPECT_EQ(model.status_text, "未找到该用户");

    model.apply_event(ev<WorkerEvent::FriendRequestsLoaded>(std::vector<FriendRequest>{
                          {"u1", "A", "", "t1", 0}, {"u1", "A again", "", "t2", 0}}),
                      true);
    // Only the first request with the matching id takes the answered status; the second row for u1
    // stays at 0.
    model.apply_event(
        ev<WorkerEvent::FriendRequestAnswered>("u1", expected<std::int64_t, std::string>(1)), true);
    EXPECT_EQ(model.friend_request_list[0].status, 1u);
    EXPECT_EQ(model.friend_request_list[1].status, 0u);
    // A failed answer changes neither the request nor the status line, which still shows the text
    // of the empty search above.
    model.apply_event(
        ev<WorkerEvent::FriendRequestAnswered>(
            "u1", expected<std::int64_t, std::string>(unexpected<std::string>("失败"))),
        true);
    EXPECT_EQ(model.friend_request_list[0].status, 1u);
    EXPECT_EQ(model.status_text, "未找到该用户");

    model.apply_event(ev<WorkerEvent::BlacklistLoaded>(std::vector{entry(person("b"), "B")}), true);
    EXPECT_EQ(model.blocked_entries.size(), 1u);
    std::unordered_map<std::string, ContactPresence> presence{{"f", {"f", true, 0}}};
    model.apply_event(ev<WorkerEvent::PresenceLoaded>(presence), true);
    EXPECT_EQ(model.presence, presence);
}

// Members are ordered by role, with the owner first, then administrators, then ordinary members.
// Members of equal role keep the order they arrived in, so m1 stays ahead of m2.
TEST(Members, SortedStoredForgottenAndFailuresShownForTheOpenGroup) {
    SessionModel model;
    model.open_conversation = kG;
    model.own_user_id = "me";
    model.apply_event(ev<WorkerEvent::GroupMembersLoaded>(
                          kG, std::vector{entry(person("m1"), "", core::kGroupRoleMember),
                                          entry(person("a"), "", core::kGroupRoleAdministrator),
                                          entry(person("o"), "", core::kGroupRoleOwner),
                                          entry(person("m2"), "", core::kGroupRoleMember)}),
                      true);
    std::vector<std::string> order;
    for (const auto& m : model.group_members[kG])
        order.push_back(m.key.channel_id);
    EXPECT_EQ(order, (std::vector<std::string>{"o", "a", "m1", "m2"}));
    // A failed refresh drops the list loaded above instead of keeping it, and it writes no status,
    // as the empty line checked further down shows.
    model.apply_event(ev<WorkerEvent::GroupMembersRefreshFailed>(kG, "x"), true);
    EXPECT_FALSE(model.group_members.contains(kG));

    // The failure belongs to a group that is not open, so its text must not appear.
    model.apply_event(ev<WorkerEvent::GroupMembersLoadFailed>(group("other"), "超时"), true);
    EXPECT_EQ(model.status_text, "");
    // For the open group the line is `kMembersFailurePrefix` followed by the event's text. The
    // invite failure below shows its text without a prefix.
    model.apply_event(ev<WorkerEvent::GroupMembersLoadFailed>(kG, "超时"), true);
    EXPECT_EQ(model.status_text, "无法加载群成员：超时");
    model.apply_event(ev<WorkerEvent::GroupInviteFailed>(kG, "7", "邀请失败"), true);
    EXPECT_EQ(model.status_text, "邀请失败");
    model.apply_event(ev<WorkerEvent::GroupInviteAccepted>(kG, "7"), true);
    EXPECT_EQ(model.status_text, "邀请已通过");

    // `own_mute_until` records only the signed-in user's mute, so an event about another member is
    // ignored.
    model.apply_event(ev<WorkerEvent::GroupMemberMuted>(kG, "someone", 9u), true);
    EXPECT_FALSE(model.own_mute_until.contains(kG));
    model.apply_event(ev<WorkerEvent::GroupMemberMuted>(kG, "me", 9u), true);
    EXPECT_EQ(model.own_mute_until[kG], 9u);
    // The rejection code is kept per group until new group settings arrive and clear it.
    model.apply_event(ev<WorkerEvent::SendRejected>(kG, 3), true);
    EXPECT_EQ(model.send_rejections[kG], 3u);
}

}  // namespace
}  // namespace mirvok::session

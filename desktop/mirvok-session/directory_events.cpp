/*
 * Applies contact and group events to the session model. A name can stand both in
 * `directory_entries` and as the title of a conversation row, so handlers that rename update both
 * places. `disbanded_groups` is filled when a group is disbanded and then consulted by the later
 * loads, so a late answer does not bring the group back. Per-group details sit in maps keyed by
 * the group and are dropped together when it is left. Each handler returns false.
 */
#include "mirvok-session/directory_events.hpp"

#include <algorithm>
#include <utility>

#include "mirvok-session/account_events.hpp"
#include "mirvok-session/session_lists.hpp"

namespace mirvok::session {

namespace {

constexpr std::string_view kInviteAcceptedText = "邀请已通过";
constexpr std::string_view kUserNotFoundText = "未找到该用户";
constexpr std::string_view kFriendRequestSentText = "好友申请已发送";
constexpr std::string_view kFriendDeletedText = "已删除好友";
constexpr std::string_view kRemarkSavedText = "好友备注已保存";
constexpr std::string_view kDisbandedNotice = "群聊已解散";
constexpr std::string_view kLeftNotice = "已退出群聊";
constexpr std::string_view kCleanupFailedJoin = "，服务端会话清理失败：";

// The pointer goes into the vector and is valid only until entries are added or removed; null
// means there is no such entry.
DirectoryEntry* find_entry(std::vector<DirectoryEntry>& entries, const ConversationKey& key) {
    const auto found = std::ranges::find(entries, key, &DirectoryEntry::key);
    return found == entries.end() ? nullptr : &*found;
}

// Removes every entry with the key, not just the first, so a following insert leaves exactly one.
void remove_entries_of(std::vector<DirectoryEntry>& entries, const ConversationKey& key) {
    std::erase_if(entries, [&](const DirectoryEntry& e) { return e.key == key; });
}

void remove_disbanded(const SessionModel& model, std::vector<DirectoryEntry>& entries) {
    if (!model.disbanded_groups.empty()) {
        std::erase_if(entries, [&](const DirectoryEntry& e) {
            return model.disbanded_groups.contains(e.key);
        });
    }
}

// Moves the settings out of the caller's event. Fresh settings also clear a remembered send
// rejection, since they are the newer word on the group.
void store_group_state(SessionModel& model, const ConversationKey& group, GroupSettings& settings) {
    model.send_rejections.erase(group);
    // A mute reported on its own is dropped once the settings carry the same end: 500 against 500
    // is erased, 500 against 300 stays. The comparison has to come before the settings are moved.
    if (const auto mute = model.own_mute_until.find(group);
        mute != model.own_mute_until.end() && mute->second == settings.mute_until) {
        model.own_mute_until.erase(mute);
    }
    model.group_states.insert_or_assign(group, std::move(settings));
}

// The group may be in the directory, in the list, in both or in neither; a missing place is
// skipped, not created.
void rename_group(SessionModel& model, const ConversationKey& group, const std::string& name) {
    if (DirectoryEntry* entry = find_entry(model.directory_entries, group)) {
        entry->name = name;
    }
    if (ConversationSummary* row = find_row(model.conversation_rows, group)) {
        row->title = name;
    }
}

}  // namespace

bool handle(SessionModel& model, WorkerEvent::GroupInviteAccepted& event) {
    if (!model.disbanded_groups.contains(event.group) && model.is_open(event.group)) {
        model.status_text = kInviteAcceptedText;
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::GroupInviteFailed& event) {
    if (model.is_open(event.group)) {
        model.status_text = std::move(event.text);
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::GroupProfileLoaded& event) {
    if (!model.disbanded_groups.contains(event.group)) {
        store_group_state(model, event.group, event.settings);
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::GroupActionDone& event) {
    store_group_state(model, event.group, event.settings);
    return false;
}

bool handle(SessionModel& model, WorkerEvent::GroupLeft& event) {
    const ConversationKey& group = event.group;
    const bool disbanded = event.action == kGroupDisbanded;
    // Only a disbanded group is remembered. One that the user merely left may reappear with a
    // later directory or group load.
    if (disbanded) {
        model.disbanded_groups.insert(group);
    }
    remove_entries_of(model.directory_entries, group);
    std::erase_if(model.conversation_rows,
                  [&](const ConversationSummary& r) { return r.key == group; });
    model.group_members.erase(group);
    model.group_states.erase(group);
    model.own_mute_until.erase(group);
    model.send_rejections.erase(group);
    model.pinned_messages.erase(group);
    model.reaction_states.erase(group);
    model.stored_messages.erase(group);
    model.read_counts.erase(group);
    model.older_history_requests.erase(group);
    model.older_history_exhausted.erase(group);
    model.older_history_cursor.erase(group);
    model.server_history_cursor.erase(group);
    // The clean-up above applies to open and closed groups alike, but only the open one has a view
    // to close and a notice to show.
    if (!model.is_open(group)) {
        return false;
    }
    model.open_conversation.reset();
    // The offline text describes the connection, not this group, so it stays until reconnecting
    // clears it.
    if (model.status_text != kOfflineStatusText) {
        model.status_text.clear();
    }
    // A disbanded group whose server clean-up failed gives "群聊已解散，服务端会话清理失败：" followed by the
    // error text; without an error the notice ends after the first part.
    std::string notice(disbanded ? kDisbandedNotice : kLeftNotice);
    if (event.cleanup_error) {
        notice += kCleanupFailedJoin;
        notice += *event.cleanup_error;
    }
    model.closed_conversation_notice = std::move(notice);
    return false;
}

bool handle(SessionModel& model, WorkerEvent::DirectoryLoaded& event) {
    remove_disbanded(model, event.entries);
    // Titles are filled from the new entries while the event still holds them; after the move
    // below they would be gone.
    fill_person_titles(model.conversation_rows, event.entries);
    model.directory_entries = std::move(event.entries);
    return false;
}

bool handle(SessionModel& model, WorkerEvent::PresenceLoaded& event) {
    model.presence = std::move(event.presence);
    return false;
}

bool handle(SessionModel& model, WorkerEvent::SavedGroupsLoaded& event) {
    remove_disbanded(model, event.groups);
    // Only the groups are replaced and the other entries keep their order. The new groups go to
    // the end, whatever position the old ones had.
    std::erase_if(model.directory_entries,
                  [](const DirectoryEntry& e) { return e.key.kind == kGroupConversation; });
    model.directory_entries.insert(model.directory_entries.end(),
                                   std::make_move_iterator(event.groups.begin()),
                                   std::make_move_iterator(event.groups.end()));
    return false;
}

bool handle(SessionModel& model, WorkerEvent::UserSearchResult& event) {
    // An empty result also replaces the previous one, so a search without a match does not leave
    // the earlier user showing.
    const bool found = event.user.has_value();
    model.user_search_result = std::move(event.user);
    if (!found) {
        model.status_text = kUserNotFoundText;
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::FriendRequestsLoaded& event) {
    model.friend_request_list = std::move(event.requests);
    return false;
}

bool handle(SessionModel& model, WorkerEvent::FriendRequestAnswered& event) {
    if (!event.status) {
        return false;
    }
    // Requests are matched by `to_uid` and only the first match changes; an answer for a user not
    // in the list is ignored.
    const auto request =
        std::ranges::find(model.friend_request_list, event.user_id, &FriendRequest::to_uid);
    if (request != model.friend_request_list.end()) {
        request->status = static_cast<std::uint64_t>(*event.status);
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::FriendRequestSent& event) {
    // The search result is cleared only if it is still this user. If another search has finished
    // meanwhile, its result stays.
    if (model.user_search_result && model.user_search_result->uid == event.user_id) {
        model.user_search_result.reset();
    }
    model.status_text = kFriendRequestSentText;
    return false;
}

bool handle(SessionModel& model, WorkerEvent::FriendRequestFailed& event) {
    model.status_text = std::move(event.text);
    return false;
}

bool handle(SessionModel& model, WorkerEvent::FriendDeleted& event) {
    // Only the directory entry goes; the conversation row and its stored messages are not touched
    // here.
    remove_entries_of(model.directory_entries, event.contact);
    model.status_text = kFriendDeletedText;
    return false;
}

bool handle(SessionModel& model, WorkerEvent::BlacklistLoaded& event) {
    model.blocked_entries = std::move(event.blocked);
    return false;
}

bool handle(SessionModel& model, WorkerEvent::FriendRemarkSaved& event) {
    const DirectoryEntry& saved = event.entry;
    // The row's title takes the entry's name, not its remark, so both places show the same text.
    if (DirectoryEntry* entry = find_entry(model.directory_entries, saved.key)) {
        entry->name = saved.name;
        entry->remark = saved.remark;
    }
    if (ConversationSummary* row = find_row(model.conversation_rows, saved.key)) {
        row->title = saved.name;
    }
    model.status_text = kRemarkSavedText;
    return false;
}

bool handle(SessionModel& model, WorkerEvent::GroupMembersLoaded& event) {
    if (model.disbanded_groups.contains(event.group)) {
        return false;
    }
    // Sorted once on arrival, so whoever reads `group_members` finds the stored order ready.
    sort_members_by_role(event.members);
    model.group_members.insert_or_assign(event.group, std::move(event.members));
    return false;
}

bool handle(SessionModel& model, WorkerEvent::GroupMembersLoadFailed& event) {
    if (model.is_open(event.group)) {
        model.status_text = std::string(kMembersFailurePrefix) + event.text;
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::GroupMembersRefreshFailed& event) {
    // A failed refresh discards the old list without a word on the status line, while a failed
    // load above shows its text and keeps whatever list there is.
    model.group_members.erase(event.group);
    return false;
}

bool handle(SessionModel& model, WorkerEvent::GroupCreated& event) {
    DirectoryEntry& created = event.group;
    // Key and name are copied because `created` is moved into the directory before the
    // conversation row is looked up.
    const ConversationKey key = created.key;
    std::string name = created.name;
    remove_entries_of(model.directory_entries, key);
    model.directory_entries.insert(model.directory_entries.begin(), std::move(created));
    // An existing row, for instance one that arrived in a list snapshot first, keeps its place and
    // unread count and just gets the title. Otherwise a placeholder row goes to the top of the
    // list.
    if (ConversationSummary* row = find_row(model.conversation_rows, key)) {
        row->title = std::move(name);
        return false;
    }
    ConversationSummary row = placeholder_row(key);
    row.title = std::move(name);
    model.conversation_rows.insert(model.conversation_rows.begin(), std::move(row));
    return false;
}

bool handle(SessionModel& model, WorkerEvent::GroupRenamed& event) {
    rename_group(model, event.group, event.name);
    return false;
}

bool handle(SessionModel& model, WorkerEvent::GroupTitleLoaded& event) {
    rename_group(model, event.group, event.name);
    return false;
}

bool handle(SessionModel& model, WorkerEvent::GroupNoticeUpdated& event) {
    const auto state = model.group_states.find(event.group);
    // A notice is kept only as part of loaded settings; for a group without them, or an event
    // without a notice, nothing is stored.
    if (event.notice && state != model.group_states.end()) {
        state->second.notice = std::move(*event.notice);
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::GroupMemberMuted& event) {
    // Mutes of other members are ignored. The own one is held apart from the group's settings
    // until `store_group_state` sees settings with the same end.
    if (!model.disbanded_groups.contains(event.group) && event.member_uid == model.own_user_id) {
        model.own_mute_until.insert_or_assign(event.group, event.mute_until);
    }
    return false;
}

bool handle(SessionModel& model, WorkerEvent::SendRejected& event) {
    if (!model.disbanded_groups.contains(event.conversation)) {
        // A newer reason replaces the older one; it lasts until group settings are stored or the
        // group is left.
        model.send_rejections.insert_or_assign(event.conversation, event.reason);
    }
    return false;
}

}  // namespace mirvok::session

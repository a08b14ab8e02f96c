// The member events of the group pages' feature (group_commands.hpp).
#include <QString>

#include "mirvok-window/groups/group_commands.hpp"
#include "mirvok-window/message_flow/confirmations.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

// There is one notice slot: a new text replaces the former one, and a text for a group that is not
// open is dropped.
void GroupMembersFeature::note_for_open_group(const ConversationKey& group, std::string text) {
    if (services_.session_model().is_open(group)) {
        menu_handlers_.group_member_notice = GroupMemberNotice{group, std::move(text)};
    }
}

// An absent text means there is nothing to announce. Otherwise the notification is tied to this
// group's invitation page window.
void GroupMembersFeature::notify_invite_result(const ConversationKey& group,
                                               std::optional<std::string_view> text) {
    if (!text) {
        return;
    }
    QWidget* invite_window = utility_windows_.utility_window(
        utility_kind(UtilityKind::GroupPage, kGroupInvitePage, group));
    push_window_notification(services_, invite_window, group, qtext(*text));
}

void GroupMembersFeature::on(const E::GroupMembersLoaded& event) {
    if (!services_.session_model().is_open(event.group)) {
        return;
    }
    std::optional<GroupMemberNotice>& notice = menu_handlers_.group_member_notice;
    // A successful load makes the group's earlier notice out of date; a notice of another group
    // stays.
    if (notice && notice->group == event.group) {
        notice.reset();
    }
    for (const core::DirectoryEntry& member : event.members) {
        // Someone who is a member by now no longer needs inviting. Erasing a uid that was not
        // selected does nothing.
        invite_selection.erase(member.key.channel_id);
    }
    // The member list can itself confirm the pending invitation: once all its invitees are
    // present, it is settled as one without approval.
    if (pending_invite && members_all_present(*pending_invite, event.group, event.members)) {
        notify_invite_result(event.group, apply_group_invite_result(event.group, false));
    }
}

void GroupMembersFeature::on(const E::GroupMembersLoadFailed& event) {
    note_for_open_group(event.group, std::string(kMembersLoadFailedPrefix) + event.text);
}

void GroupMembersFeature::on(const E::GroupMemberActionFailed& event) {
    note_for_open_group(event.group, event.text);
}

void GroupMembersFeature::on(const E::GroupMembersRefreshFailed& event) {
    note_for_open_group(event.group, event.text);
}

void GroupMembersFeature::on(const E::GroupInviteSubmitted& event) {
    notify_invite_result(event.group, apply_group_invite_result(event.group, event.approval));
}

void GroupMembersFeature::on(const E::OperationFailed& event) {
    // The event names no group, so the pending invitation supplies it; without one there is
    // nothing to attach the failure to.
    if (event.scope != core::OperationScope::GroupInviteSubmit || !pending_invite) {
        return;
    }
    // Takes the group out of the pending invitation, so it must run before the reset below.
    invite_error =
        GroupMemberNotice{pending_invite->group, std::string(kInviteFailedPrefix) + event.message};
    pending_invite.reset();
    services_.request_render();
}

}  // namespace mirvok::window

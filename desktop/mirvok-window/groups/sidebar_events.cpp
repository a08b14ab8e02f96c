// The worker's answers the group sidebar shows: failed loads of a group's profile and members,
// and the announcement editor's save.
#include "mirvok-session/session_model.hpp"
#include "mirvok-window/groups/group_sidebar_feature.hpp"

namespace mirvok::window {

void GroupSidebarFeature::on(const E::GroupProfileLoadFailed& event) {
    announcement_error = SidebarSectionError{event.group, event.text};
}

void GroupSidebarFeature::on(const E::GroupMembersLoadFailed& event) {
    member_error =
        SidebarSectionError{event.group, std::string(session::kMembersFailurePrefix) + event.text};
}

void GroupSidebarFeature::on(const E::GroupNoticeUpdated& event) {
    std::optional<AnnouncementEditorSlot>& editor = workspace_.overlays.announcement_editor;
    if (!editor || editor->group != event.group) {
        return;
    }
    if (event.notice) {
        editor.reset();
    } else {
        editor->saving = false;
        editor->error = event.notice.error();
    }
    services_.request_render();
}

}  // namespace mirvok::window

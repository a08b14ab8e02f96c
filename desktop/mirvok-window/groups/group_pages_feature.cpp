/*
 * Supplies the group windows with their page bodies and carries out the actions started on them.
 * The constructor hands the utility windows two page factories, and the pages call back into this
 * feature to reload, rename or open another group page. Actions are posted to the worker queue,
 * and the outcome arrives later as an event that updates the session model or
 * `group_settings_error`. The lookup helpers read only the session model passed to them.
 */
#include "mirvok-window/groups/group_pages_feature.hpp"

#include <QLineEdit>

#include <algorithm>
#include <memory>

#include "mirvok-core/vocabulary/request.hpp"
#include "mirvok-window/groups/group_detail_pane.hpp"
#include "mirvok-window/groups/group_manage_page.hpp"
#include "mirvok-window/groups/group_roles.hpp"

namespace mirvok::window {

using core::WorkerRequest;

std::string group_display_name(const session::SessionModel& session, const ConversationKey& group) {
    // The member pointer is a projection: each row's `key` is compared with `group`.
    const auto row =
        std::ranges::find(session.conversation_rows, group, &core::ConversationSummary::key);
    if (row != session.conversation_rows.end()) {
        return row->title;
    }
    const auto entry =
        std::ranges::find(session.directory_entries, group, &core::DirectoryEntry::key);
    if (entry != session.directory_entries.end()) {
        return entry->name;
    }
    return std::string(kGroupFallbackName);
}

std::optional<std::size_t> listed_member_count(const session::SessionModel& session,
                                               const ConversationKey& group) {
    const auto members = session.group_members.find(group);
    if (members == session.group_members.end()) {
        return std::nullopt;
    }
    // Suspended entries are left out: a list of 5 with 2 suspended gives 3. An empty list gives 0,
    // which callers must keep apart from the nullopt of a group without a list.
    return static_cast<std::size_t>(std::ranges::count_if(
        members->second, [](const core::DirectoryEntry& m) { return !m.suspended; }));
}

GroupPagesFeature::GroupPagesFeature(WindowServices& services, HistoryFeature& history,
                                     WorkspaceFeature& workspace, DirectoryFeature& directory,
                                     ChatBackgroundFeature& chat_background,
                                     MenuHandlers& menu_handlers,
                                     UtilityWindowsFeature& utility_windows)
    : services_(services),
      history_(history),
      workspace_(workspace),
      directory_(directory),
      chat_background_(chat_background),
      menu_handlers_(menu_handlers),
      utility_windows_(utility_windows) {
    // Both factories hold `this`, and so do the pages they make. The destructor clears the
    // factories through utility_windows_, which must therefore outlive this feature.
    utility_windows_.group_details_page = [this](const ConversationKey& group, QWidget* parent) {
        return new GroupDetailPage(*this, group, parent);
    };
    utility_windows_.group_manage_page = [this](const ConversationKey& group, QWidget* parent) {
        return new GroupManagePage(*this, group, parent);
    };
}

GroupPagesFeature::~GroupPagesFeature() {
    utility_windows_.group_details_page = nullptr;
    utility_windows_.group_manage_page = nullptr;
}

void GroupPagesFeature::reload_group_settings(const ConversationKey& group) {
    // On a refusal the old error stays, so the page does not look as if a reload were under way.
    if (services_.post_command(std::make_unique<WorkerRequest::LoadGroupProfile>(group))) {
        group_settings_error.reset();
    }
    services_.request_render();
}

void GroupPagesFeature::reload_group_members(const ConversationKey& group) {
    if (services_.post_command(std::make_unique<WorkerRequest::LoadGroupMembers>(group))) {
        menu_handlers_.group_member_notice.reset();
    }
    services_.request_render();
}

void GroupPagesFeature::rename_group(const ConversationKey& group) {
    const QLineEdit* input = workspace_.group_settings_name_input();
    // A missing input counts as an empty name. "  Team A " is posted as "Team A", while a name of
    // blanks alone trims to nothing and posts no request.
    const std::string name = input != nullptr ? input->text().trimmed().toStdString() : "";
    // The role is read at the time of the click, since it can have changed after the page was
    // built.
    const std::uint8_t role = my_group_role(services_.session_model(), group);
    if (name.empty() || (role != core::kGroupRoleOwner && role != core::kGroupRoleAdministrator)) {
        return;
    }
    services_.post_command(std::make_unique<WorkerRequest::RenameGroup>(group, name));
    services_.request_render();
}

void GroupPagesFeature::run_group_action(const ConversationKey& group, std::uint8_t action,
                                         std::uint8_t value) {
    menu_handlers_.run_group_action(group, action, value);
}

void GroupPagesFeature::open_group_page(const ConversationKey& group, std::uint8_t page) {
    utility_windows_.open_utility_window(utility_kind(UtilityKind::GroupPage, page, group));
}

// The error slot is shared by all groups, so news about one group must leave an error of another
// in place.
void GroupPagesFeature::clear_settings_error_of(const ConversationKey& group) {
    if (group_settings_error && group_settings_error->group == group) {
        group_settings_error.reset();
    }
}

}  // namespace mirvok::window

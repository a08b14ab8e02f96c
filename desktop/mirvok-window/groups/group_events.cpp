// The group events of the profile window and the management page; each runs before the model
// takes the event, so the saved state it compares with is the one held until now.
#include <algorithm>
#include <memory>

#include "mirvok-core/vocabulary/request.hpp"
#include "mirvok-window/groups/group_pages_feature.hpp"

namespace mirvok::window {

using core::WorkerRequest;

void GroupPagesFeature::on(const E::GroupProfileLoaded& event) {
    clear_settings_error_of(event.group);
    if (directory_.directory_load_state != directory_load::kLoaded) {
        return;
    }
    const auto& entries = services_.session_model().directory_entries;
    const bool listed_saved =
        std::ranges::find(entries, event.group, &core::DirectoryEntry::key) != entries.end();
    if (listed_saved != event.settings.saved) {
        services_.post_command(std::make_unique<WorkerRequest::RefreshDirectory>());
    }
}

void GroupPagesFeature::on(const E::GroupProfileLoadFailed& event) {
    if (services_.session_model().is_open(event.group)) {
        group_settings_error = GroupSettingsError{event.group, event.text};
    }
}

void GroupPagesFeature::on(const E::GroupActionDone& event) {
    clear_settings_error_of(event.group);
}

void GroupPagesFeature::on(const E::GroupNameChanged& event) {
    services_.submit(std::make_unique<WorkerRequest::LoadGroupName>(event.group));
}

void GroupPagesFeature::on(const E::GroupProfileChanged& event) {
    services_.submit(std::make_unique<WorkerRequest::LoadGroupProfile>(event.group));
}

void GroupPagesFeature::on(const E::GroupMemberStateChanged& event) {
    if (!services_.session_model().is_open(event.group)) {
        return;
    }
    history_.load_group_members(event.group);
    services_.submit(std::make_unique<WorkerRequest::LoadGroupProfile>(event.group));
}

}  // namespace mirvok::window

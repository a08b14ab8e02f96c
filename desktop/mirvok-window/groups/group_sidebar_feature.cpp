/*
 * Stands between the sidebar widget and the shared state: it reads the session model for what to
 * show and turns the sidebar's actions into worker commands, avatar fetches and render requests.
 * The workspace's sidebar target guards the actions, so a late click or avatar batch for another
 * group has no effect. The search input lives in the workspace state, and each change of its text
 * forgets which avatars were asked for before a render is requested.
 */
#include "mirvok-window/groups/group_sidebar_feature.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "mirvok-window/groups/group_sidebar_rows.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

GroupSidebarFeature::~GroupSidebarFeature() {
    // Its input calls back here on a change: it goes first.
    workspace_.group_sidebar.member_search.reset();
}

std::optional<ConversationKey> GroupSidebarFeature::shown_group() const {
    const session::SessionModel& session = services_.session_model();
    // A target left over from another conversation does not match the open one, so the sidebar
    // stays away without the target being cleared.
    if (!session.open_conversation ||
        workspace_.group_sidebar_target != session.open_conversation ||
        session.disbanded_groups.contains(*session.open_conversation)) {
        return std::nullopt;
    }
    return session.open_conversation;
}

void GroupSidebarFeature::renew_member_search() {
    auto input = std::make_unique<QLineEdit>();
    input->setObjectName(QStringLiteral("sidebar-member-search"));
    input->setPlaceholderText(QStringLiteral("搜索群成员"));
    QObject::connect(input.get(), &QLineEdit::textChanged, input.get(),
                     [this] { member_query_changed(); });
    // The assignment deletes the input held before, and its connection goes with it.
    workspace_.group_sidebar.member_search = std::move(input);
}

QString GroupSidebarFeature::member_query() const {
    const QLineEdit* input = workspace_.group_sidebar.member_search.get();
    return input ? sidebar_member_query(input->text()) : QString();
}

void GroupSidebarFeature::member_query_changed() {
    // Keys asked for under the former query may be asked for again; the cache and queue tests
    // still keep out those already there.
    workspace_.group_sidebar.avatar_requested.clear();
    services_.request_render();
}

const std::vector<core::DirectoryEntry>* GroupSidebarFeature::members_of(
    const ConversationKey& group) const {
    const auto& members = services_.session_model().group_members;
    const auto found = members.find(group);
    return found == members.end() ? nullptr : &found->second;
}

bool GroupSidebarFeature::manages(const ConversationKey& group) const {
    const std::uint8_t role = my_group_role(services_.session_model(), group);
    return role != core::kGroupRoleMember && role != core::kGroupRoleUnknown;
}

std::optional<std::string> GroupSidebarFeature::notice_of(const ConversationKey& group) const {
    const auto& states = services_.session_model().group_states;
    const auto found = states.find(group);
    // No profile yields no value, while a blank notice yields an empty string; the sidebar tells
    // loading from having no announcement by this difference.
    if (found == states.end()) {
        return std::nullopt;
    }
    return std::string(utf8::trim(found->second.notice));
}

void GroupSidebarFeature::retry_sidebar_section(const ConversationKey& group,
                                                std::uint8_t section) {
    if (workspace_.group_sidebar_target != group) {
        return;
    }
    const bool members = section == kSidebarMembers;
    core::RequestPtr request;
    if (members) {
        request = std::make_unique<core::WorkerRequest::LoadGroupMembers>(group);
    } else {
        request = std::make_unique<core::WorkerRequest::LoadGroupProfile>(group);
    }
    // The error goes only once the command was taken; otherwise it stays on show along with its
    // retry button.
    if (services_.post_command(std::move(request))) {
        (members ? member_error : announcement_error).reset();
    }
    services_.request_render();
}

void GroupSidebarFeature::request_member_avatars(const ConversationKey& group,
                                                 std::vector<ConversationKey> keys) {
    // A held media refresh holds the avatar requests back too.
    if (workspace_.group_sidebar_target != group || workspace_.media_refresh_held) {
        return;
    }
    std::unordered_set<ConversationKey>& requested = workspace_.group_sidebar.avatar_requested;
    for (ConversationKey& key : keys) {
        // The insert runs first and marks the key even when it is cached or queued, so a repeated
        // key ends at this first test. The set keeps its own copy, which leaves the key free to be
        // moved into the queue.
        if (!requested.insert(key).second || avatars_.cache.contains(key) ||
            std::ranges::find(avatars_.fetch_queue, key) != avatars_.fetch_queue.end()) {
            continue;
        }
        avatars_.fetch_queue.push_back(std::move(key));
    }
    avatars_.start_avatar_fetches();
}

}  // namespace mirvok::window

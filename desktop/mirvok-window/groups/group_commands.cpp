/*
 * Handles the member list, its context menu and the group invitation by turning clicks into worker
 * requests. Roles and members are looked up in the session model at each call, so no copy here can
 * go stale. `submit_group_invite` records `pending_invite` once its request is accepted, which
 * blocks further picks and submissions until `apply_group_invite_result` resets it. State changes
 * come first and `request_render` last, so that the render sees the new state.
 */
#include "mirvok-window/groups/group_commands.hpp"

#include <QLineEdit>
#include <QMenu>

#include <algorithm>
#include <memory>

#include "mirvok-core/vocabulary/request.hpp"
#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/groups/member_menu.hpp"
#include "mirvok-window/groups/member_page_view.hpp"
#include "mirvok-window/groups/member_pages.hpp"
#include "mirvok/input_checks.hpp"

namespace mirvok::window {

using core::WorkerRequest;

// An invitee who is suspended counts as absent: with invitees a and b, and b suspended in the
// list, the result is false. An empty invitee list would give true, but `submit_group_invite`
// never stores one.
bool members_all_present(const PendingInvite& invite, const ConversationKey& group,
                         std::span<const core::DirectoryEntry> members) {
    return invite.group == group &&
           std::ranges::all_of(invite.invitees, [&](const std::string& uid) {
               return std::ranges::any_of(members, [&](const core::DirectoryEntry& m) {
                   return m.key.channel_id == uid && !m.suspended;
               });
           });
}

bool manages_group(std::uint8_t role) {
    return role == core::kGroupRoleOwner || role == core::kGroupRoleAdministrator;
}

std::uint64_t member_clock_seconds(const WindowServices& services) {
    // The clamp has to come before the cast: a clock at -5 seconds would otherwise wrap to
    // 18446744073709551611 instead of giving 0.
    return static_cast<std::uint64_t>(std::max<qint64>(0, services.local_now().toSecsSinceEpoch()));
}

GroupMembersFeature::GroupMembersFeature(WindowServices& services, WorkspaceFeature& workspace,
                                         MenuHandlers& menu_handlers,
                                         AvatarFetching& avatar_fetching,
                                         UtilityWindowsFeature& utility_windows,
                                         ContactCardFeature& contact_card)
    : services_(services),
      workspace_(workspace),
      menu_handlers_(menu_handlers),
      avatar_fetching_(avatar_fetching),
      utility_windows_(utility_windows),
      contact_card_(contact_card) {
    // Both callbacks capture `this`, so they may stay installed only while the feature lives.
    utility_windows_.group_member_pages = [this](const UtilityWindowKind& kind, QScrollArea& scroll,
                                                 QWidget* parent) {
        return build_group_member_page(*this, kind, scroll, parent);
    };
    utility_windows_.members_page_opened = [this] {
        // The index is shared by all groups, so a page reached in a large group may not exist in
        // the next one.
        member_page = 0;
        services_.request_render();
    };
}

// Uninstalls the constructor's callbacks, so the utility windows must outlive this feature.
GroupMembersFeature::~GroupMembersFeature() {
    utility_windows_.group_member_pages = nullptr;
    utility_windows_.members_page_opened = nullptr;
}

QString GroupMembersFeature::member_query() const {
    // The qualifier is needed: a plain `member_query` would find this method, which hides the free
    // function.
    return window::member_query(utility_windows_.member_filter_input());
}

void GroupMembersFeature::show_member_page(std::size_t page) {
    member_page = page;
    services_.request_render();
}

void GroupMembersFeature::reload_group_members(const ConversationKey& group) {
    // A refused request leaves the notice standing. The reference below points into the menu
    // handlers, so the reset takes effect there, and a notice for another group is kept.
    if (services_.post_command(std::make_unique<WorkerRequest::LoadGroupMembers>(group))) {
        std::optional<GroupMemberNotice>& notice = menu_handlers_.group_member_notice;
        if (notice && notice->group == group) {
            notice.reset();
        }
    }
    services_.request_render();
}

void GroupMembersFeature::show_member_details(const ConversationKey& group, const std::string& uid,
                                              const std::string& name) {
    // The call can come from a menu that was opened earlier, when another group may have been
    // open.
    if (services_.session_model().is_open(group)) {
        contact_card_.open_contact_card(FriendCandidate{uid, name, {}});
    }
}

void GroupMembersFeature::open_member_menu(const ConversationKey& group,
                                           const core::DirectoryEntry& member, QPoint global,
                                           QWidget* parent) {
    const session::SessionModel& session = services_.session_model();
    const std::uint64_t now = member_clock_seconds(services_);
    const MemberMenuContext context =
        member_menu_context(group, member, my_group_role(session, group), session.own_user_id, now);
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("group-member-menu"));
    // `popup` returns at once, so the menu has to outlive this call and frees itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Turns null when the feature is destroyed, so the handler tests it before using `this`.
    // Group, uid and name are captured by copy because the locals and references here are gone by
    // the time of the click.
    QPointer<QObject> alive(&context_);
    member_context_menu(context, *menu, menu_handlers_,
                        [this, alive, group, uid = context.member_uid, name = context.member_name] {
                            if (alive) {
                                show_member_details(group, uid, name);
                                services_.request_render();
                            }
                        });
    menu->popup(global);
}

std::optional<std::string> GroupMembersFeature::read_directory_query(
    const ConversationKey& group) const {
    const QLineEdit* input = workspace_.invite_search_input();
    if (input == nullptr) {
        return std::nullopt;
    }
    std::string text = input->text().trimmed().toStdString();
    // Only ASCII letters change; the bytes of multi-byte UTF-8 characters fall outside the range
    // and stay as they are.
    std::ranges::transform(text, text.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    const session::SessionModel& session = services_.session_model();
    if (!manages_group(my_group_role(session, group)) || !is_bot_id(text)) {
        return std::nullopt;
    }
    // Suspended members count as present here too. While no member list is loaded for the group,
    // this check is skipped and the id passes.
    if (const auto members = session.group_members.find(group);
        members != session.group_members.end() &&
        std::ranges::any_of(members->second, [&](const core::DirectoryEntry& m) {
            return m.key.channel_id == text;
        })) {
        return std::nullopt;
    }
    return text;
}

std::size_t GroupMembersFeature::invitee_count(const ConversationKey& group) const {
    const std::optional<std::string> bot = read_directory_query(group);
    // Follows the merging rule of `submit_group_invite`: three picks and a new bot id give 4, but
    // 3 if the bot is already picked.
    return invite_selection.size() + (bot && !invite_selection.contains(*bot) ? 1 : 0);
}

void GroupMembersFeature::toggle_invitee(const std::string& uid) {
    if (pending_invite) {
        return;
    }
    // `erase` returns how many entries it removed, so 0 means the uid was not picked and is
    // inserted.
    if (!invite_selection.erase(uid)) {
        invite_selection.insert(uid);
    }
    services_.request_render();
}

void GroupMembersFeature::submit_group_invite(const ConversationKey& group) {
    if (pending_invite ||
        my_group_role(services_.session_model(), group) == core::kGroupRoleUnknown) {
        return;
    }
    std::vector<std::string> invitees(invite_selection.begin(), invite_selection.end());
    if (std::optional<std::string> bot = read_directory_query(group);
        bot && !invite_selection.contains(*bot)) {
        invitees.push_back(std::move(*bot));
    }
    if (invitees.empty()) {
        return;
    }
    // The list is not moved into the request, because the pending invitation takes it over below.
    if (services_.submit(
            std::make_unique<WorkerRequest::ChangeGroupMembers>(false, group, invitees))) {
        services_.show_status({});
        pending_invite = PendingInvite{group, std::move(invitees)};
        invite_error.reset();
    } else {
        // The picks stay untouched, so the same invitation can be submitted again.
        services_.show_status(std::string(kBusyText));
        invite_error = GroupMemberNotice{group, std::string(kQueueBusyRetryText)};
    }
    services_.request_render();
}

std::optional<std::string_view> GroupMembersFeature::apply_group_invite_result(
    const ConversationKey& group, bool needs_approval) {
    // The first result ends the invitation, so a second one for it finds nothing pending and
    // yields no second text.
    if (!pending_invite || pending_invite->group != group) {
        return std::nullopt;
    }
    pending_invite.reset();
    invite_error.reset();
    // The picks belong to the open group; if the user has moved on to another, they are not this
    // invitation's to clear.
    if (services_.session_model().is_open(group)) {
        invite_selection.clear();
    }
    services_.request_render();
    return needs_approval ? kInviteAwaitsApprovalText : kInvitedText;
}

}  // namespace mirvok::window

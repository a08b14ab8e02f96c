/*
 * Carries out group requests: reading members, names, profiles, codes and invitations, and
 * changing groups and their membership. A handler checks for a signed-in client, makes the service
 * call, then updates the cached state or reads fresh data before returning an outcome. Leaving or
 * disbanding also has to reach the read reports, the real-time loop and the cache. Many failures
 * travel as events that name the group instead of as plain failure texts, so the receiver can tell
 * which group they belong to. A few handlers post an extra event ahead of their outcome.
 */
#include "mirvok-core/worker/group_requests.hpp"

#include <string>
#include <utility>

#include "mirvok-core/cache/avatars.hpp"
#include "mirvok-core/directory/friends_contacts.hpp"
#include "mirvok-core/groups/group_requests.hpp"
#include "mirvok-core/groups/invitations_moderation.hpp"
#include "mirvok-core/messages/conversation_sync.hpp"
#include "mirvok-core/messages/read_reports.hpp"
#include "mirvok-core/synced_cache/conversations.hpp"
#include "mirvok-core/worker/directory_requests.hpp"
#include "mirvok-core/worker/jobs/conversation_state.hpp"
#include "mirvok-core/worker/jobs/conversation_sync.hpp"
#include "mirvok-core/worker/jobs/group_attachment_jobs.hpp"
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

namespace mirvok::core {

namespace {

using R = WorkerRequest;
using E = WorkerEvent;

std::string signed_out_text() {
    return std::string(kSignInFirstText);
}

// Needs a signed-in client, which is used here unchecked. A failure is handed to the error report
// and does not stop the caller.
void drop_group_read_reports(DispatchState& state, const ConversationKey& group) {
    report_pending_group_check_error(drop_read_reports(*state.client, group, std::nullopt),
                                     state.context.events);
}

// Waits for room on the real-time queue; only a closed queue is reported.
void tell_realtime_group_ended(DispatchState& state, const ConversationKey& group, bool disbanded,
                               std::string_view closed_text) {
    RealtimeCommand command = disbanded ? RealtimeCommand{RealtimeCommand::GroupDisbanded{group}}
                                        : RealtimeCommand{RealtimeCommand::GroupLeft{group}};
    if (!send_realtime_command_blocking(state.context.realtime, std::move(command))) {
        // The failure is posted as a separate event under the cache scope, and the caller carries
        // on with its own steps and answer.
        post_operation_failed(state.context.events, OperationScope::Cache,
                              std::string(closed_text));
    }
}

Outcome members(DispatchState& state, const R::LoadGroupMembers& request) {
    constexpr auto scope = OperationScope::Directory;
    const ConversationKey& group = request.group;
    // Being signed out is turned into the same error form as a failed fetch, so both leave through
    // the one failure event below. The conditional also keeps the client from being used when it
    // is absent.
    expected<GroupMemberList, std::string> list =
        state.client ? fetch_group_members(*state.client, group) : unexpected(signed_out_text());
    if (!list) {
        return outcome_event(
            scope, std::make_unique<E::GroupMembersLoadFailed>(group, std::move(list.error())));
    }
    return outcome_event(scope,
                         std::make_unique<E::GroupMembersLoaded>(group, std::move(list->members)));
}

Outcome name(DispatchState& state, const R::LoadGroupName& request) {
    constexpr auto scope = OperationScope::GroupName;
    if (!state.client) {
        return outcome_failure(scope, signed_out_text());
    }
    auto fetched = fetch_group_name(*state.client, request.group);
    if (!fetched) {
        return outcome_failure(scope, std::move(fetched.error()));
    }
    // The title is stored before the event below moves the text out of `fetched`. The call returns
    // nothing to check, so the answer is sent either way.
    store_conversation_title(account_cache_of(state), state.context.events, request.group,
                             *fetched);
    return outcome_event(scope,
                         std::make_unique<E::GroupTitleLoaded>(request.group, std::move(*fetched)));
}

Outcome profile(DispatchState& state, const R::LoadGroupProfile& request) {
    constexpr auto scope = OperationScope::GroupSettings;
    const ConversationKey& group = request.group;
    expected<GroupProfile, std::string> fetched =
        state.client ? fetch_group_profile(*state.client, group) : unexpected(signed_out_text());
    if (!fetched) {
        return outcome_event(
            scope, std::make_unique<E::GroupProfileLoadFailed>(group, std::move(fetched.error())));
    }
    // A profile that says the group is disbanded is handled as the end of the group: a plain load
    // is then answered with `GroupLeft`, carrying the disband action and the value 0, and no
    // settings are sent.
    if (fetched->disbanded) {
        drop_group_read_reports(state, group);
        // The conversation is marked and not deleted. A cache error is reported on its own and
        // does not keep the real-time loop from being told.
        if (cache::CacheDb* cache = account_cache_of(state)) {
            report_cache_error(cache::mark_group_disbanded(*cache, group), state.context.events);
        }
        tell_realtime_group_ended(state, group, true, kDisbandedHandOverFailedText);
        return outcome_event(
            scope, std::make_unique<E::GroupLeft>(group, std::nullopt, kGroupActionDisband, 0));
    }
    // The name is optional in a profile. When present, it goes to the cache and out as its own
    // title event ahead of the settings, and when absent the cached title is left as it is.
    if (fetched->name) {
        store_conversation_title(account_cache_of(state), state.context.events, group,
                                 *fetched->name);
        post_event(state.context.events,
                   std::make_unique<E::GroupTitleLoaded>(group, std::move(*fetched->name)));
    }
    return outcome_event(scope,
                         std::make_unique<E::GroupProfileLoaded>(group, fetched->settings()));
}

// Leave (3) or disband (4) went through on the service.
Outcome end_group(DispatchState& state, const R::GroupAction& request, bool disband) {
    // The service has already accepted the change, so no step from here on turns the answer into a
    // failure. Each local step reports its own error and the next one still runs.
    const ConversationKey& group = request.group;
    EventSender& events = state.context.events;
    drop_group_read_reports(state, group);
    tell_realtime_group_ended(state, group, disband, kGroupEndHandOverFailedText);
    if (cache::CacheDb* cache = account_cache_of(state)) {
        // A disbanded group keeps its conversation, marked as disbanded, while a group that was
        // left loses it. The cached avatar is deleted in both cases.
        report_cache_error(disband ? cache::mark_group_disbanded(*cache, group)
                                   : cache::delete_conversation(*cache, group),
                           events);
        report_cache_error(cache::delete_avatar(*cache, group), events);
    }
    // Stays empty when the service deletes the conversation. Otherwise it carries the error text
    // inside `GroupLeft`, so the receiver learns that the group has ended and that the clean-up
    // did not go through.
    std::optional<std::string> cleanup;
    if (auto deleted = delete_conversation(*state.client, group); !deleted) {
        cleanup = std::move(deleted.error().message);
    }
    return outcome_event(
        OperationScope::GroupManage,
        std::make_unique<E::GroupLeft>(group, std::move(cleanup), request.action, request.value));
}

Outcome group_action(DispatchState& state, const R::GroupAction& request) {
    constexpr auto scope = OperationScope::GroupManage;
    if (!state.client) {
        return outcome_failure(scope, signed_out_text());
    }
    ApiClient& client = *state.client;
    // The qualified name reaches the service call, which shares its name with this function in the
    // unnamed namespace.
    if (auto acted =
            mirvok::core::group_action(client, request.group, request.action, request.value);
        !acted) {
        return outcome_failure(scope, std::move(acted.error()));
    }
    const GroupActionKind kind = group_action_kind(request.action);
    // Both kinds finish in `end_group`, so the settings refresh further down is not attempted for
    // a group the user is no longer in.
    if (kind == GroupActionKind::Leave || kind == GroupActionKind::Disband) {
        return end_group(state, request, kind == GroupActionKind::Disband);
    }
    // Only this kind changes the list of saved groups, so only it reads that list again. A failed
    // read is posted separately and does not stop the settings refresh, so one request can give
    // both a saved-groups failure and `GroupActionDone`.
    if (kind == GroupActionKind::SavedGroup) {
        auto saved = fetch_my_groups(client);
        if (saved) {
            post_event(state.context.events,
                       std::make_unique<E::SavedGroupsLoaded>(std::move(*saved)));
        } else {
            post_operation_failed(state.context.events, OperationScope::SavedGroups,
                                  std::string(kSavedGroupsRefreshFailedPrefix) + saved.error());
        }
    }
    auto settings = fetch_group_settings(client, request.group);
    // The action itself has gone through by now. The prefix marks the failure as one of the
    // refresh, not of the action.
    if (!settings) {
        return outcome_failure(scope, std::string(kGroupRefreshFailedPrefix) + settings.error());
    }
    return outcome_event(scope,
                         std::make_unique<E::GroupActionDone>(request.group, std::move(*settings)));
}

// After a member change: the group's fresh member list, or the event `on_failure` makes of the
// refresh's text.
template <class MakeFailure>
Outcome refreshed_members(ApiClient& client, OperationScope scope, const ConversationKey& group,
                          MakeFailure on_failure) {
    // Callers must have checked the sign-in and finished the change first. They choose the failure
    // event through `on_failure`, since the same refresh error is worded and typed differently
    // after different changes.
    auto list = fetch_group_members(client, group);
    if (!list) {
        return outcome_event(scope, on_failure(std::move(list.error())));
    }
    return outcome_event(scope,
                         std::make_unique<E::GroupMembersLoaded>(group, std::move(list->members)));
}

EventPtr member_action_failed(const ConversationKey& group, std::string text) {
    return std::make_unique<E::GroupMemberActionFailed>(group, std::move(text));
}

Outcome manage_member(DispatchState& state, const R::ManageGroupMember& request) {
    constexpr auto scope = OperationScope::GroupMembers;
    const ConversationKey& group = request.group;
    if (!state.client) {
        return outcome_event(scope, member_action_failed(group, signed_out_text()));
    }
    // The action number is reduced to a yes or no before the call: 0 gives `false`, while 1, 2 or
    // any other number gives `true`. The value is passed on unchanged.
    if (auto managed = manage_group_member(*state.client, group, request.member_uid,
                                           request.action != 0, request.value);
        !managed) {
        return outcome_event(scope, member_action_failed(group, std::move(managed.error())));
    }
    // A failed refresh uses the same event as a failed action here and adds no prefix, so the text
    // alone tells the two apart.
    return refreshed_members(*state.client, scope, group, [&](std::string text) {
        return member_action_failed(group, std::move(text));
    });
}

Outcome change_manager(DispatchState& state, const R::ChangeGroupManager& request) {
    constexpr auto scope = OperationScope::GroupMembers;
    const ConversationKey& group = request.group;
    if (!state.client) {
        return outcome_event(scope, member_action_failed(group, signed_out_text()));
    }
    // Here the action is passed on as it came, not reduced to a yes or no as in `manage_member`.
    if (auto changed =
            change_group_manager(*state.client, group, request.member_uid, request.action);
        !changed) {
        return outcome_event(
            scope,
            member_action_failed(group, std::string(kRoleChangeFailedPrefix) + changed.error()));
    }
    // The role has already changed, so a failed read is sent as `GroupMembersRefreshFailed`, an
    // event type of its own, and not as a failed member action.
    return refreshed_members(*state.client, scope, group, [&](std::string text) -> EventPtr {
        return std::make_unique<E::GroupMembersRefreshFailed>(
            group, std::string(kRoleRefreshFailedPrefix) + text);
    });
}

Outcome qr_code(DispatchState& state, const R::LoadGroupQrCode& request) {
    constexpr auto scope = OperationScope::GroupQr;
    // The error text, whether from the sign-in check or the service, ends up in a failure event
    // that names the group, so it can be matched to the code that was asked for.
    expected<GroupQrCode, std::string> code = state.client
                                                  ? fetch_group_qrcode(*state.client, request.group)
                                                  : unexpected(signed_out_text());
    if (!code) {
        return outcome_event(
            scope, std::make_unique<E::GroupQrCodeFailed>(request.group, std::move(code.error())));
    }
    return outcome_event(
        scope, std::make_unique<E::GroupQrCodeLoaded>(request.group, std::move(code->qrcode),
                                                      std::move(code->expire)));
}

Outcome accept_invite(DispatchState& state, const R::AcceptGroupInvite& request) {
    constexpr auto scope = OperationScope::GroupInvite;
    const ConversationKey& group = request.group;
    expected<void, std::string> accepted =
        state.client ? accept_group_invite(*state.client, group, request.invite_no)
                     : unexpected(signed_out_text());
    // Signed-out requests leave here as well, which is why the member read below can use the
    // client without another check. The failure carries the invitation number, as one group can
    // have several invitations.
    if (!accepted) {
        return outcome_event(scope, std::make_unique<E::GroupInviteFailed>(
                                        group, request.invite_no, std::move(accepted.error())));
    }
    // The approval stands whether or not the members can be read again.
    if (auto list = fetch_group_members(*state.client, group)) {
        // This is posted at once and so precedes `GroupInviteAccepted`, which still has to pass
        // the tail's session check. When the read fails, only the acceptance is sent.
        post_event(state.context.events,
                   std::make_unique<E::GroupMembersLoaded>(group, std::move(list->members)));
    }
    return outcome_event(scope, std::make_unique<E::GroupInviteAccepted>(group, request.invite_no));
}

Outcome load_invite(DispatchState& state, const R::LoadGroupInvite& request) {
    constexpr auto scope = OperationScope::GroupInvite;
    const ConversationKey& group = request.group;
    // This only reads the invitation and changes nothing locally. Its failures use the same event
    // as a failed acceptance, told apart by neither type nor scope.
    expected<GroupInviteDetails, std::string> invite =
        state.client ? fetch_group_invite(*state.client, group, request.invite_no)
                     : unexpected(signed_out_text());
    if (!invite) {
        return outcome_event(scope, std::make_unique<E::GroupInviteFailed>(
                                        group, request.invite_no, std::move(invite.error())));
    }
    return outcome_event(scope, std::make_unique<E::GroupInviteLoaded>(group, request.invite_no,
                                                                       std::move(*invite)));
}

Outcome create(DispatchState& state, const R::CreateGroup& request) {
    constexpr auto scope = OperationScope::Directory;
    if (!state.client) {
        return outcome_failure(scope, signed_out_text());
    }
    // The created group goes straight into the event. Nothing is written to the cache here, and
    // the members are not read again.
    auto created = create_group(*state.client, request.name, request.member_uids);
    if (!created) {
        return outcome_failure(scope, std::move(created.error()));
    }
    return outcome_event(scope, std::make_unique<E::GroupCreated>(std::move(*created)));
}

Outcome rename(DispatchState& state, const R::RenameGroup& request) {
    constexpr auto scope = OperationScope::Directory;
    if (!state.client) {
        return outcome_failure(scope, signed_out_text());
    }
    if (auto renamed = rename_group(*state.client, request.group, request.name); !renamed) {
        return outcome_failure(scope, std::move(renamed.error()));
    }
    // The requested name is stored and announced as it was sent, without reading it back from the
    // service. This happens only after the service accepted it, so a refused name never replaces
    // the cached title.
    store_conversation_title(account_cache_of(state), state.context.events, request.group,
                             request.name);
    return outcome_event(scope, std::make_unique<E::GroupRenamed>(request.group, request.name));
}

Outcome notice(DispatchState& state, const R::UpdateGroupNotice& request) {
    // Starts as the signed-out failure and is replaced once a client is there to ask. Value and
    // error are both strings, so the `unexpected` wrapper is what separates a saved notice from an
    // error text.
    expected<std::string, std::string> saved = unexpected(signed_out_text());
    if (state.client) {
        if (auto updated = update_group_notice(*state.client, request.group, request.notice)) {
            saved = request.notice;
        } else {
            saved = unexpected(std::move(updated.error()));
        }
    }
    // Success and failure share this one event, so the tail sees an ordinary event in both cases
    // and makes no `OperationFailed` from it.
    return outcome_event(OperationScope::GroupAnnouncement,
                         std::make_unique<E::GroupNoticeUpdated>(std::move(saved), request.group));
}

Outcome remove_members(DispatchState& state, const R::ChangeGroupMembers& request) {
    constexpr auto scope = OperationScope::GroupMembers;
    const ConversationKey& group = request.group;
    if (!state.client) {
        return outcome_event(scope, member_action_failed(group, signed_out_text()));
    }
    // The last argument selects removal. All listed members go in one call, so one failure event
    // answers for the whole list.
    if (auto removed = change_group_members(*state.client, group, request.member_uids, true);
        !removed) {
        return outcome_event(
            scope,
            member_action_failed(group, std::string(kRemoveMembersFailedPrefix) + removed.error()));
    }
    // The members are already removed at this point. The event type is the same as for a failed
    // removal, and the different prefix tells the receiver that only the refresh failed.
    return refreshed_members(*state.client, scope, group, [&](std::string text) {
        return member_action_failed(group, std::string(kRemovedRefreshFailedPrefix) + text);
    });
}

Outcome invite_members(DispatchState& state, const R::ChangeGroupMembers& request) {
    // This scope decides how the tail sends the answer: outcomes under it wait for room in the
    // event queue, and that covers the plain failures below too.
    constexpr auto scope = OperationScope::GroupInviteSubmit;
    const ConversationKey& group = request.group;
    if (!state.client) {
        return outcome_failure(scope, signed_out_text());
    }
    auto approval = invite_group_members(*state.client, group, request.member_uids);
    if (!approval) {
        return outcome_failure(scope, std::move(approval.error()));
    }
    // Sent before the members are read again, so the result of the submission arrives first and
    // does not depend on that read. It also goes out ahead of the tail's session check.
    send_event_blocking(state.context.events,
                        std::make_unique<E::GroupInviteSubmitted>(group, *approval));
    auto list = fetch_group_members(*state.client, group);
    // The event is built by hand because `outcome_failure` would put the submit scope into it.
    // This way the receiver sees a directory failure, while the outcome keeps the scope that
    // selects the blocking send.
    if (!list) {
        // Delivered by the tail like this case's other answers, with the blocking send.
        return outcome_event(scope, std::make_unique<E::OperationFailed>(
                                        std::string(kInvitedRefreshFailedPrefix) + list.error(),
                                        OperationScope::Directory));
    }
    return outcome_event(scope,
                         std::make_unique<E::GroupMembersLoaded>(group, std::move(list->members)));
}

}  // namespace

std::optional<Outcome> handle(DispatchState& state, const R::LoadGroupMembers& request) {
    return members(state, request);
}

std::optional<Outcome> handle(DispatchState& state, const R::LoadGroupName& request) {
    return name(state, request);
}

std::optional<Outcome> handle(DispatchState& state, const R::LoadGroupProfile& request) {
    return profile(state, request);
}

std::optional<Outcome> handle(DispatchState& state, const R::GroupAction& request) {
    return group_action(state, request);
}

std::optional<Outcome> handle(DispatchState& state, const R::ManageGroupMember& request) {
    return manage_member(state, request);
}

std::optional<Outcome> handle(DispatchState& state, const R::LoadGroupQrCode& request) {
    return qr_code(state, request);
}

std::optional<Outcome> handle(DispatchState& state, const R::AcceptGroupInvite& request) {
    return accept_invite(state, request);
}

std::optional<Outcome> handle(DispatchState& state, const R::LoadGroupInvite& request) {
    return load_invite(state, request);
}

std::optional<Outcome> handle(DispatchState& state, const R::CreateGroup& request) {
    return create(state, request);
}

std::optional<Outcome> handle(DispatchState& state, const R::RenameGroup& request) {
    return rename(state, request);
}

std::optional<Outcome> handle(DispatchState& state, const R::UpdateGroupNotice& request) {
    return notice(state, request);
}

std::optional<Outcome> handle(DispatchState& state, const R::ChangeGroupManager& request) {
    return change_manager(state, request);
}
// One request kind covers two different flows. Removal answers failures with an event naming the
// group, while inviting answers them as plain failures under the submit scope.
std::optional<Outcome> handle(DispatchState& state, const R::ChangeGroupMembers& change) {
    return change.remove ? remove_members(state, change) : invite_members(state, change);
}

}  // namespace mirvok::core

/*
 * Connects the timeline and the utility windows to the group invitation state through callbacks
 * that are installed on construction and cleared on destruction. A click on an invitation notice
 * becomes an InvitePair and goes to review_group_join_request; the QR page's button and first load
 * go to request_group_invite_qr. Both post a worker request, mark their state as waiting only once
 * it is queued, and then ask for a render. `qr` and `approvals` are the state shared by these
 * paths, and the callbacks read them in place.
 */
#include "mirvok-window/groups/group_invites_feature.hpp"

#include "mirvok-window/avatar/avatar_fetching.hpp"
#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/conversation_events.hpp"

namespace mirvok::window {

using core::WorkerRequest;

namespace {

bool manages(std::uint8_t role) {
    return role == core::kGroupRoleOwner || role == core::kGroupRoleAdministrator;
}

}  // namespace

// The destructor writes to the timeline and the utility windows again, so both must outlive this
// feature.
GroupInvitesFeature::GroupInvitesFeature(WindowServices& services, TimelineFeature& timeline,
                                         UtilityWindowsFeature& utility_windows,
                                         LocatedFeature& located)
    : services_(services),
      timeline_(timeline),
      utility_windows_(utility_windows),
      located_(located) {
    timeline_.join_review = [this](const ChatMessage& message) {
        return join_review_look(approvals, message,
                                my_group_role(services_.session_model(), message.conversation));
    };
    timeline_.join_review_clicked = [this](const ChatMessage& message) {
        if (const std::optional<InvitePair> pair = invite_pair(message)) {
            review_group_join_request(*pair);
        }
    };
    // The closure copies `group` because the reference ends with this call while the page's button
    // can be clicked much later.
    utility_windows_.group_qr_page = [this](const ConversationKey& group, QWidget* parent) {
        return new GroupQrPage(
            qr, group, [this, group] { request_group_invite_qr(group); }, parent);
    };
    utility_windows_.group_qr_first_load = [this](const ConversationKey& group) {
        request_group_invite_qr(group);
    };
    utility_windows_.pending_group_invite_notice = [this](const ConversationKey& group) {
        return pending_invite_notice(approvals, stored_messages(services_.session_model(), group));
    };
    utility_windows_.locate_group_invite_notice = [this](const ConversationKey& group,
                                                         std::uint64_t seq) {
        locate_group_invite_notice(group, seq);
    };
}

// Each callback holds `this`; one left installed would call into a destroyed feature.
GroupInvitesFeature::~GroupInvitesFeature() {
    timeline_.join_review = nullptr;
    timeline_.join_review_clicked = nullptr;
    utility_windows_.group_qr_page = nullptr;
    utility_windows_.group_qr_first_load = nullptr;
    utility_windows_.pending_group_invite_notice = nullptr;
    utility_windows_.locate_group_invite_notice = nullptr;
}

void GroupInvitesFeature::request_group_invite_qr(const ConversationKey& group) {
    if (qr.loading || my_group_role(services_.session_model(), group) == core::kGroupRoleUnknown) {
        return;
    }
    // `loading` is set only after the queue took the request: set on a refusal, it would turn away
    // later requests with no answer on its way to clear it.
    if (services_.post_command(std::make_unique<WorkerRequest::LoadGroupQrCode>(group))) {
        qr.loading = true;
        qr.error.reset();
    } else {
        qr.error = std::string(kQueueBusyRetryText);
    }
    services_.request_render();
}

void GroupInvitesFeature::review_group_join_request(const InvitePair& pair) {
    if (approvals.pending.contains(pair) || approvals.approved.contains(pair)) {
        return;
    }
    if (!manages(my_group_role(services_.session_model(), pair.group))) {
        return;
    }
    // The same click has two meanings. With no details stored for the pair it posts
    // LoadGroupInvite; once details with approved == false are stored and the pair is no longer
    // pending, the next click posts AcceptGroupInvite.
    const auto found = approvals.details.find(pair);
    core::RequestPtr request;
    if (found == approvals.details.end()) {
        request = std::make_unique<WorkerRequest::LoadGroupInvite>(pair.group, pair.invite_no);
    } else if (!found->second.approved) {
        request = std::make_unique<WorkerRequest::AcceptGroupInvite>(pair.group, pair.invite_no);
    } else {
        return;
    }
    // A refused request leaves the pair out of `pending`, so the next click can try again.
    if (services_.post_command(std::move(request))) {
        approvals.pending.insert(pair);
    }
    services_.request_render();
}

void GroupInvitesFeature::locate_group_invite_notice(const ConversationKey& group,
                                                     std::uint64_t seq) {
    // `group` and `seq` are captured by value, since the queued call runs after this function has
    // returned.
    QMetaObject::invokeMethod(
        &context_, [this, group, seq] { located_.open_message_context(group, seq, false); },
        Qt::QueuedConnection);
}

// `approvals.pending` stays, so coming back to the group cannot post a second request for a pair
// still waiting.
void GroupInvitesFeature::leave_conversation() {
    qr.reset();
    approvals.details.clear();
}

bool GroupInvitesFeature::dissolved(const ConversationKey& group) const {
    return services_.session_model().disbanded_groups.contains(group);
}

}  // namespace mirvok::window

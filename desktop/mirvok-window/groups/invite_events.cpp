// The group invites' part of the worker events; each passes on (the late step ends the loaded
// details' handling, after they are stored).
#include "mirvok-window/groups/group_invites_feature.hpp"

namespace mirvok::window {

using core::WorkerEvent;

// `qr` is one state for whichever group is open, so an answer for another group is dropped rather
// than drawn over it.
void GroupInvitesFeature::on(const WorkerEvent::GroupQrCodeLoaded& event) {
    if (!services_.session_model().is_open(event.group)) {
        return;
    }
    render_group_qr_image(qr, event.group, event.qr_text, event.expiry);
    services_.request_render();
}

void GroupInvitesFeature::on(const WorkerEvent::GroupQrCodeFailed& event) {
    if (!services_.session_model().is_open(event.group)) {
        return;
    }
    qr.loading = false;
    qr.error = event.text;
    services_.request_render();
}

// The request is over even for a dissolved group, but such a group gets no new approval. The erase
// comes first because the insert moves the pair away.
void GroupInvitesFeature::on(const WorkerEvent::GroupInviteAccepted& event) {
    InvitePair pair{event.group, event.invite_no};
    approvals.pending.erase(pair);
    if (!dissolved(event.group)) {
        approvals.approved.insert(std::move(pair));
    }
}

void GroupInvitesFeature::on(const WorkerEvent::GroupInviteLoaded& event) {
    // Keeps a late answer from bringing back details of a dissolved group.
    if (dissolved(event.group)) {
        return;
    }
    InvitePair pair{event.group, event.invite_no};
    approvals.pending.erase(pair);
    // Replaces details loaded earlier for the same pair.
    approvals.details[std::move(pair)] = event.invite;
    services_.request_render();
}

// With the pair no longer pending, join_review_look offers its button again, unless the pair is
// approved.
void GroupInvitesFeature::on(const WorkerEvent::GroupInviteFailed& event) {
    approvals.pending.erase(InvitePair{event.group, event.invite_no});
}

void GroupInvitesFeature::on(const WorkerEvent::GroupLeft& event) {
    approvals.forget_group(event.group);
}

}  // namespace mirvok::window

// The group invitation code and the join approvals of the main window (group_qr, join_approvals):
// their state, the two click handlers and their events.
//
// "生成二维码" asks for a code once at a time for the whole window and never for a role of 255
// (any known role may); an accepted request clears the status text and the panel error and
// loads, a refusal shows the busy status and "请求队列繁忙，请重试" in the panel. The review's
// click asks, unless its pair is pending or approved and only for an owner or admin, for the
// details first, then (unless they say approved) for the approval; accepted: the status text
// clears and the pair is pending; refused: the busy status.
//
// Events: a code or its failure applies only to the open conversation; loaded details are
// stored (their pair no longer pending) and an approval marks the pair approved, unless the group
// was dissolved; a failure ends the pending pair. Another conversation opening drops the code
// state and the loaded details, not the approved pairs; a left or dissolved group drops its
// pairs. The feature gives the "群二维码" page its body and first load, and the timeline its
// notices' review; it locates a group's waiting notice for the management page. UI thread only.
#pragma once

#include <QObject>

#include <cstdint>

#include "mirvok-window/chat_timeline/timeline_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/groups/group_qr.hpp"
#include "mirvok-window/groups/join_approvals.hpp"
#include "mirvok-window/located/located_feature.hpp"
#include "mirvok-window/utility_windows.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

class GroupInvitesFeature {
  public:
    GroupInvitesFeature(WindowServices& services, TimelineFeature& timeline,
                        UtilityWindowsFeature& utility_windows, LocatedFeature& located);
    ~GroupInvitesFeature();
    GroupInvitesFeature(const GroupInvitesFeature&) = delete;
    GroupInvitesFeature& operator=(const GroupInvitesFeature&) = delete;

    GroupQrState qr;
    JoinApprovals approvals;

    void request_group_invite_qr(const ConversationKey& group);
    void review_group_join_request(const InvitePair& pair);
    // "定位邀请通知": after the current update, the main window shows the notice at `seq` of the
    // group in its context, where its review is.
    void locate_group_invite_notice(const ConversationKey& group, std::uint64_t seq);
    // Another conversation opens.
    void leave_conversation();

    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::GroupQrCodeLoaded, K::GroupQrCodeFailed, K::GroupInviteAccepted,
                               K::GroupInviteLoaded, K::GroupInviteFailed, K::GroupLeft>;
    void on(const core::WorkerEvent::GroupQrCodeLoaded& event);
    void on(const core::WorkerEvent::GroupQrCodeFailed& event);
    void on(const core::WorkerEvent::GroupInviteAccepted& event);
    void on(const core::WorkerEvent::GroupInviteLoaded& event);
    void on(const core::WorkerEvent::GroupInviteFailed& event);
    void on(const core::WorkerEvent::GroupLeft& event);

  private:
    bool dissolved(const ConversationKey& group) const;

    WindowServices& services_;
    TimelineFeature& timeline_;
    UtilityWindowsFeature& utility_windows_;
    LocatedFeature& located_;
    // Deferred steps die with the feature.
    QObject context_;
};

}  // namespace mirvok::window

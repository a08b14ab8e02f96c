// The group member pages' feature: the member page index (one for every group, back to 0 when
// "群成员" opens), the member search, the invitation (its picks, the one pending invitation of
// the window, the last invitation error) and the member events.
//
// `submit_group_invite` does nothing while an invitation is pending or my role is unknown; the
// invitees are the picks plus the bot candidate (`read_directory_query`: a manager's typed bot id
// of a bot not in the group, trimmed, A to Z lowered); queued, the status is cleared and the
// invitation pending; refused, the busy status and "请求队列繁忙，请重试" as the error. An
// invitation ends with `apply_group_invite_result` for its group: on the worker's answer (42), or
// on a member list of the open group (71) that lists every invitee, none blacklisted; its text
// ("邀请成功" / "邀请已提交，等待审批") shows as a window notification. A failed invitation
// becomes "邀请失败：" + the text. For the open group, a member list (71) clears the member notice
// and takes its members out of the picks; a failed load (72) sets the notice
// "无法加载群成员：" + the text, a failed member action or refresh (73, 74) its text.
// The member notice is the menu handlers' (where refused member requests put theirs).
// UI thread only.
#pragma once

#include <QObject>
#include <QPoint>

#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-window/avatar/avatar_fetching.hpp"
#include "mirvok-window/chat/workspace_feature.hpp"
#include "mirvok-window/contact_card/contact_card_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/menu_handlers.hpp"
#include "mirvok-window/utility_windows.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

inline constexpr std::string_view kMembersLoadFailedPrefix = "无法加载群成员：";
inline constexpr std::string_view kInviteFailedPrefix = "邀请失败：";
inline constexpr std::string_view kInvitedText = "邀请成功";
inline constexpr std::string_view kInviteAwaitsApprovalText = "邀请已提交，等待审批";

struct PendingInvite {
    ConversationKey group;
    std::vector<std::string> invitees;
};

// The invitation's group matches and every invitee is listed and not blacklisted.
bool members_all_present(const PendingInvite& invite, const ConversationKey& group,
                         std::span<const core::DirectoryEntry> members);

// Owner or admin.
bool manages_group(std::uint8_t role);

// The window's clock in whole seconds since 1970 (0 before it): what mutes are measured against.
std::uint64_t member_clock_seconds(const WindowServices& services);

class GroupMembersFeature {
  public:
    // Gives the utility windows the member and invitation pages.
    GroupMembersFeature(WindowServices& services, WorkspaceFeature& workspace,
                        MenuHandlers& menu_handlers, AvatarFetching& avatar_fetching,
                        UtilityWindowsFeature& utility_windows, ContactCardFeature& contact_card);
    ~GroupMembersFeature();
    GroupMembersFeature(const GroupMembersFeature&) = delete;
    GroupMembersFeature& operator=(const GroupMembersFeature&) = delete;

    std::size_t member_page = 0;
    std::set<std::string> invite_selection;
    std::optional<PendingInvite> pending_invite;
    std::optional<GroupMemberNotice> invite_error;

    const std::optional<GroupMemberNotice>& group_member_error() const {
        return menu_handlers_.group_member_notice;
    }
    // The member search, trimmed and lowered.
    QString member_query() const;
    // A pager button: the page, then a render.
    void show_member_page(std::size_t page);
    // "刷新成员": 49 for the group; queued, the status and the group's member notice are cleared.
    void reload_group_members(const ConversationKey& group);
    // "查看详情": the member's card, only while the group is open.
    void show_member_details(const ConversationKey& group, const std::string& uid,
                             const std::string& name);
    // The member's context menu at `global`, built from the member as it is now.
    void open_member_menu(const ConversationKey& group, const core::DirectoryEntry& member,
                          QPoint global, QWidget* parent);

    std::optional<std::string> read_directory_query(const ConversationKey& group) const;
    // The picks plus a bot candidate that is not among them.
    std::size_t invitee_count(const ConversationKey& group) const;
    // A contact row's click: picked or unpicked, only while no invitation is pending.
    void toggle_invitee(const std::string& uid);
    void submit_group_invite(const ConversationKey& group);
    std::optional<std::string_view> apply_group_invite_result(const ConversationKey& group,
                                                              bool needs_approval);

    WindowServices& services() { return services_; }
    WorkspaceFeature& workspace() { return workspace_; }
    AvatarFetching& avatar_fetching() { return avatar_fetching_; }
    UtilityWindowsFeature& utility_windows() { return utility_windows_; }
    // Lives exactly as long as the feature: the pages' weak handle.
    QObject& lifetime() { return context_; }

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims =
        EventClaims<K::GroupMembersLoaded, K::GroupMembersLoadFailed, K::GroupMemberActionFailed,
                    K::GroupMembersRefreshFailed, K::GroupInviteSubmitted, K::OperationFailed>;
    void on(const E::GroupMembersLoaded& event);
    void on(const E::GroupMembersLoadFailed& event);
    void on(const E::GroupMemberActionFailed& event);
    void on(const E::GroupMembersRefreshFailed& event);
    void on(const E::GroupInviteSubmitted& event);
    void on(const E::OperationFailed& event);

  private:
    // The member notice of the open group.
    void note_for_open_group(const ConversationKey& group, std::string text);
    void notify_invite_result(const ConversationKey& group, std::optional<std::string_view> text);

    WindowServices& services_;
    WorkspaceFeature& workspace_;
    MenuHandlers& menu_handlers_;
    AvatarFetching& avatar_fetching_;
    UtilityWindowsFeature& utility_windows_;
    ContactCardFeature& contact_card_;
    // Menus and deferred steps act only while this lives.
    QObject context_;
};

}  // namespace mirvok::window

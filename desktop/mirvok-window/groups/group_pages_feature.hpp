// The group profile window ("群资料") and the management page ("群管理") of the open group: what
// both read beyond the session model, their actions, and the group events that keep them true.
//
// `group_settings_error` is the last failed profile load of the open group (49); a profile for
// that group (48), a completed action on it (50) or a queued retry clears it. Reloads, the rename
// and the switches post without waiting; a refusal shows "后台任务繁忙，请稍后重试" in the status
// line and changes nothing else. The rename posts a trimmed, non-empty name, by an owner or admin
// only. A save goes at once; leaving and disbanding ask first (the guarded confirmations).
// Events: 48 may reload the directory when the saved state it knows changed; 78 reloads the
// group's name, 79 its profile; 83 reloads the open group's members and profile. UI thread only.
#pragma once

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "mirvok-window/chat/workspace_feature.hpp"
#include "mirvok-window/chat_background/chat_background_feature.hpp"
#include "mirvok-window/chat_history/history_feature.hpp"
#include "mirvok-window/directory/directory_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/menu_handlers.hpp"
#include "mirvok-window/utility_windows.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

// The byte of `WorkerRequest::GroupAction`.
namespace group_action {
inline constexpr std::uint8_t kSave = 0;
inline constexpr std::uint8_t kMuteAll = 1;
inline constexpr std::uint8_t kInviteApproval = 2;
inline constexpr std::uint8_t kLeave = kLeaveGroup;
inline constexpr std::uint8_t kDisband = kDisbandGroup;
}  // namespace group_action

inline constexpr std::string_view kGroupFallbackName = "群聊";
inline constexpr std::string_view kGroupSettingsErrorPrefix = "无法加载群设置：";

struct GroupSettingsError {
    ConversationKey group;
    std::string text;
    bool operator==(const GroupSettingsError&) const = default;
};

// The group's title: its conversation row's (even an empty one), else its directory entry's
// name, else "群聊".
std::string group_display_name(const session::SessionModel& session, const ConversationKey& group);
// The members of the group's list who are not blacklisted; none without a list.
std::optional<std::size_t> listed_member_count(const session::SessionModel& session,
                                               const ConversationKey& group);

class GroupPagesFeature {
  public:
    // Gives the utility windows the group's profile body and its management page.
    GroupPagesFeature(WindowServices& services, HistoryFeature& history,
                      WorkspaceFeature& workspace, DirectoryFeature& directory,
                      ChatBackgroundFeature& chat_background, MenuHandlers& menu_handlers,
                      UtilityWindowsFeature& utility_windows);
    ~GroupPagesFeature();
    GroupPagesFeature(const GroupPagesFeature&) = delete;
    GroupPagesFeature& operator=(const GroupPagesFeature&) = delete;

    std::optional<GroupSettingsError> group_settings_error;

    // 51: queued, the status and the error are cleared.
    void reload_group_settings(const ConversationKey& group);
    // 49: queued, the status and the group's member notice are cleared.
    void reload_group_members(const ConversationKey& group);
    // 65 with the trimmed management page name, by an owner or admin.
    void rename_group(const ConversationKey& group);
    // 52: leave (3) and disband (4) confirm first, every other action goes at once.
    void run_group_action(const ConversationKey& group, std::uint8_t action, std::uint8_t value);
    // The group's utility window on `page`, an open one raised.
    void open_group_page(const ConversationKey& group, std::uint8_t page);

    WindowServices& services() { return services_; }
    WorkspaceFeature& workspace() { return workspace_; }
    ChatBackgroundFeature& chat_background() { return chat_background_; }
    MenuHandlers& menu_handlers() { return menu_handlers_; }
    UtilityWindowsFeature& utility_windows() { return utility_windows_; }

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims =
        EventClaims<K::GroupProfileLoaded, K::GroupProfileLoadFailed, K::GroupActionDone,
                    K::GroupNameChanged, K::GroupProfileChanged, K::GroupMemberStateChanged>;
    void on(const E::GroupProfileLoaded& event);
    void on(const E::GroupProfileLoadFailed& event);
    void on(const E::GroupActionDone& event);
    void on(const E::GroupNameChanged& event);
    void on(const E::GroupProfileChanged& event);
    void on(const E::GroupMemberStateChanged& event);

  private:
    void clear_settings_error_of(const ConversationKey& group);

    WindowServices& services_;
    HistoryFeature& history_;
    WorkspaceFeature& workspace_;
    DirectoryFeature& directory_;
    ChatBackgroundFeature& chat_background_;
    MenuHandlers& menu_handlers_;
    UtilityWindowsFeature& utility_windows_;
};

}  // namespace mirvok::window

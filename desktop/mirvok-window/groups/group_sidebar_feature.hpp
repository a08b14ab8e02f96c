// `GroupSidebarFeature`: the operations of the group sidebar beside an open group and of its
// announcement editor, on the workspace's sidebar target, sidebar state and editor slot.
//
// The sidebar shows while the open conversation is its target and not a dissolved group. It
// keeps the last failure to load the group's profile and its members (each for one group), which
// a retry accepted by the worker clears. The member query is the search input's text trimmed and
// lower-cased; a change of it forgets the avatars the rows asked for. Rows hand the members they
// show without a cached or asked-for avatar to `request_member_avatars`, which feeds the avatar
// queue.
//
// The editor opens for the sidebar's group, when its profile is held and I own or administer it,
// filled with the notice. Saving trims the text: more than 400 characters is refused with
// "群公告最多 400 个字符", the unchanged notice closes the editor, anything else posts
// UpdateGroupNotice (66) and holds the editor saving ("请求队列繁忙，请重试" when refused). The
// answer (77) for the editor's group closes it or shows its text. A saving editor neither closes
// nor saves again; closing the sidebar drops it anyway. UI thread.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "mirvok-window/avatar/avatar_fetching.hpp"
#include "mirvok-window/chat/workspace_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

inline constexpr std::string_view kNoticeTooLongText = "群公告最多 400 个字符";
inline constexpr std::size_t kNoticeMaxChars = 400;
// The retry's sections.
inline constexpr std::uint8_t kSidebarAnnouncement = 0;
inline constexpr std::uint8_t kSidebarMembers = 1;

struct SidebarSectionError {
    ConversationKey group;
    std::string text;
};

class GroupSidebarFeature {
  public:
    GroupSidebarFeature(WindowServices& services, WorkspaceFeature& workspace,
                        AvatarFetching& avatars)
        : services_(services), workspace_(workspace), avatars_(avatars) {}
    ~GroupSidebarFeature();
    GroupSidebarFeature(const GroupSidebarFeature&) = delete;
    GroupSidebarFeature& operator=(const GroupSidebarFeature&) = delete;

    std::optional<SidebarSectionError> announcement_error;
    std::optional<SidebarSectionError> member_error;

    // The group whose sidebar shows now, else none.
    std::optional<ConversationKey> shown_group() const;
    // The toggle's part: a fresh member search input in place of the old one.
    void renew_member_search();
    QLineEdit* member_search_input() const { return workspace_.group_sidebar.member_search.get(); }
    const std::unordered_set<ConversationKey>& avatars_requested() const {
        return workspace_.group_sidebar.avatar_requested;
    }
    // The current query; empty without an input.
    QString member_query() const;
    // The members of the group the window holds, none before they arrived.
    const std::vector<core::DirectoryEntry>* members_of(const ConversationKey& group) const;
    // Whether I own or administer the group.
    bool manages(const ConversationKey& group) const;
    // The group's notice trimmed, none while its profile is not held.
    std::optional<std::string> notice_of(const ConversationKey& group) const;

    // "重试" of a section: only for the sidebar's group; accepted, the section's error goes,
    // refused, the status reads "后台任务繁忙，请稍后重试".
    void retry_sidebar_section(const ConversationKey& group, std::uint8_t section);
    // Marks the keys asked for and queues those neither cached nor queued, then the queue drains.
    void request_member_avatars(const ConversationKey& group, std::vector<ConversationKey> keys);

    void open_group_announcement_editor();
    void save_group_announcement();
    // True when an editor was open and has closed; a saving one stays.
    bool close_group_announcement_editor();
    // Escape inside the editor's panel, which the workspace's widgets never see.
    bool escape_in_editor();

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims =
        EventClaims<K::GroupProfileLoadFailed, K::GroupMembersLoadFailed, K::GroupNoticeUpdated>;
    void on(const E::GroupProfileLoadFailed& event);
    void on(const E::GroupMembersLoadFailed& event);
    void on(const E::GroupNoticeUpdated& event);

  private:
    void member_query_changed();

    WindowServices& services_;
    WorkspaceFeature& workspace_;
    AvatarFetching& avatars_;
};

}  // namespace mirvok::window

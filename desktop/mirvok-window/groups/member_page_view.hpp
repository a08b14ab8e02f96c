// The bodies of the "群成员" and "邀请成员" windows of the open group.
//
// Both start with the group header: the group's avatar and name ("group-settings-name": its
// conversation row's title, else its directory name, else "群聊") over "群聊 · {n} 位成员" (the
// members not blacklisted, while the list is held) or "群聊"; then the group's member notice with
// "retry-group-members" ("刷新成员"), or "正在加载群成员…" while no list and no notice is held.
//
// "群成员", once the list is held: a card with "成员管理" (a manager) or "成员列表", the member
// search (the main window's input, borrowed while the page lives), "没有匹配的成员" (a search) or
// "暂无成员" when nothing is listed, one page of rows; below it, with two pages or more, the pager
// "第 {} / {} 页 · 共 {} 条" with "members-page-prev" ("上一页"), "members-page-next" ("下一页")
// and, when blacklisted members are listed, "members-page-blacklist" ("黑名单所在页", the page of
// the first of them). A page button scrolls the body to its top and shows the page. A page or
// search shown anew asks for the avatars of its members (the avatars' pass, not forced).
//
// "邀请成员": the invite search (borrowed likewise), the contacts that can be invited (persons of
// the directory, not me, not members, whose lowered name holds the lowered search, by lowered
// name), each picked or not by a click, "没有匹配的联系人" / "暂无可邀请的联系人" when none is
// listed and the search is no bot candidate, then the invitation footer (invite_footer.hpp).
// UI thread only.
#pragma once

#include <QScrollArea>

#include <span>
#include <string>
#include <vector>

#include "mirvok-window/settings/utility_frame.hpp"

namespace mirvok::window {

class GroupMembersFeature;

// The contacts the invitation page lists for `group` with the lowered `query`.
std::vector<const core::DirectoryEntry*> invitable_contacts(const session::SessionModel& session,
                                                            const ConversationKey& group,
                                                            const QString& query);

// The "群成员" or "邀请成员" body of `kind`.
UtilityBody* build_group_member_page(GroupMembersFeature& feature, const UtilityWindowKind& kind,
                                     QScrollArea& scroll, QWidget* parent);

}  // namespace mirvok::window

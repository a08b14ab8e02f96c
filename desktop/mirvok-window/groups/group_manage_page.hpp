// The management page of a group ("群管理"), shown to its owner and admins: the header ("群聊 ·
// {n} 位成员" without blacklisted members, "群聊" before the member list comes) with the member
// list's error and "刷新成员", or "正在加载群成员…"; for the owner "群资料" with the group avatar's
// change; the settings error; with a profile, "权限" with the switches "全员禁言"
// ("group-mute-all") and "邀请审批" ("group-invite-approval"), disabled while a group action is in
// flight, and while an invitation notice waits "定位邀请通知", which shows it in the main window;
// "成员与黑名单"; "群名称" with the main window's group-name input and "保存群名"; for the
// owner "危险操作" with "解散群聊". The input is borrowed while the page lives and given back when
// it goes. The page rebuilds when what it shows changed. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mirvok-window/borrowed_input.hpp"
#include "mirvok-window/settings/utility_frame.hpp"

class QLineEdit;

namespace mirvok::components {
class Box;
}  // namespace mirvok::components

namespace mirvok::window {

class GroupPagesFeature;

struct GroupManageFacts {
    std::string name;
    std::uint8_t role = 0;
    std::optional<std::size_t> members;
    std::optional<std::string> member_error;
    bool profile = false;
    bool all_muted = false;
    bool invite_approval = false;
    // The sequence of the group's newest invitation notice still waiting for approval.
    std::optional<std::uint64_t> invite_notice;
    bool busy = false;
    std::optional<std::string> settings_error;
    bool avatar_busy = false;
    std::optional<std::string> avatar_error;
    bool operator==(const GroupManageFacts&) const = default;
};

GroupManageFacts group_manage_facts(GroupPagesFeature& feature, const ConversationKey& group);

class GroupManagePage final : public FactsBody<GroupManageFacts> {
  public:
    GroupManagePage(GroupPagesFeature& feature, ConversationKey group, QWidget* parent);
    GroupManagePage(const GroupManagePage&) = delete;
    GroupManagePage& operator=(const GroupManagePage&) = delete;

  private:
    GroupManageFacts facts() override { return group_manage_facts(feature_, group_); }
    void build(const GroupManageFacts& facts) override;

    GroupPagesFeature& feature_;
    ConversationKey group_;
    // The main window's input: parked while the content is rebuilt, back there when this goes.
    BorrowedInput name_input_;
    components::Box* content_ = nullptr;
};

}  // namespace mirvok::window

// The body of a group's profile window ("群资料"), by my role in the group: the header (avatar,
// "group-detail-name", "{n} 位成员" while the member list is known, blacklisted members not
// counted); unless I have no role, "管理" (owner and admin only), "邀请成员" and "群二维码"; the
// "显示消息头像" switch ("group-message-avatars", disabled while the open conversation's display
// settings load); with a profile and a role, "保存状态" with "保存群聊" / "取消保存"; the settings
// and member-list errors with their "重试"; the members card with the first eight members who are
// not blacklisted and, from nine listed members and with a role, "查看全部成员"; unless I have no
// role, "退出群聊". The page rebuilds when what it shows changed. Also the pieces the management
// page shares: the group action button (named by its label, disabled while a group action is in
// flight) and the settings error row. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mirvok-window/settings/utility_frame.hpp"

namespace mirvok::components {
class Box;
class Button;
}  // namespace mirvok::components

namespace mirvok::window {

class GroupPagesFeature;

// How many members the profile window lists.
inline constexpr std::size_t kDetailMemberRows = 8;

components::Button* group_action_button(GroupPagesFeature& feature, const ConversationKey& group,
                                        std::uint8_t action, std::uint8_t value,
                                        std::string_view label, QWidget* parent);
// A card with the member list's failure `text` and the button `id` (`label`) that reloads the
// group's members.
components::Box* member_error_card(GroupPagesFeature& feature, const ConversationKey& group,
                                   const std::string& text, const char* id, std::string_view label,
                                   QWidget* parent);
// "无法加载群设置：" and the text with "reload-group-settings" ("重试"); none without an error
// for this group.
components::Box* group_settings_error_row(GroupPagesFeature& feature, const ConversationKey& group,
                                          QWidget* parent);

struct DetailMemberFacts {
    std::string uid;
    std::string name;
    bool robot = false;
    std::uint8_t role = 0;
    bool operator==(const DetailMemberFacts&) const = default;
};

struct GroupDetailFacts {
    std::string name;
    std::uint8_t role = 0;
    std::optional<std::size_t> listed;
    std::vector<DetailMemberFacts> members;
    std::optional<bool> saved;
    bool busy = false;
    bool avatars_shown = true;
    bool avatars_loading = false;
    std::optional<std::string> settings_error;
    std::optional<std::string> member_error;
    bool operator==(const GroupDetailFacts&) const = default;
};

GroupDetailFacts group_detail_facts(GroupPagesFeature& feature, const ConversationKey& group);

class GroupDetailPage final : public FactsBody<GroupDetailFacts> {
  public:
    GroupDetailPage(GroupPagesFeature& feature, ConversationKey group, QWidget* parent);

  private:
    GroupDetailFacts facts() override { return group_detail_facts(feature_, group_); }
    void build(const GroupDetailFacts& facts) override;

    GroupPagesFeature& feature_;
    ConversationKey group_;
    components::Box* content_ = nullptr;
};

}  // namespace mirvok::window

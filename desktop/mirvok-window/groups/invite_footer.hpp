// The invitation footer under the "邀请成员" page: the group's last invitation error as muted text,
// and "invite-members": "正在提交…" (loading) while this group's invitation is pending, else
// "邀请 ({n})" with the invitee count, else "邀请"; disabled while the count is 0 or any
// invitation of the window is pending. Pressing it submits the invitation. UI thread only.
#pragma once

#include "mirvok-components/style.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::components {
class Button;
class TextBlock;
}  // namespace mirvok::components

namespace mirvok::window {

class GroupMembersFeature;

class InviteFooter final : public components::Box {
  public:
    InviteFooter(GroupMembersFeature& feature, ConversationKey group, QWidget* parent = nullptr);
    void sync();

  private:
    GroupMembersFeature& feature_;
    ConversationKey group_;
    components::TextBlock* error_;
    components::Button* submit_;
};

}  // namespace mirvok::window

// The "用户详情" page of a person's details window: the avatar and name ("user-detail-name",
// the directory name, else the conversation title, else the id) with "好友" or "用户"; the
// read-receipt switch ("private-read-receipts": disabled until the setting is known and while
// any change is pending; after a failure its text and "重新加载"); for a friend the remark
// input with "保存" (busy while saving), else by the directory's state "正在确认好友关系…" or
// "暂时无法确认好友关系" with "重试"; and the actions "分享名片", "加入黑名单" (not for someone
// on the blacklist) and, for a friend, "删除好友" / "确认删除好友" once armed. The remark
// input is the main window's: the page borrows it and gives it back when it goes.
#pragma once

#include "mirvok-window/borrowed_input.hpp"
#include "mirvok-window/settings/utility_frame.hpp"

class QLineEdit;

namespace mirvok::components {
class Box;
class Button;
class SelectableLabel;
class Switch;
class TextBlock;
}  // namespace mirvok::components

namespace mirvok::window {

class AvatarView;
class EntryDetailFeature;

// The name the page shows for `person`.
std::string user_detail_name(const session::SessionModel& session, const ConversationKey& person);

class UserDetailPage final : public UtilityBody {
  public:
    UserDetailPage(UtilityWindowsFeature& feature, EntryDetailFeature& detail,
                   ConversationKey person, QWidget* parent);
    UserDetailPage(const UserDetailPage&) = delete;
    UserDetailPage& operator=(const UserDetailPage&) = delete;
    void sync() override;

  private:
    UtilityWindowsFeature& feature_;
    EntryDetailFeature& detail_;
    ConversationKey person_;
    // The main window's input: back there, out of sight, before this page goes.
    BorrowedInput remark_;
    AvatarView* avatar_;
    components::SelectableLabel* name_;
    components::TextBlock* relation_;
    components::Switch* receipts_;
    components::TextBlock* receipt_error_;
    components::Button* receipt_reload_;
    components::Box* remark_card_;
    components::Button* save_remark_;
    components::Box* loading_;
    components::Box* failed_;
    components::Button* block_;
    components::Button* remove_;
};

}  // namespace mirvok::window

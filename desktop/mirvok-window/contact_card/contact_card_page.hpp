// The "名片详情" window's page ("contact-card-details"), drawn from the contact card at each sync:
// the person's avatar (4 rem) and name ("contact-card-name": the directory's name for a friend,
// else the card's), the relation ("自己的名片", "已是好友", "群成员" or "个人名片"), one action
// ("contact-card-send-message" "发送消息" for a friend, disabled while a send is in flight;
// "contact-card-add-friend" "添加好友" for someone else with a verification once the directory is
// loaded, disabled while sending or sent; while the relation is unknown "正在确认好友关系…" or,
// after a failed load, "暂时无法确认好友关系" with "contact-card-reload" "重试"), and the
// request's line ("正在发送好友申请…", "好友申请已发送", the failure, or "此名片缺少好友申请凭据"
// for a stranger's card that carries no verification and came from neither a group nor the
// service). Empty without a card. UI thread only.
#pragma once

#include <string>

#include "mirvok-window/settings/utility_frame.hpp"

namespace mirvok::components {
class Box;
class Button;
class SelectableLabel;
class TextBlock;
}  // namespace mirvok::components

namespace mirvok::window {

class AvatarView;
class ContactCardFeature;
struct ContactCard;

// What the page shows for a card.
struct ContactCardFacts {
    std::string name;
    std::string relation;
    enum class Action { None, SendMessage, AddFriend, Confirming, ConfirmFailed } action;
    bool action_enabled = false;
    std::string status;
    bool operator==(const ContactCardFacts&) const = default;
};

ContactCardFacts contact_card_facts(const ContactCard& card, const session::SessionModel& session,
                                    std::uint8_t directory_load_state);

class ContactCardPage final : public UtilityBody {
  public:
    ContactCardPage(ContactCardFeature& card, UtilityWindowsFeature& feature, QWidget* parent);
    void sync() override;

  private:
    ContactCardFeature& card_;
    UtilityWindowsFeature& feature_;
    components::Box* body_;
    AvatarView* avatar_;
    components::SelectableLabel* name_;
    components::TextBlock* relation_;
    components::Button* send_message_;
    components::Button* add_friend_;
    components::Box* confirming_;
    components::Box* confirm_failed_;
    components::TextBlock* status_;
};

}  // namespace mirvok::window

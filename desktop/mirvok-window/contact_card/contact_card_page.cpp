#include "mirvok-window/contact_card/contact_card_page.hpp"

#include <QVBoxLayout>

#include <algorithm>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/layout/page.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/avatar/avatar_element.hpp"
#include "mirvok-window/contact_card/contact_card_feature.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

namespace {

using components::Box;
using components::BoxStyle;
using components::Button;
using components::ButtonLook;
using components::rem;
using Action = ContactCardFacts::Action;

constexpr BoxStyle kCardIdentityRow{
    .direction = Qt::Horizontal, .centre_cross = true, .gap = rem(0.75), .min_width = 0};
constexpr BoxStyle kCardNameColumn{.gap = rem(0.25), .grow = true, .min_width = 0};
constexpr BoxStyle kCardActionRow{
    .direction = Qt::Horizontal, .centre_cross = true, .gap = rem(0.5), .min_width = 0};
constexpr components::TextStyle kCardNameText{.size_px = 14, .line_px = 20, .weight = 600};

const core::DirectoryEntry* card_friend_entry(const session::SessionModel& session,
                                              const std::string& uid) {
    const auto found =
        std::ranges::find(session.directory_entries, ConversationKey{uid, kPersonConversation},
                          &core::DirectoryEntry::key);
    return found == session.directory_entries.end() ? nullptr : &*found;
}

Button* card_action_button(const char* id, std::string_view label, ButtonLook look, Box& parent) {
    auto* button = new Button(look, &parent);
    button->setObjectName(QString::fromLatin1(id));
    button->set_label(qtext(label));
    parent.add(button);
    return button;
}

}  // namespace

ContactCardFacts contact_card_facts(const ContactCard& card, const session::SessionModel& session,
                                    std::uint8_t directory_load_state) {
    const FriendCandidate& person = card.person;
    const bool is_self = person.uid == session.own_user_id;
    const core::DirectoryEntry* entry = card_friend_entry(session, person.uid);
    const bool is_friend = entry != nullptr;
    const bool loaded = directory_load_state == directory_load::kLoaded;
    ContactCardFacts facts;
    facts.name = is_friend ? entry->name : person.name;
    facts.relation = is_self           ? "自己的名片"
                     : is_friend       ? "已是好友"
                     : card.from_group ? "群成员"
                                       : "个人名片";
    const bool stranger = !is_friend && !is_self;
    const auto* state = &card.friend_request;
    const bool sending = std::holds_alternative<card_request::Sending>(*state);
    const bool sent = std::holds_alternative<card_request::Sent>(*state);
    if (is_friend && !is_self) {
        facts.action = Action::SendMessage;
        facts.action_enabled = !session.send_pending;
    } else if (stranger && !person.verification.empty() && loaded) {
        facts.action = Action::AddFriend;
        facts.action_enabled = !sending && !sent;
    } else if (stranger && !loaded) {
        facts.action = directory_load_state == directory_load::kFailed ? Action::ConfirmFailed
                                                                       : Action::Confirming;
    } else {
        facts.action = Action::None;
    }
    if (sending) {
        facts.status = "正在发送好友申请…";
    } else if (sent) {
        facts.status = "好友申请已发送";
    } else if (const auto* failed = std::get_if<card_request::Failed>(state)) {
        facts.status = failed->text;
    } else if (!card.from_group && !card.fetched && loaded && stranger &&
               person.verification.empty()) {
        facts.status = "此名片缺少好友申请凭据";
    }
    return facts;
}

ContactCardPage::ContactCardPage(ContactCardFeature& card, UtilityWindowsFeature& feature,
                                 QWidget* parent)
    : UtilityBody(parent), card_(card), feature_(feature) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    body_ = new Box(components::kPageBody, this);
    body_->setObjectName(QStringLiteral("contact-card-details"));
    root->addWidget(body_);
    root->addStretch();

    auto* identity = new Box(kCardIdentityRow, body_);
    body_->add(identity);
    avatar_ = new AvatarView(feature_.services().avatars(), kCardAvatarRem, identity);
    identity->add(avatar_);
    auto* names = new Box(kCardNameColumn, identity);
    identity->add(names, true);
    name_ = components::selectable_text(QStringLiteral("contact-card-name"), {}, names);
    name_->setFont(components::text_font(kCardNameText));
    names->add(name_);
    relation_ = components::muted_text({}, names);
    relation_->setObjectName(QStringLiteral("contact-card-relation"));
    names->add(relation_);

    auto* actions = new Box(kCardActionRow, body_);
    body_->add(actions);
    send_message_ = card_action_button("contact-card-send-message", "发送消息",
                                       ButtonLook::Emphasised, *actions);
    QObject::connect(send_message_, &Button::clicked, this, [this] {
        if (const auto& shown = card_.card()) {
            card_.open_chat_from_card(ConversationKey{shown->person.uid, kPersonConversation},
                                      window());
        }
    });
    add_friend_ =
        card_action_button("contact-card-add-friend", "添加好友", ButtonLook::Emphasised, *actions);
    QObject::connect(add_friend_, &Button::clicked, this, [this] {
        if (const auto& shown = card_.card()) {
            card_.send_friend_request_from_card(shown->person.uid);
        }
    });
    confirming_ = components::loading_hint(QStringLiteral("正在确认好友关系…"), actions);
    confirming_->setObjectName(QStringLiteral("contact-card-confirming"));
    actions->add(confirming_);
    confirm_failed_ = new Box(kCardActionRow, actions);
    confirm_failed_->setObjectName(QStringLiteral("contact-card-confirm-failed"));
    confirm_failed_->add(
        components::muted_text(QStringLiteral("暂时无法确认好友关系"), confirm_failed_), true);
    Button* reload = card_action_button("contact-card-reload", kRetryText, ButtonLook::Default,
                                        *confirm_failed_);
    QObject::connect(reload, &Button::clicked, this, [this] { card_.reload_directory(); });
    actions->add(confirm_failed_, true);

    status_ = components::muted_text({}, body_);
    status_->setObjectName(QStringLiteral("contact-card-status"));
    body_->add(status_);
    sync();
}

void ContactCardPage::sync() {
    const std::optional<ContactCard>& card = card_.card();
    body_->setVisible(card.has_value());
    if (!card) {
        return;
    }
    const session::SessionModel& session = feature_.services().session_model();
    const ContactCardFacts facts =
        contact_card_facts(*card, session, feature_.directory().directory_load_state);
    avatar_->set_avatar(ConversationKey{card->person.uid, kPersonConversation}, facts.name);
    name_->set_text(qtext(facts.name));
    relation_->set_text(qtext(facts.relation));
    send_message_->setVisible(facts.action == Action::SendMessage);
    send_message_->setEnabled(facts.action == Action::SendMessage && facts.action_enabled);
    add_friend_->setVisible(facts.action == Action::AddFriend);
    add_friend_->setEnabled(facts.action == Action::AddFriend && facts.action_enabled);
    confirming_->setVisible(facts.action == Action::Confirming);
    confirm_failed_->setVisible(facts.action == Action::ConfirmFailed);
    status_->set_text(qtext(facts.status));
    status_->setVisible(!facts.status.empty());
}

}  // namespace mirvok::window

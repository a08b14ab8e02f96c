/*
 * Collects what a group's profile window shows into one comparable value and builds the page's
 * widgets from it. `group_detail_facts` reads the session model, the display settings and the
 * current errors; `GroupDetailPage::build` then replaces the whole content with widgets made from
 * that snapshot. Clicks go back to the feature with the group's key, and their effect shows only
 * when a later sync finds different facts. Anything new that the page displays therefore has to be
 * part of `GroupDetailFacts`, or a change in it will not trigger a rebuild.
 */
#include "mirvok-window/groups/group_detail_pane.hpp"

#include <QVBoxLayout>

#include "mirvok-components/bot_badge.hpp"
#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/layout/page.hpp"
#include "mirvok-components/layout/row.hpp"
#include "mirvok-components/switch.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/avatar/avatar_element.hpp"
#include "mirvok-window/directory/directory_view.hpp"
#include "mirvok-window/groups/group_pages_feature.hpp"
#include "mirvok-window/groups/group_roles.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

namespace {

using components::Box;
using components::BoxStyle;
using components::Button;
using components::ButtonLook;
using components::rem;

constexpr BoxStyle kDetailHeaderRow{
    .direction = Qt::Horizontal, .centre_cross = true, .gap = rem(0.75), .min_width = 0};
constexpr BoxStyle kDetailNameColumn{.gap = rem(0.125), .grow = true, .min_width = 0};
constexpr BoxStyle kDetailActionRow{
    .direction = Qt::Horizontal, .wrap = true, .gap = rem(0.5), .min_width = 0};
constexpr BoxStyle kMemberRow{.direction = Qt::Horizontal,
                              .centre_cross = true,
                              .gap = rem(0.5),
                              .padding = QMargins(0, rem(0.25), 0, rem(0.25)),
                              .min_width = 0};
constexpr BoxStyle kMemberNames{.direction = Qt::Horizontal,
                                .centre_cross = true,
                                .gap = rem(0.5),
                                .grow = true,
                                .min_width = 0};
constexpr components::TextStyle kDetailNameText{.size_px = 15, .line_px = 20, .weight = 600};
constexpr components::TextStyle kMemberNameText{.size_px = 13, .line_px = 17, .weight = 600};

// Icon numbers as `app_icon_svg` takes them, not sizes; the buttons pass the size separately as
// `rem(1)`.
constexpr int kManageIcon = 17;
constexpr int kInviteIcon = 26;
constexpr int kQrIcon = 10;
constexpr int kAllMembersIcon = 27;

// A button that opens one of the group's pages. `id` becomes the object name through Latin-1, so
// it has to stay plain ASCII.
Button* group_info_action_button(GroupPagesFeature& feature, const ConversationKey& group,
                                 const char* id, std::string_view label, int icon,
                                 std::uint8_t page, QWidget* parent) {
    auto* button = new Button(ButtonLook::Default, parent);
    button->setObjectName(QString::fromLatin1(id));
    button->set_icon(components::app_icon_svg(icon), rem(1));
    button->set_label(qtext(label));
    // The button is also the connection's context, so the handler goes away with it. The group is
    // copied because the caller's reference may not last until the click; the feature is held by
    // reference and must outlive the button.
    QObject::connect(button, &Button::clicked, button,
                     [&feature, group, page] { feature.open_group_page(group, page); });
    return button;
}

// One member of the first eight: avatar, name, "BOT" for a robot, "群主" or "管理员".
Box* member_info_row(GroupPagesFeature& feature, const DetailMemberFacts& member, QWidget* parent) {
    auto* row = new Box(kMemberRow, parent);
    row->setObjectName(qtext("group-info-member-" + member.uid));
    // The avatar is looked up under a person's key made from the uid, not under the group's key.
    row->add(avatar_element(feature.services().avatars(),
                            ConversationKey{member.uid, kPersonConversation}, member.name,
                            kAvatarRem, row));
    auto* names = new Box(kMemberNames, row);
    auto* name = new components::ElidedLabel(qtext(member.name), names);
    name->setFont(components::text_font(kMemberNameText));
    // The name is the part that takes the spare width, so a long one is shortened before the badge
    // and role text are pushed out.
    names->add(name, true);
    if (member.robot) {
        names->add(components::bot_badge(names));
    }
    // Any other role, including an unknown one, gets no role text.
    if (member.role == core::kGroupRoleOwner || member.role == core::kGroupRoleAdministrator) {
        names->add(components::muted_text(member.role == core::kGroupRoleOwner
                                              ? QStringLiteral("群主")
                                              : QStringLiteral("管理员"),
                                          names));
    }
    row->add(names, true);
    return row;
}

// Creating a card with a parent only sets its owner; it also has to be added to take part in the
// parent's layout, and this does both.
Box* card_in(Box& parent) {
    Box* card = components::card_box(&parent);
    parent.add(card);
    return card;
}

}  // namespace

// `action` and `value` go unchanged to `run_group_action`; what `value` means depends on the
// action, and for `kSave` 1 saves and 0 removes. Since the label is also the object name, changing
// a label changes the name by which the button is found.
Button* group_action_button(GroupPagesFeature& feature, const ConversationKey& group,
                            std::uint8_t action, std::uint8_t value, std::string_view label,
                            QWidget* parent) {
    auto* button = new Button(ButtonLook::Default, parent);
    button->setObjectName(qtext(label));
    button->set_label(qtext(label));
    // Read once, when the button is made. It follows later changes only because the page is
    // rebuilt, which is why `busy` is among the facts.
    button->setEnabled(!feature.menu_handlers().group_action_in_flight);
    QObject::connect(button, &Button::clicked, button, [&feature, group, action, value] {
        feature.run_group_action(group, action, value);
    });
    return button;
}

// Leaves two things to the caller: adding the card to a layout and giving it an object name, as
// `id` names only the button inside.
Box* member_error_card(GroupPagesFeature& feature, const ConversationKey& group,
                       const std::string& text, const char* id, std::string_view label,
                       QWidget* parent) {
    Box* card = components::card_box(parent);
    Box* row = components::row_with_gap(card);
    card->add(row);
    row->add(components::muted_text(qtext(text), row), true);
    auto* retry = new Button(ButtonLook::Default, row);
    retry->setObjectName(QString::fromLatin1(id));
    retry->set_label(qtext(label));
    QObject::connect(retry, &Button::clicked, retry,
                     [&feature, group] { feature.reload_group_members(group); });
    row->add(retry);
    return card;
}

// The returned row has a parent but is in no layout yet, so the caller has to test for null and
// add it.
Box* group_settings_error_row(GroupPagesFeature& feature, const ConversationKey& group,
                              QWidget* parent) {
    const auto& error = feature.group_settings_error;
    // The feature keeps a single settings error for all groups, so one that belongs to another
    // group must not show here.
    if (!error || error->group != group) {
        return nullptr;
    }
    Box* row = components::row_with_gap(parent);
    row->setObjectName(QStringLiteral("group-settings-error"));
    row->add(
        components::muted_text(qtext(std::string(kGroupSettingsErrorPrefix) + error->text), row),
        true);
    auto* retry = new Button(ButtonLook::Default, row);
    retry->setObjectName(QStringLiteral("reload-group-settings"));
    retry->set_label(qtext(kRetryText));
    QObject::connect(retry, &Button::clicked, retry,
                     [&feature, group] { feature.reload_group_settings(group); });
    row->add(retry);
    return row;
}

// Takes the snapshot that decides whether the page is rebuilt. Optional fields stay empty when the
// value is not known or does not apply, and `build` leaves out the matching part of the page.
GroupDetailFacts group_detail_facts(GroupPagesFeature& feature, const ConversationKey& group) {
    const session::SessionModel& session = feature.services().session_model();
    GroupDetailFacts facts;
    facts.name = group_display_name(session, group);
    facts.role = my_group_role(session, group);
    facts.listed = listed_member_count(session, group);
    if (const auto members = session.group_members.find(group);
        members != session.group_members.end()) {
        for (const core::DirectoryEntry& m : members->second) {
            // The limit counts collected members, not visited entries, so a suspended one uses up
            // no row. With ten entries and the second suspended, entries 1 and 3 to 9 fill the
            // eight rows, and the loop stops at the tenth.
            if (facts.members.size() == kDetailMemberRows) {
                break;
            }
            if (!m.suspended) {
                facts.members.push_back({m.key.channel_id, m.name, m.is_robot, m.role});
            }
        }
    }
    // Without a profile or a role, `saved` stays empty, which is different from false: false
    // offers saving, empty shows no card at all.
    if (const core::GroupSettings* profile = group_profile(session, group);
        profile != nullptr && facts.role != core::kGroupRoleUnknown) {
        facts.saved = profile->saved;
    }
    // `build` does not read this field; the action buttons ask the menu handlers themselves. It is
    // here so that the start and end of an action make the facts differ and the buttons are
    // rebuilt.
    facts.busy = feature.menu_handlers().group_action_in_flight;
    const ChatBackgroundFeature& display = feature.chat_background();
    facts.avatars_shown = display.shows_group_avatars(session.own_user_id, group);
    facts.avatars_loading = display.settings_unknown();
    // Likewise only for the comparison: `group_settings_error_row` reads the error from the
    // feature again when the page is built.
    if (feature.group_settings_error && feature.group_settings_error->group == group) {
        facts.settings_error = feature.group_settings_error->text;
    }
    // The notice is shared with the member menus and holds one group at a time, hence the check of
    // its group.
    if (const auto& notice = feature.menu_handlers().group_member_notice;
        notice && notice->group == group) {
        facts.member_error = notice->text;
    }
    return facts;
}

GroupDetailPage::GroupDetailPage(GroupPagesFeature& feature, ConversationKey group, QWidget* parent)
    : FactsBody(parent), feature_(feature), group_(std::move(group)) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    // Has to come last: `build` adds its content to the layout installed above and uses `feature_`
    // and `group_`.
    sync();
}

void GroupDetailPage::build(const GroupDetailFacts& facts) {
    // Destroys the previous content with all its child widgets, which also takes it out of the
    // layout; on the first build the pointer is null and nothing happens. No pointer to a widget
    // inside may be kept from one build to the next.
    delete content_;
    content_ = new Box(components::kPageBody, this);
    content_->setObjectName(QStringLiteral("group-detail-page"));
    layout()->addWidget(content_);
    // Without a role, the page is reduced to what can be looked at: the action row, the save card,
    // the full-list button and the leave button are all left out.
    const bool has_role = facts.role != core::kGroupRoleUnknown;
    const bool manages =
        facts.role == core::kGroupRoleOwner || facts.role == core::kGroupRoleAdministrator;

    auto* header = new Box(kDetailHeaderRow, content_);
    content_->add(header);
    header->add(
        avatar_element(feature_.services().avatars(), group_, facts.name, kAvatarRem, header));
    auto* names = new Box(kDetailNameColumn, header);
    header->add(names, true);
    components::SelectableLabel* name =
        components::selectable_text(QStringLiteral("group-detail-name"), qtext(facts.name), names);
    name->setFont(components::text_font(kDetailNameText));
    names->add(name);
    // Empty means the member count is not known, so no count is shown rather than a misleading 0.
    if (facts.listed) {
        components::TextBlock* count =
            components::muted_text(QStringLiteral("%1 位成员").arg(*facts.listed), names);
        count->setObjectName(QStringLiteral("group-detail-member-count"));
        names->add(count);
    }

    if (has_role) {
        // The row wraps, so the buttons move to a second line in a narrow window.
        auto* actions = new Box(kDetailActionRow, content_);
        content_->add(actions);
        if (manages) {
            actions->add(group_info_action_button(feature_, group_, "group-info-manage", "管理",
                                                  kManageIcon, kGroupManagePage, actions));
        }
        actions->add(group_info_action_button(feature_, group_, "group-info-invite", "邀请成员",
                                              kInviteIcon, kGroupInvitePage, actions));
        actions->add(group_info_action_button(feature_, group_, "group-info-qr", "群二维码",
                                              kQrIcon, kGroupQrPage, actions));
    }

    Box* avatars_card = card_in(*content_);
    Box* avatars_row = components::row_with_gap(avatars_card);
    avatars_card->add(avatars_row);
    avatars_row->add(components::body_text(QStringLiteral("显示消息头像"), avatars_row), true);
    auto* avatars = new components::Switch(QStringLiteral("group-message-avatars"),
                                           QStringLiteral("显示消息头像"), avatars_row);
    avatars->set_on(facts.avatars_shown);
    avatars->setEnabled(!facts.avatars_loading);
    // Assigned after `set_on`, so setting the initial state cannot be taken for a click by the
    // user. Capturing `this` works because the switch is a descendant of the page and dies with
    // it.
    avatars->on_toggle = [this](bool shown) {
        feature_.chat_background().toggle_message_avatars(group_, shown);
        feature_.services().request_render();
    };
    avatars_row->add(avatars);

    // Tests whether the state is known; the value itself is read below. Saved gives "取消保存" with
    // value 0, not saved gives "保存群聊" with value 1.
    if (facts.saved) {
        Box* card = card_in(*content_);
        Box* row = components::row_with_gap(card);
        card->add(row);
        row->add(components::body_text(QStringLiteral("保存状态"), row), true);
        row->add(
            *facts.saved
                ? group_action_button(feature_, group_, group_action::kSave, 0, "取消保存", row)
                : group_action_button(feature_, group_, group_action::kSave, 1, "保存群聊", row));
    }

    if (Box* error = group_settings_error_row(feature_, group_, content_)) {
        content_->add(error);
    }

    // Independent of the member card below: after a failed reload, an earlier list can still be
    // shown under the error.
    if (facts.member_error) {
        Box* card = member_error_card(feature_, group_, *facts.member_error,
                                      "reload-group-info-members", kRetryText, content_);
        card->setObjectName(QStringLiteral("group-info-member-error"));
        content_->add(card);
    }

    if (facts.listed) {
        Box* card = card_in(*content_);
        card->setObjectName(QStringLiteral("group-info-members"));
        Box* caption = components::labeled_row(QStringLiteral("成员"), card);
        card->add(caption);
        // Compares the full count, not the rows collected, which never exceed eight: 8 listed
        // members all fit and need no button, while 9 leave one out.
        if (has_role && *facts.listed > kDetailMemberRows) {
            caption->add(group_info_action_button(feature_, group_, "group-info-all-members",
                                                  "查看全部成员", kAllMembersIcon,
                                                  kGroupMembersPage, caption));
        }
        for (const DetailMemberFacts& member : facts.members) {
            card->add(member_info_row(feature_, member, card));
        }
    }

    if (has_role) {
        Box* card = card_in(*content_);
        card->add(group_action_button(feature_, group_, group_action::kLeave, 0, "退出群聊", card));
    }
    // Takes up the spare height below the last card, so the cards stay together at the top.
    content_->add_stretch();
}

}  // namespace mirvok::window

/*
 * Builds the management page from a snapshot of facts. group_manage_facts gathers the snapshot
 * from the session model, the menu handlers, the settings error and the avatar upload; build()
 * throws the old content away and lays out all sections again from it. Buttons and switches hold
 * no state of their own that matters: their handlers call the feature, the menu handlers or the
 * utility windows, and the result comes back as changed facts. The name input is the exception, a
 * widget borrowed from the workspace that has to survive each rebuild.
 */
#include "mirvok-window/groups/group_manage_page.hpp"

#include <QLineEdit>
#include <QVBoxLayout>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/layout/page.hpp"
#include "mirvok-components/layout/row.hpp"
#include "mirvok-components/switch.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/avatar/avatar_element.hpp"
#include "mirvok-window/avatar/avatar_upload_feature.hpp"
#include "mirvok-window/groups/group_detail_pane.hpp"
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
using components::Role;

constexpr BoxStyle kManageHeaderCard{
    .direction = Qt::Horizontal,
    .centre_cross = true,
    .gap = rem(0.75),
    .padding = QMargins(0, rem(0.75), 0, 0),
    .border_width = 1,
    .border_edges = components::kTop,
    .border = Role::Border,
    .min_width = 0,
};
constexpr BoxStyle kManageNameColumn{.gap = rem(0.125), .grow = true, .min_width = 0};
constexpr BoxStyle kManageSection{.gap = rem(0.5), .min_width = 0};
constexpr components::TextStyle kManageNameText{.size_px = 15, .line_px = 20, .weight = 600};

constexpr int kManageMembersIcon = 27;

// Adds a titled column to `parent` and returns it for the caller to fill. An empty caption gives a
// column without a heading row. Qt parentage owns the box, so it goes when `parent` is deleted.
Box* manage_section(Box& parent, std::string_view caption) {
    auto* box = new Box(kManageSection, &parent);
    parent.add(box);
    if (!caption.empty()) {
        box->add(components::labeled_row(qtext(caption), box));
    }
    return box;
}

}  // namespace

// What the page shows has to be read here, even where build() fetches it again through the
// feature: a value left out of the facts can change without the comparison noticing.
// settings_error and avatar_busy are in the snapshot for this, as build() itself does not read
// them.
GroupManageFacts group_manage_facts(GroupPagesFeature& feature, const ConversationKey& group) {
    const session::SessionModel& session = feature.services().session_model();
    GroupManageFacts facts;
    facts.name = group_display_name(session, group);
    facts.role = my_group_role(session, group);
    facts.members = listed_member_count(session, group);
    // There is one notice slot for all groups, so a notice about another group must not appear on
    // this page.
    if (const auto& notice = feature.menu_handlers().group_member_notice;
        notice && notice->group == group) {
        facts.member_error = notice->text;
    }
    // Without a profile the permission fields keep their false defaults; `profile` tells build()
    // not to present those as real settings.
    if (const core::GroupSettings* profile = group_profile(session, group)) {
        facts.profile = true;
        facts.all_muted = profile->all_muted;
        facts.invite_approval = profile->invite_needs_approval;
        // The callback is empty while no invites feature is installed. It is asked only when a
        // profile exists, because the button it feeds sits in the permissions section.
        if (const auto& pending = feature.utility_windows().pending_group_invite_notice) {
            facts.invite_notice = pending(group);
        }
    }
    // The flag is taken without a group check, so an action running on another group disables the
    // switches here too.
    facts.busy = feature.menu_handlers().group_action_in_flight;
    if (feature.group_settings_error && feature.group_settings_error->group == group) {
        facts.settings_error = feature.group_settings_error->text;
    }
    // The upload feature may be absent; then the avatar facts stay false and empty.
    if (const AvatarUploadFeature* upload = feature.utility_windows().avatar_upload) {
        facts.avatar_busy = upload->busy.contains(group) || upload->is_uploading(group);
        if (const std::string* error = upload->error_text(group)) {
            facts.avatar_error = *error;
        }
    }
    return facts;
}

GroupManagePage::GroupManagePage(GroupPagesFeature& feature, ConversationKey group, QWidget* parent)
    : FactsBody(parent),
      feature_(feature),
      group_(std::move(group)),
      name_input_(feature.workspace().group_settings_name_input()) {
    // The layout has to exist before sync(), since build() adds its content to layout(). The
    // members are already initialised here, and the class is final, so the overrides of facts()
    // and build() are the ones that run.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    sync();
}

void GroupManagePage::build(const GroupManageFacts& facts) {
    // Parking comes before the delete: the input was placed inside content_, and Qt deletes child
    // widgets with their parent, which would destroy the workspace's input. On the first build
    // content_ is null and the delete does nothing.
    name_input_.park(*this);
    delete content_;
    content_ = new Box(components::kPageBody, this);
    content_->setObjectName(QStringLiteral("group-manage-page"));
    layout()->addWidget(content_);
    const bool owner = facts.role == core::kGroupRoleOwner;

    // The header and the member list's state.
    auto* header = new Box(kManageHeaderCard, content_);
    content_->add(header);
    header->add(
        avatar_element(feature_.services().avatars(), group_, facts.name, kAvatarRem, header));
    auto* names = new Box(kManageNameColumn, header);
    header->add(names, true);
    components::SelectableLabel* name = components::selectable_text(
        QStringLiteral("group-settings-name"), qtext(facts.name), names);
    name->setFont(components::text_font(kManageNameText));
    names->add(name);
    // The test is whether a list exists, not whether the count is positive. A count of 12 gives
    // "群聊 · 12 位成员", an existing list with nobody counted gives "群聊 · 0 位成员", and no list gives
    // "群聊".
    components::TextBlock* subtitle = components::muted_text(
        facts.members ? QStringLiteral("群聊 · %1 位成员").arg(*facts.members)
                      : QStringLiteral("群聊"),
        names);
    subtitle->setObjectName(QStringLiteral("group-settings-subtitle"));
    names->add(subtitle);
    // The error takes precedence over the loading hint, so a failed first load does not look as if
    // it were still running. After a failed refresh the old count stays in the subtitle above the
    // error card.
    if (facts.member_error) {
        content_->add(member_error_card(feature_, group_, *facts.member_error,
                                        "retry-group-members", "刷新成员", content_));
    } else if (!facts.members) {
        content_->add(components::loading_hint(QStringLiteral("正在加载群成员…"), content_));
    }

    if (owner) {
        Box* profile = manage_section(*content_, "群资料");
        Box* row = components::row_with_gap(profile);
        profile->add(row);
        row->add(components::body_text(QStringLiteral("群头像"), row), true);
        // Without an upload feature the row keeps its label and only the button is left out.
        if (AvatarUploadFeature* upload = feature_.utility_windows().avatar_upload) {
            row->add(avatar_upload_button(*upload, group_, facts.name, row));
        }
        if (facts.avatar_error) {
            components::TextBlock* error =
                components::muted_text(qtext(*facts.avatar_error), profile);
            error->setObjectName(QStringLiteral("group-avatar-error"));
            profile->add(error);
        }
    }

    // The row is built from the feature rather than from `facts`, and a null result means there is
    // nothing to show.
    if (Box* error = group_settings_error_row(feature_, group_, content_)) {
        content_->add(error);
    }

    if (facts.profile) {
        Box* rights = manage_section(*content_, "权限");
        // Captures by reference are fine for this helper because it is only called inside build().
        // The toggle handler below outlives the call, so it copies the group and the action.
        const auto switch_row = [&](const char* id, const char* label, bool on,
                                    std::uint8_t action) {
            Box* row = components::row_with_gap(rights);
            rights->add(row);
            row->add(components::body_text(QString::fromUtf8(label), row), true);
            auto* toggle =
                new components::Switch(QString::fromLatin1(id), QString::fromUtf8(label), row);
            // The initial state is set before on_toggle is assigned, so building the page cannot
            // post an action.
            toggle->set_on(on);
            toggle->setEnabled(!facts.busy);
            toggle->on_toggle = [this, group = group_, action](bool wanted) {
                feature_.menu_handlers().toggle_group_permission(group, action, wanted);
                feature_.services().request_render();
            };
            row->add(toggle);
        };
        switch_row("group-mute-all", "全员禁言", facts.all_muted, group_action::kMuteAll);
        switch_row("group-invite-approval", "邀请审批", facts.invite_approval,
                   group_action::kInviteApproval);
        rights->add(components::muted_text(
            QStringLiteral("群主和管理员可在群聊的邀请通知中查看并通过邀请。"), rights));
        if (facts.invite_notice) {
            auto* locate = new Button(ButtonLook::Default, rights);
            locate->setObjectName(QStringLiteral("open-group-invite-notification"));
            locate->set_label(QStringLiteral("定位邀请通知"));
            // The sequence is copied because `facts` is gone by the time of a click. The callback
            // is tested again then, as the invites feature clears it when it is destroyed.
            QObject::connect(locate, &Button::clicked, locate, [this, seq = *facts.invite_notice] {
                if (const auto& locate_notice =
                        feature_.utility_windows().locate_group_invite_notice) {
                    locate_notice(group_, seq);
                }
            });
            rights->add(locate);
        }
    }

    auto* members = new Button(ButtonLook::Default, content_);
    members->setObjectName(QStringLiteral("group-member-management"));
    members->set_icon(components::app_icon_svg(kManageMembersIcon), rem(1));
    members->set_label(QStringLiteral("成员与黑名单"));
    QObject::connect(members, &Button::clicked, members,
                     [this] { feature_.open_group_page(group_, kGroupMembersPage); });
    content_->add(members);

    Box* naming = manage_section(*content_, "群名称");
    Box* name_row = components::row_with_gap(naming);
    naming->add(name_row);
    // The borrowed input goes into the new row. rename_group reads the name from this same widget
    // through the workspace, which is why the button below passes only the group.
    name_input_.place(*name_row);
    auto* rename = new Button(ButtonLook::Default, name_row);
    rename->setObjectName(QStringLiteral("rename-group"));
    rename->set_label(QStringLiteral("保存群名"));
    QObject::connect(rename, &Button::clicked, rename, [this] { feature_.rename_group(group_); });
    name_row->add(rename);

    if (owner) {
        Box* danger = manage_section(*content_, "危险操作");
        danger->add(
            group_action_button(feature_, group_, group_action::kDisband, 0, "解散群聊", danger));
    }
    // The stretch takes the spare height, keeping the sections together at the top.
    content_->add_stretch();
}

}  // namespace mirvok::window

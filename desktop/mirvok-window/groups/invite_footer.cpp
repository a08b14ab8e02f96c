/*
 * Shows the state of a group's invitation and submits it on a press. The footer keeps no copy of
 * that state: sync reads the error, the pending invitation and the invitee count from the feature,
 * so it has to be called after each change of them. The constructor sets no button label, which
 * makes a first sync necessary too.
 */
#include "mirvok-window/groups/invite_footer.hpp"

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-window/groups/group_commands.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

namespace {

constexpr components::BoxStyle kFooterRow{
    .direction = Qt::Horizontal, .centre_cross = true, .gap = components::rem(0.5), .min_width = 0};

}  // namespace

InviteFooter::InviteFooter(GroupMembersFeature& feature, ConversationKey group, QWidget* parent)
    : Box(kFooterRow, parent), feature_(feature), group_(std::move(group)) {
    setObjectName(QStringLiteral("invite-members-footer"));
    auto* column = new Box(components::BoxStyle{.grow = true, .min_width = 0}, this);
    add(column, true);
    error_ = components::muted_text({}, column);
    error_->setObjectName(QStringLiteral("invite-members-error"));
    column->add(error_);
    submit_ = new components::Button(components::ButtonLook::Emphasised, this);
    submit_->setObjectName(QStringLiteral("invite-members"));
    add(submit_);
    // A press during loading is ignored, so one invitation is not submitted twice.
    QObject::connect(submit_, &components::Button::clicked, this, [this] {
        if (!submit_->loading()) {
            feature_.submit_group_invite(group_);
        }
    });
}

void InviteFooter::sync() {
    const std::optional<GroupMemberNotice>& error = feature_.invite_error;
    // The feature holds one error for all groups, so another group's error must not show here.
    const bool error_here = error && error->group == group_;
    error_->set_text(error_here ? qtext(error->text) : QString());
    error_->setVisible(error_here);
    const bool submitting_here =
        feature_.pending_invite && feature_.pending_invite->group == group_;
    const std::size_t count = feature_.invitee_count(group_);
    if (submitting_here) {
        submit_->set_label(QStringLiteral("正在提交…"));
    } else if (count > 0) {
        submit_->set_label(QStringLiteral("邀请 (%1)").arg(count));
    } else {
        submit_->set_label(QStringLiteral("邀请"));
    }
    submit_->set_loading(submitting_here);
    // Stricter than the label: while another group's invitation is pending, three invitees here
    // still read "邀请 (3)", without the spinner, but the button is disabled.
    submit_->setEnabled(count > 0 && !feature_.pending_invite);
}

}  // namespace mirvok::window

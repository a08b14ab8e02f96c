/*
 * Builds one person's details page once, in the constructor, and from then on changes it only
 * through `sync`. Every widget is created whoever the person is, so `sync` can set texts,
 * visibility and enabled flags without testing for missing parts. Clicks do not touch the page's
 * widgets: the handlers pass `person_` to the directory or detail feature, and the outcome becomes
 * visible when a later `sync` reads the session model and the features' state again.
 */
#include "mirvok-window/directory/user_detail_page.hpp"

#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/layout/page.hpp"
#include "mirvok-components/layout/row.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-components/switch.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/avatar/avatar_element.hpp"
#include "mirvok-window/directory/entry_detail.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

namespace {

using components::Box;
using components::BoxStyle;
using components::Button;
using components::ButtonLook;
using components::rem;
using components::Role;

constexpr float kUserDetailAvatarRem = 3.0F;
constexpr BoxStyle kDetailRow{
    .direction = Qt::Horizontal, .centre_cross = true, .gap = rem(0.75), .min_width = 0};
constexpr BoxStyle kNameColumn{.gap = rem(0.125), .grow = true, .min_width = 0};
constexpr BoxStyle kActionBar{
    .direction = Qt::Horizontal,
    .wrap = true,
    .gap = rem(0.5),
    .padding = QMargins(0, rem(0.75), 0, 0),
    .border_width = 1,
    .border_edges = components::kTop,
    .border = Role::Border,
    .min_width = 0,
};
constexpr components::TextStyle kNameText{.size_px = 15, .line_px = 20, .weight = 600};

constexpr int kShareIcon = 33;
constexpr int kBlockIcon = 3;
constexpr int kRemoveIcon = 3;

// Makes the button a child of `parent` but does not place it there; the caller still has to `add`
// it. `id` is read as Latin-1, so it must stay plain ASCII, while the label goes through `qtext`
// and may hold Chinese text.
Button* page_button(const char* id, std::string_view label, Box& parent,
                    ButtonLook look = ButtonLook::Default) {
    auto* button = new Button(look, &parent);
    button->setObjectName(QString::fromLatin1(id));
    button->set_label(qtext(label));
    return button;
}

// Unlike `page_button`, this both creates the row and adds it to `parent`, so adding the result
// again would place it twice.
Box* row_in(Box& parent) {
    auto* row = new Box(kDetailRow, &parent);
    parent.add(row);
    return row;
}

// Matches by key alone in a linear search. It serves the friend list and the blacklist alike, and
// the two answers are independent of each other.
bool listed_in(const std::vector<core::DirectoryEntry>& entries, const ConversationKey& key) {
    return std::ranges::find(entries, key, &core::DirectoryEntry::key) != entries.end();
}

}  // namespace

// An empty name counts as no name, so finding an entry does not end the search. With a directory
// entry named "" and a conversation titled "Lin" the result is "Lin"; with neither text it is the
// channel id. The result is a copy and outlives later changes to the session.
std::string user_detail_name(const session::SessionModel& session, const ConversationKey& person) {
    const auto entry =
        std::ranges::find(session.directory_entries, person, &core::DirectoryEntry::key);
    if (entry != session.directory_entries.end() && !entry->name.empty()) {
        return entry->name;
    }
    const auto row =
        std::ranges::find(session.conversation_rows, person, &core::ConversationSummary::key);
    if (row != session.conversation_rows.end() && !row->title.empty()) {
        return row->title;
    }
    return person.channel_id;
}

// `person` is moved into `person_` here, so the body and the handlers must use the member. The
// connections have the page as their context object, so Qt drops them when the page is destroyed
// and no handler runs with a dangling `this`.
UserDetailPage::UserDetailPage(UtilityWindowsFeature& feature, EntryDetailFeature& detail,
                               ConversationKey person, QWidget* parent)
    : UtilityBody(parent),
      feature_(feature),
      detail_(detail),
      person_(std::move(person)),
      remark_(feature.directory().friend_remark_input()) {
    WindowServices& services = feature_.services();
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* body = new Box(components::kPageBody, this);
    body->setObjectName(QStringLiteral("user-detail-page"));
    root->addWidget(body);
    // The stretch takes the spare height, which keeps the cards together at the top of a tall
    // window.
    root->addStretch();

    // Who it is.
    Box* identity = components::card_box(body);
    body->add(identity);
    Box* identity_row = row_in(*identity);
    avatar_ = new AvatarView(services.avatars(), kUserDetailAvatarRem, identity_row);
    identity_row->add(avatar_);
    auto* names = new Box(kNameColumn, identity_row);
    identity_row->add(names, true);
    name_ = components::selectable_text(QStringLiteral("user-detail-name"), {}, names);
    name_->setFont(components::text_font(kNameText));
    names->add(name_);
    relation_ = components::muted_text({}, names);
    relation_->setObjectName(QStringLiteral("user-detail-relation"));
    names->add(relation_);

    // The private read receipts.
    Box* receipts_card = components::card_box(body);
    body->add(receipts_card);
    Box* receipts_row = row_in(*receipts_card);
    receipts_row->add(components::body_text(QStringLiteral("已读回执"), receipts_row), true);
    receipts_ = new components::Switch(QStringLiteral("private-read-receipts"),
                                       QStringLiteral("已读回执"), receipts_row);
    // The handler passes on the wanted position without storing it. `sync` sets the switch from
    // the session's value again, so a change that did not reach the session is undone on screen.
    receipts_->on_toggle = [this](bool wanted) {
        feature_.services().request_render();
        detail_.set_read_receipt_setting(person_, wanted);
    };
    receipts_row->add(receipts_);
    Box* receipt_failure = row_in(*receipts_card);
    receipt_error_ = components::muted_text({}, receipt_failure);
    receipt_error_->setObjectName(QStringLiteral("private-read-receipts-error"));
    receipt_failure->add(receipt_error_, true);
    receipt_reload_ = page_button("reload-private-read-receipts", "重新加载", *receipt_failure);
    receipt_failure->add(receipt_reload_);
    QObject::connect(receipt_reload_, &Button::clicked, this,
                     [this] { detail_.reload_read_receipt_setting(person_); });

    // A friend's remark, or why the relation is not known yet.
    remark_card_ = components::card_box(body);
    remark_card_->setObjectName(QStringLiteral("friend-remark-card"));
    body->add(remark_card_);
    remark_card_->add(components::labeled_row(QStringLiteral("好友备注"), remark_card_));
    Box* remark_row = row_in(*remark_card_);
    // The input is borrowed and may be absent, so the pointer is tested before the placeholder is
    // set. `place` is called in either case.
    if (QLineEdit* input = remark_.get()) {
        input->setPlaceholderText(QStringLiteral("好友备注，留空可清除"));
    }
    remark_.place(*remark_row);
    save_remark_ = page_button("save-friend-remark", "保存", *remark_row, ButtonLook::Emphasised);
    remark_row->add(save_remark_);
    // No text is passed along, just the person: the remark being saved is not read by this page.
    // `sync` blocks further clicks while `remark_saving` is set.
    QObject::connect(save_remark_, &Button::clicked, this, [this] {
        feature_.directory().save_friend_remark(person_);
        feature_.services().request_render();
    });
    loading_ = components::loading_hint(QStringLiteral("正在确认好友关系…"), body);
    loading_->setObjectName(QStringLiteral("user-detail-loading"));
    body->add(loading_);
    failed_ = new Box(kDetailRow, body);
    failed_->setObjectName(QStringLiteral("user-detail-failed"));
    failed_->add(components::muted_text(QStringLiteral("暂时无法确认好友关系"), failed_), true);
    Button* retry = page_button("retry-contact-directory", kRetryText, *failed_);
    failed_->add(retry);
    body->add(failed_);
    QObject::connect(retry, &Button::clicked, this, [this] {
        feature_.directory().reload_directory();
        feature_.services().request_render();
    });

    // The actions.
    auto* actions = new Box(kActionBar, body);
    actions->setObjectName(QStringLiteral("user-detail-actions"));
    body->add(actions);
    Button* share = page_button("share-contact-card", "分享名片", *actions);
    share->set_icon(components::app_icon_svg(kShareIcon), rem(1));
    actions->add(share);
    // Name and window are looked up at the click, not when the page is built, so a person renamed
    // in the meantime is shared under the current name.
    QObject::connect(share, &Button::clicked, this, [this] {
        detail_.share_contact_card(
            person_, user_detail_name(feature_.services().session_model(), person_), window());
    });
    block_ = page_button("block-contact", "加入黑名单", *actions);
    block_->set_icon(components::app_icon_svg(kBlockIcon), rem(1));
    actions->add(block_);
    QObject::connect(block_, &Button::clicked, this, [this] {
        feature_.directory().set_blacklisted(person_, true);
        feature_.services().request_render();
    });
    remove_ = page_button("remove-friend", "删除好友", *actions);
    remove_->set_icon(components::app_icon_svg(kRemoveIcon), rem(1));
    actions->add(remove_);
    // The same call is made whether the label reads "删除好友" or "确认删除好友". Which of the two steps is
    // due is kept in the directory feature, so rebuilding this page does not lose it.
    QObject::connect(remove_, &Button::clicked, this, [this] {
        feature_.directory().remove_friend(person_);
        feature_.services().request_render();
    });
    // Must stay last: `sync` dereferences the widget members, which have no initial value until
    // the lines above assign them.
    sync();
}

// Reads state and writes it to the widgets without keeping anything between calls, so it can be
// repeated at any time after construction.
void UserDetailPage::sync() {
    const session::SessionModel& session = feature_.services().session_model();
    const DirectoryFeature& directory = feature_.directory();
    // Friendship means being listed in the directory. Until that list has arrived a friend is
    // therefore shown as "用户", without the remark card and the remove button.
    const bool is_friend = listed_in(session.directory_entries, person_);
    const bool blacklisted = listed_in(session.blocked_entries, person_);
    const std::string name = user_detail_name(session, person_);
    avatar_->set_avatar(person_, name);
    name_->set_text(qtext(name));
    relation_->set_text(is_friend ? QStringLiteral("好友") : QStringLiteral("用户"));

    // A missing entry differs from a stored 0: missing gives a switch that is off and disabled, 0
    // gives off and usable, and any other value gives on.
    const auto setting = session.read_receipt_enabled.find(person_);
    const ReceiptSettingFeature& receipts = detail_.receipt_setting();
    receipts_->set_on(setting != session.read_receipt_enabled.end() && setting->second != 0);
    // The pending change is not compared with `person_`, so one on its way for somebody else
    // disables this switch too.
    receipts_->setEnabled(setting != session.read_receipt_enabled.end() &&
                          !receipts.pending_receipt_setting);
    const bool receipt_failed = receipts.receipt_setting_error.has_value();
    receipt_error_->set_text(receipt_failed ? qtext(*receipts.receipt_setting_error) : QString());
    // Hides the whole row rather than the text, so the reload button disappears together with the
    // error.
    receipt_error_->parentWidget()->setVisible(receipt_failed);

    remark_card_->setVisible(is_friend);
    save_remark_->setEnabled(!directory.remark_saving);
    save_remark_->set_loading(directory.remark_saving);
    // At most one of the remark card, the loading hint and the failure row is visible. A listed
    // friend gets the card even while a reload is `kRequested`; for someone not listed,
    // `kRequested` gives the hint, `kFailed` gives the retry row, and any other state leaves all
    // three hidden.
    loading_->setVisible(!is_friend &&
                         directory.directory_load_state == directory_load::kRequested);
    failed_->setVisible(!is_friend && directory.directory_load_state == directory_load::kFailed);

    // Depends on the blacklist alone, so a person who is not a friend can be blocked as well.
    block_->setVisible(!blacklisted);
    remove_->setVisible(is_friend);
    // The armed removal is compared with this person, so arming it for another friend leaves the
    // label here unchanged. The busy flag below has no such test and disables the button for
    // everyone.
    remove_->set_label(directory.pending_friend_removal == person_ ? QStringLiteral("确认删除好友")
                                                                   : QStringLiteral("删除好友"));
    remove_->setEnabled(!directory.friend_removal_busy);
}

}  // namespace mirvok::window

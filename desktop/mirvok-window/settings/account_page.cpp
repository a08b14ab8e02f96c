#include "mirvok-window/settings/account_page.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QVBoxLayout>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/layout/page.hpp"
#include "mirvok-components/layout/row.hpp"
#include "mirvok-components/profile_gender_option.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-core/vocabulary/request.hpp"
#include "mirvok-window/avatar/avatar_upload_feature.hpp"
#include "mirvok-window/chat/icon_button.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

namespace {

using components::Box;
using components::BoxStyle;
using components::Button;
using components::ButtonLook;
using components::rem;
using components::Role;

constexpr int kPencilIcon = 13;
constexpr int kQrIcon = 10;
constexpr int kDesktopIcon = 11;
constexpr int kCopyIcon = 9;
using components::kCheckIcon;
constexpr int kSignOutIcon = 19;

constexpr BoxStyle kProfileCard{
    .direction = Qt::Horizontal,
    .centre_cross = true,
    .gap = rem(0.5),
    .padding = QMargins(rem(1.25), rem(0.75), rem(1.25), rem(0.75)),
    .border_width = 1,
    .border_edges = components::kBottom,
    .border = Role::Border,
    .no_shrink = true,
};
constexpr BoxStyle kNameColumn{.grow = true, .min_width = 0};
constexpr BoxStyle kInlineRow{
    .direction = Qt::Horizontal, .centre_cross = true, .gap = rem(0.25), .min_width = 0};
constexpr BoxStyle kToolsRow{.direction = Qt::Horizontal, .centre_cross = true};
constexpr BoxStyle kGenderRow{.direction = Qt::Horizontal, .centre_cross = true, .gap = rem(0.5)};
constexpr BoxStyle kFooter{
    .padding = QMargins(rem(1.25), rem(0.75), rem(1.25), rem(0.75)),
    .border_width = 1,
    .border_edges = components::kTop,
    .border = Role::Border,
    .fill = Role::SidebarBackground,
    .no_shrink = true,
};
constexpr components::TextStyle kNameText{.size_px = 14, .line_px = 20, .weight = 600};
constexpr components::TextStyle kNumberText{.color = Role::MutedForeground};

struct AccountTool {
    std::uint8_t page;
    int icon;
    std::string_view label;
};
constexpr AccountTool kTools[] = {
    {kNicknamePage, kPencilIcon, "修改昵称"},
    {kOwnQrPage, kQrIcon, "我的二维码"},
    {kLoginDevicesPage, kDesktopIcon, "登录设备"},
};

std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

}  // namespace

AccountPage::AccountPage(UtilityWindowsFeature& feature, QWidget* parent)
    : UtilityBody(parent), feature_(feature) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    sync();
}

void AccountPage::sync() {
    const session::SessionModel& session = feature_.services().session_model();
    AccountPageFacts facts;
    facts.name = session.own_name;
    facts.profile = session.own_profile;
    facts.status = session.status_text;
    facts.copied = feature_.account_number_copied != nullptr;
    const ConversationKey own{session.own_user_id, kPersonConversation};
    if (const auto cached = feature_.services().avatars().find(own);
        cached != feature_.services().avatars().end()) {
        facts.avatar_picture = cached->second.picture.cacheKey();
    }
    if (const AvatarUploadFeature* upload = feature_.avatar_upload) {
        facts.avatar_busy = upload->busy.contains(own);
        facts.avatar_uploading = upload->is_uploading(own);
        if (const std::string* error = upload->error_text(own)) {
            facts.avatar_error = *error;
        }
    }
    if (shown_ == facts) {
        return;
    }
    build(facts);
    shown_ = std::move(facts);
}

void AccountPage::build(const AccountPageFacts& facts) {
    delete content_;
    content_ = new Box(BoxStyle{.grow = true, .min_width = 0}, this);
    layout()->addWidget(content_);
    const session::SessionModel& session = feature_.services().session_model();
    const auto tool = [this](const AccountTool& t, double size_rem, QWidget* parent) {
        const std::string id = "account-tool-" + std::to_string(t.page);
        Button* button =
            icon_button(id.c_str(), t.icon, 1, size_rem, ButtonLook::Ghost, t.label, parent);
        QObject::connect(button, &Button::clicked, button, [this, page = t.page] {
            feature_.open_utility_window(utility_kind(UtilityKind::Account, page));
        });
        return button;
    };

    auto* card = new Box(kProfileCard, content_);
    if (AvatarUploadFeature* upload = feature_.avatar_upload) {
        card->add(avatar_upload_button(
            *upload, ConversationKey{session.own_user_id, kPersonConversation}, facts.name, card));
    }
    auto* names = new Box(kNameColumn, card);
    auto* name_row = new Box(kInlineRow, names);
    components::SelectableLabel* name = components::selectable_text(
        QStringLiteral("account-name"), QString::fromStdString(facts.name), name_row);
    name->setFont(components::text_font(kNameText));
    name_row->add(name, true);
    name_row->add(tool(kTools[0], 1.5, name_row));
    names->add(name_row);
    const std::string number = facts.profile ? trimmed(facts.profile->short_number) : "";
    if (!number.empty()) {
        auto* number_row = new Box(kInlineRow, names);
        auto* text = new components::TextBlock(
            QStringLiteral("米沃号：") + QString::fromStdString(number), kNumberText, number_row);
        text->setObjectName(QStringLiteral("account-number"));
        number_row->add(text, true);
        const std::string_view tip =
            facts.copied ? kAccountNumberCopiedText : kCopyAccountNumberText;
        Button* copy = icon_button("copy-account-number", facts.copied ? kCheckIcon : kCopyIcon, 1,
                                   1.5, ButtonLook::Ghost, tip, number_row);
        QObject::connect(copy, &Button::clicked, copy,
                         [this, number] { copy_account_number(number); });
        number_row->add(copy);
        names->add(number_row);
    }
    card->add(names, true);
    auto* tools = new Box(kToolsRow, card);
    tools->add(tool(kTools[1], 2.25, tools));
    tools->add(tool(kTools[2], 2.25, tools));
    card->add(tools);
    content_->add(card);

    components::PageBody* page =
        components::page_body(QStringLiteral("account-settings-body"), content_);
    Box* body = page->body();
    body->add(components::labeled_row(QStringLiteral("个人资料"), body));
    if (facts.avatar_error) {
        components::TextBlock* error =
            components::body_text(QString::fromStdString(*facts.avatar_error), body);
        error->setObjectName(QStringLiteral("own-avatar-error"));
        body->add(error);
    }
    if (facts.profile) {
        auto* gender = new Box(kGenderRow, body);
        gender->add(components::body_text(QStringLiteral("性别"), gender));
        const std::optional<std::uint8_t> saved = static_cast<std::uint8_t>(facts.profile->sex);
        for (const auto& [value, label] : {std::pair{0, "女"}, std::pair{1, "男"}}) {
            gender->add(components::profile_gender_option(
                static_cast<std::uint8_t>(value), QString::fromUtf8(label), saved,
                [this](std::uint8_t sex) { choose_sex(sex); }, gender));
        }
        gender->add_stretch();
        body->add(gender);
    }
    if (!facts.status.empty()) {
        body->add(components::body_text(QString::fromStdString(facts.status), body));
    }
    body->add_stretch();
    content_->add(page, true);

    auto* footer = new Box(kFooter, content_);
    auto* logout = new Button(ButtonLook::Ghost, footer);
    logout->setObjectName(QStringLiteral("logout"));
    logout->set_label(QStringLiteral("退出登录"));
    logout->set_icon(components::app_icon_svg(kSignOutIcon), rem(1));
    logout->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QObject::connect(logout, &Button::clicked, logout, [this] { sign_out(); });
    footer->add(logout, true);
    content_->add(footer);
}

void AccountPage::copy_account_number(const std::string& number) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(number));
    // A new task replaces the running one, whose wait ends with it.
    auto task = std::make_unique<QTimer>();
    task->setSingleShot(true);
    UtilityWindowsFeature& feature = feature_;
    QObject::connect(task.get(), &QTimer::timeout, &feature.lifetime(), [&feature] {
        feature.account_number_copied.reset();
        feature.services().request_render();
    });
    task->start(feature.copy_feedback);
    feature.account_number_copied = std::move(task);
    feature.services().request_render();
}

void AccountPage::choose_sex(std::uint8_t sex) {
    feature_.services().post_command(std::make_unique<core::WorkerRequest::SaveProfileName>(
        core::ProfileChange{core::ProfileSexChange{sex}}));
    feature_.services().request_render();
}

void AccountPage::sign_out() {
    feature_.composer().save_composer_draft();
    feature_.services().post_command(std::make_unique<core::WorkerRequest::Logout>());
    feature_.services().request_render();
}

}  // namespace mirvok::window

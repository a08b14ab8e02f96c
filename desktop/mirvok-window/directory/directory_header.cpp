/*
 * Decides the header's look in one pure function and applies it to widgets built once.
 * `directory_header_look` turns the page, the layout, the sort mode and a waiting friend request
 * into a single value, and `sync` writes that value onto the widgets. Button and menu handlers
 * change state only through `DirectoryFeature` and then ask for a render, so they leave the
 * header's own widgets alone and the new look appears with the next `sync`.
 */
#include "mirvok-window/directory/directory_header.hpp"

#include <QBoxLayout>
#include <QLineEdit>
#include <QMenu>

#include "mirvok-components/button.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-window/chat/icon_button.hpp"
#include "mirvok-window/chat/nav_rail.hpp"
#include "mirvok-window/directory/directory_feature.hpp"
#include "mirvok-window/login/login_menus.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {
namespace {

using components::Box;
using components::BoxStyle;
using components::rem;

constexpr int kDirectoryBackIcon = 28;
constexpr int kSortByNameIcon = 38;
constexpr int kSortByOnlineIcon = 39;
constexpr int kAddIcon = 26;
constexpr int kCreateIcon = 27;
constexpr int kMoreIcon = 24;

// The default branch serves the contacts page and also any page number without a case, so the
// title is never empty. The returned views point at string literals and stay valid.
std::string_view page_title(std::uint8_t page) {
    switch (page) {
        case directory_pages::kAddFriend:
            return "添加好友";
        case directory_pages::kCreateGroup:
            return "创建群聊";
        case directory_pages::kFriendRequests:
            return "好友申请";
        case directory_pages::kBlacklist:
            return "个人黑名单";
        default:
            return "通讯录";
    }
}

}  // namespace

// Reads no widget and no session, so equal arguments give equal looks. For example, the group
// creation page in the wide layout with a request pending gives back and title true but sort,
// actions, filter and dot false; `more_tip` still carries the pending text, which doesn't show
// because its button is hidden.
DirectoryHeaderLook directory_header_look(std::uint8_t page, bool icon_only, bool last_online_sort,
                                          bool request_pending) {
    const bool contacts = page == directory_pages::kContacts;
    return DirectoryHeaderLook{
        .back = !contacts,
        .title = !icon_only,
        .sort = contacts,
        .actions = contacts && !icon_only,
        .filter = contacts && !icon_only,
        .title_text = page_title(page),
        .sort_icon = last_online_sort ? kSortByOnlineIcon : kSortByNameIcon,
        .sort_tip = last_online_sort ? kSortByOnlineTip : kSortByNameTip,
        .more_tip = request_pending ? kMorePendingTip : kMoreTip,
        .dot = request_pending && contacts && !icon_only,
    };
}

components::Button* tooltip_icon_button(const char* id, int icon, std::string_view tooltip,
                                        QWidget* parent) {
    return icon_button(id, icon, 1.25, 2.25, components::ButtonLook::Ghost, tooltip, parent);
}

DirectoryHeader::DirectoryHeader(WindowServices& services, DirectoryFeature& directory,
                                 QWidget* parent)
    : Box(BoxStyle{.no_shrink = true}, parent), services_(services), directory_(directory) {
    setObjectName(QStringLiteral("directory-header"));
    // The side padding given here is only the starting value; `sync` rewrites it for each layout.
    row_ = new Box(BoxStyle{.direction = Qt::Horizontal,
                            .centre_cross = true,
                            .gap = rem(0.25),
                            .padding = QMargins(rem(0.75), 0, rem(0.75), 0),
                            .no_shrink = true,
                            .fixed_height = rem(3.5)},
                   this);
    back_ = tooltip_icon_button("directory-back", kDirectoryBackIcon, "返回通讯录", row_);
    title_ = new components::ElidedLabel(QString(), row_);
    title_->setObjectName(QStringLiteral("directory-title"));
    title_->set_text_style(components::TextStyle{.size_px = 14, .line_px = 20, .weight = 600});
    sort_ = tooltip_icon_button("directory-sort", kSortByNameIcon, kSortByNameTip, row_);
    add_ = tooltip_icon_button("directory-add", kAddIcon, "添加好友", row_);
    create_ = tooltip_icon_button("directory-create", kCreateIcon, "创建群聊", row_);
    more_ = tooltip_icon_button("directory-more", kMoreIcon, kMoreTip, row_);
    dot_ = status_dot(more_);
    row_->add(back_);
    row_->add(title_, true);
    row_->add(sort_);
    row_->add(add_);
    row_->add(create_);
    row_->add(more_);
    add(row_);
    // Off the contacts page the header ends in a rule.
    rule_ = new Box(BoxStyle{.fill = components::Role::Border, .fixed_height = 1}, this);
    rule_->setObjectName(QStringLiteral("directory-header-rule"));
    add(rule_);

    filter_ = new Box(BoxStyle{.padding = QMargins(rem(0.75), 0, rem(0.75), rem(0.5))}, this);
    filter_->setObjectName(QStringLiteral("directory-filter"));
    // The line edit is created by the feature and moved into this row, so from here on it is
    // destroyed with `filter_` as its Qt child. `setParent` hides a widget, hence the explicit
    // `show`. Without an input the row stays empty.
    if (QLineEdit* input = directory_.directory_filter_input()) {
        input->setParent(filter_);
        input->show();
        filter_->add(input);
    }
    add(filter_);

    // The action runs before the render request, so the render sees the state it left. The inner
    // lambda copies `action` because the parameter is gone once this helper returns, and `this` as
    // context object ends the connection with the header.
    const auto clicked = [this](components::Button* button, auto action) {
        QObject::connect(button, &QAbstractButton::clicked, this, [this, action] {
            action();
            services_.request_render();
        });
    };
    clicked(back_, [this] { directory_.directory_back(); });
    clicked(sort_, [this] { directory_.toggle_directory_sort(); });
    clicked(add_, [this] { directory_.begin_directory_action(directory_pages::kAddFriend); });
    clicked(create_, [this] { directory_.begin_directory_action(directory_pages::kCreateGroup); });
    // Connected without the helper because opening the menu changes no directory state; the menu
    // entries request their own render.
    QObject::connect(more_, &QAbstractButton::clicked, this, [this] { open_contacts_menu(); });
}

void DirectoryHeader::open_contacts_menu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("contacts-menu"));
    // The refresh entry carries the contacts page number, so it takes the same
    // `open_directory_view` path as the two pages.
    const std::pair<const char*, std::uint8_t> entries[] = {
        {"好友申请", directory_pages::kFriendRequests},
        {"个人黑名单", directory_pages::kBlacklist},
        {"刷新通讯录", directory_pages::kContacts},
    };
    for (const auto& [text, page] : entries) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setObjectName(QStringLiteral("contacts-menu-") + QString::number(page));
        // The page number is copied into the handler, which must not refer to the local `entries`
        // array after this method returns.
        QObject::connect(action, &QAction::triggered, this, [this, page = page] {
            directory_.open_directory_view(page);
            services_.request_render();
        });
    }
    open_menu_at(*menu, *more_, 0);
}

// Writes the whole look on each call without comparing it to the last one, so it can be repeated
// freely and must cover both directions of every switch.
void DirectoryHeader::sync(bool icon_only) {
    const DirectoryHeaderLook look =
        directory_header_look(directory_.directory_page, icon_only, directory_.last_online_sort,
                              friend_request_waiting(services_.session_model()));
    back_->setVisible(look.back);
    title_->setVisible(look.title);
    title_->set_text(qtext(look.title_text));
    // The small left gap separates the title from the back button and goes away when that button
    // is hidden.
    title_->setContentsMargins(look.back ? rem(0.25) : 0, 0, 0, 0);
    sort_->setVisible(look.sort);
    sort_->set_icon(components::app_icon_svg(look.sort_icon), rem(1.25));
    set_button_tip(*sort_, look.sort_tip);
    add_->setVisible(look.actions);
    create_->setVisible(look.actions);
    more_->setVisible(look.actions);
    set_button_tip(*more_, look.more_tip);
    dot_->setVisible(look.dot);
    filter_->setVisible(look.filter);
    rule_->setVisible(look.back);
    // In the icon-only layout exactly one button is left: sort on the contacts page, back on the
    // others. Dropping the side padding and centring the row puts it in the middle of the narrow
    // pane.
    row_->box_layout()->setContentsMargins(icon_only ? 0 : rem(0.75), 0, icon_only ? 0 : rem(0.75),
                                           0);
    // The empty alignment undoes the centring when the pane becomes wide again.
    row_->box_layout()->setAlignment(icon_only ? Qt::AlignHCenter : Qt::Alignment());
}

}  // namespace mirvok::window

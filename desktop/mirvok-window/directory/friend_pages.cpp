#include "mirvok-window/directory/friend_pages.hpp"

#include <QLineEdit>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/layout/row.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/directory/directory_feature.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {
namespace {

using components::Box;
using components::BoxStyle;
using components::Button;
using components::rem;

constexpr int kUnblockIcon = 15;
constexpr components::TextStyle kStatusText{
    .size_px = 11, .line_px = 15, .color = components::Role::MutedForeground};

std::string_view invite_status_text(std::uint64_t status) {
    switch (status) {
        case 0:
            return "申请不可处理";
        case 1:
            return "已添加";
        case 2:
            return "已拒绝";
        default:
            return "已处理";
    }
}

Box* flex_row(QWidget* parent) {
    return new Box(BoxStyle{.direction = Qt::Horizontal, .centre_cross = true, .gap = rem(0.25)},
                   parent);
}

Button* page_button(const QString& id, std::string_view label, QWidget* parent) {
    auto* button = new Button(components::ButtonLook::Default, parent);
    button->setObjectName(id);
    button->set_label(qtext(label));
    return button;
}

void clear_box(Box& box) {
    for (QWidget* child : box.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        delete child;
    }
}

}  // namespace

InviteRowLook invite_row_look(const core::FriendRequest& invite,
                              const std::unordered_map<std::string, bool>& pending_answers) {
    InviteRowLook look;
    look.label = invite.remark.empty() ? invite.to_name : invite.to_name + " · " + invite.remark;
    look.answerable = invite.status == 0 && !invite.token.empty();
    if (const auto found = pending_answers.find(invite.to_uid); found != pending_answers.end()) {
        look.answer_in_flight = found->second;
    }
    if (!look.answerable) {
        look.status_text = invite_status_text(invite.status);
    }
    return look;
}

FriendPages::FriendPages(WindowServices& services, DirectoryFeature& directory, QWidget* parent)
    : Box(BoxStyle{.gap = rem(0.5), .padding = QMargins(0, rem(0.5), 0, rem(0.5))}, parent),
      services_(services),
      directory_(directory) {
    setObjectName(QStringLiteral("friend-pages"));
    search_page_ = new Box(BoxStyle{.gap = rem(0.5)}, this);
    Box* search_row = flex_row(search_page_);
    if (QLineEdit* input = directory_.account_number_input()) {
        input->setParent(search_row);
        input->show();
        search_row->add(input, true);
        QObject::connect(input, &QLineEdit::returnPressed, this, [this] {
            directory_.search_user();
            services_.request_render();
        });
    }
    Button* search = page_button(QStringLiteral("search-friend"), "查找", search_row);
    search_row->add(search);
    search_page_->add(search_row);
    note_row_ = new Box(BoxStyle{}, search_page_);
    if (QLineEdit* note = directory_.verification_note_input()) {
        note->setParent(note_row_);
        note->show();
        note_row_->add(note);
    }
    search_page_->add(note_row_);
    found_row_ = flex_row(search_page_);
    search_page_->add(found_row_);
    add(search_page_);
    QObject::connect(search, &QAbstractButton::clicked, this, [this] {
        directory_.search_user();
        services_.request_render();
    });

    requests_page_ = new Box(BoxStyle{.gap = rem(0.25)}, this);
    requests_page_->setObjectName(QStringLiteral("friend-requests-page"));
    add(requests_page_);
    blacklist_page_ = new Box(BoxStyle{.gap = rem(0.25)}, this);
    blacklist_page_->setObjectName(QStringLiteral("blacklist-page"));
    add(blacklist_page_);
    add_stretch();
}

void FriendPages::sync() {
    const std::uint8_t page = directory_.directory_page;
    search_page_->setVisible(page == directory_pages::kAddFriend);
    requests_page_->setVisible(page == directory_pages::kFriendRequests);
    blacklist_page_->setVisible(page == directory_pages::kBlacklist);
    if (page == directory_pages::kAddFriend) {
        sync_search();
    } else if (page == directory_pages::kFriendRequests) {
        rebuild_requests();
    } else if (page == directory_pages::kBlacklist) {
        rebuild_blacklist();
    }
}

void FriendPages::sync_search() {
    const std::optional<FriendCandidate>& found = services_.session_model().user_search_result;
    note_row_->setVisible(found.has_value());
    found_row_->setVisible(found.has_value());
    if (found == shown_user_) {
        return;
    }
    shown_user_ = found;
    clear_box(*found_row_);
    if (!found) {
        return;
    }
    found_row_->add(components::selectable_text(QStringLiteral("friend-search-name"),
                                                qtext(found->name), found_row_),
                    true);
    Button* apply = page_button(QStringLiteral("apply-friend"), "添加好友", found_row_);
    found_row_->add(apply);
    // The user that is on screen, whatever the search input says by now.
    QObject::connect(apply, &QAbstractButton::clicked, this, [this, user = *found] {
        directory_.apply_friend(user);
        services_.request_render();
    });
}

void FriendPages::rebuild_requests() {
    const std::vector<core::FriendRequest>& requests =
        services_.session_model().friend_request_list;
    // What the rows show, so that an unchanged page keeps its widgets (and their hover).
    QString signature = qtext(directory_.friend_request_error.value_or(std::string("\x01")));
    for (const core::FriendRequest& invite : requests) {
        const InviteRowLook look = invite_row_look(invite, directory_.pending_friend_answers);
        signature += QChar(0) + qtext(invite.to_uid) + QChar(1) + qtext(look.label) + QChar(1) +
                     QString::number(invite.status) + QChar(1) + qtext(invite.token) + QChar(1) +
                     QString::number(look.answer_in_flight ? int(*look.answer_in_flight) : 2);
    }
    if (signature == requests_shown_) {
        return;
    }
    requests_shown_ = signature;
    clear_box(*requests_page_);
    if (const std::optional<std::string>& error = directory_.friend_request_error) {
        Box* row = flex_row(requests_page_);
        row->setObjectName(QStringLiteral("friend-request-error"));
        row->add(components::body_text(qtext(*error), row), true);
        Button* reload = page_button(QStringLiteral("reload-friend-invites"), "刷新申请", row);
        row->add(reload);
        QObject::connect(reload, &QAbstractButton::clicked, this, [this] {
            directory_.reload_friend_requests();
            services_.request_render();
        });
        requests_page_->add(row);
    }
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const core::FriendRequest& invite = requests[i];
        const InviteRowLook look = invite_row_look(invite, directory_.pending_friend_answers);
        const QString n = QString::number(i);
        Box* row = flex_row(requests_page_);
        row->setObjectName(QStringLiteral("friend-invite-") + n);
        row->add(components::selectable_text_named_id(QStringLiteral("friend-invite-name"),
                                                      static_cast<int>(i), qtext(look.label), row),
                 true);
        const bool busy = look.answer_in_flight.has_value();
        if (look.answerable) {
            for (const bool accept : {true, false}) {
                Button* answer = page_button((accept ? QStringLiteral("approve-friend-")
                                                     : QStringLiteral("refuse-friend-")) +
                                                 n,
                                             accept ? "接受" : "拒绝", row);
                answer->setEnabled(!busy);
                answer->set_loading(busy && *look.answer_in_flight == accept);
                row->add(answer);
                QObject::connect(answer, &QAbstractButton::clicked, this, [this, invite, accept] {
                    directory_.answer_friend_request(invite, accept);
                    services_.request_render();
                });
            }
        } else {
            auto* status = new components::TextBlock(qtext(look.status_text), kStatusText, row);
            status->setObjectName(QStringLiteral("friend-invite-status-") + n);
            row->add(status);
        }
        Button* remove = page_button(QStringLiteral("remove-friend-invite-") + n, "删除记录", row);
        remove->setEnabled(!busy);
        row->add(remove);
        QObject::connect(remove, &QAbstractButton::clicked, this, [this, uid = invite.to_uid] {
            directory_.delete_friend_request(uid);
            services_.request_render();
        });
        requests_page_->add(row);
    }
    if (requests.empty() && !directory_.friend_request_error) {
        auto* empty = components::muted_text(qtext(kNoFriendRequestsText), requests_page_);
        empty->setObjectName(QStringLiteral("friend-requests-empty"));
        requests_page_->add(empty);
    }
}

void FriendPages::rebuild_blacklist() {
    const std::vector<core::DirectoryEntry>& blocked = services_.session_model().blocked_entries;
    QString signature(QChar(2));
    for (const core::DirectoryEntry& entry : blocked) {
        signature += QChar(0) + qtext(entry.key.channel_id) + QChar(1) + qtext(entry.name);
    }
    if (signature == blacklist_shown_) {
        return;
    }
    blacklist_shown_ = signature;
    clear_box(*blacklist_page_);
    if (blocked.empty()) {
        auto* empty = components::muted_text(qtext(kNoBlockedText), blacklist_page_);
        empty->setObjectName(QStringLiteral("blacklist-empty"));
        blacklist_page_->add(empty);
        return;
    }
    for (const core::DirectoryEntry& entry : blocked) {
        const QString uid = qtext(entry.key.channel_id);
        Box* row =
            new Box(BoxStyle{.direction = Qt::Horizontal, .centre_cross = true, .gap = rem(0.5)},
                    blacklist_page_);
        auto* name = components::selectable_text(QStringLiteral("blocked-contact-name-") + uid,
                                                 qtext(entry.name), row);
        name->setFont(components::text_font(components::TextStyle{.line_px = 17, .weight = 600}));
        row->add(name, true);
        Button* unblock = page_button(QStringLiteral("unblock-contact-") + uid, "移出黑名单", row);
        unblock->set_icon(components::app_icon_svg(kUnblockIcon), rem(1));
        row->add(unblock);
        QObject::connect(unblock, &QAbstractButton::clicked, this, [this, key = entry.key] {
            directory_.set_blacklisted(key, false);
            services_.request_render();
        });
        blacklist_page_->add(row);
    }
}

}  // namespace mirvok::window

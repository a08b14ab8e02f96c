#include "mirvok-window/utility_windows.hpp"

#include <QMetaObject>

#include <algorithm>
#include <tuple>

#include "mirvok-core/vocabulary/request.hpp"
#include "mirvok-window/avatar/avatar_fetching.hpp"
#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok-window/settings_window.hpp"

namespace mirvok::window {

namespace {

constexpr std::string_view kAccountTitles[kAccountPages] = {"修改昵称", "我的二维码", "登录设备"};
constexpr std::string_view kGroupTitles[kGroupPages] = {"群管理", "群成员", "邀请成员", "群二维码"};

const QSizeF kUtilityTallSize(360, 560);
const QSizeF kUtilityTallMinimum(360, 400);

}  // namespace

UtilityWindowOptions utility_window_options(const UtilityWindowKind& kind) {
    switch (kind.kind) {
        case UtilityKind::SystemSettings:
            return {qtext("系统设置"), kUtilityTallSize, kUtilityTallMinimum};
        case UtilityKind::PersonalSettings:
            return {qtext("个人设置"), kUtilityTallSize, kUtilityTallMinimum};
        case UtilityKind::Account: {
            const QString title = qtext(kAccountTitles[std::min<std::size_t>(kind.page, 2)]);
            if (kind.page == kNicknamePage) {
                return {title, QSizeF(360, 240), QSizeF(320, 210)};
            }
            if (kind.page == kOwnQrPage) {
                return {title, QSizeF(360, 380), QSizeF(320, 340)};
            }
            return {title, kUtilityTallSize, kUtilityTallMinimum};
        }
        case UtilityKind::CardDetails:
            return {qtext("名片详情"), QSizeF(400, 340), QSizeF(360, 300)};
        case UtilityKind::Details:
            if (kind.conversation.kind == kGroupConversation) {
                return {qtext("群资料"), QSizeF(360, 530), QSizeF(340, 400)};
            }
            return {qtext("用户详情"), kUtilityTallSize, kUtilityTallMinimum};
        case UtilityKind::GroupPage:
            return {qtext(kGroupTitles[std::min<std::size_t>(kind.page, 3)]), kUtilityTallSize,
                    kUtilityTallMinimum};
    }
    return {};
}

WindowSetup utility_window_setup(const UtilityWindowKind& kind, const QWidget* main_window) {
    const UtilityWindowOptions options = utility_window_options(kind);
    WindowSetup setup;
    setup.display = screen_of(main_window);
    setup.bounds =
        WindowBounds{BoundsMode::Windowed, centred_bounds_on(setup.display, options.size)};
    setup.title_bar = TitleBar{options.title, true};
    setup.minimum_size = options.minimum;
    setup.kind = WindowKind::Normal;
    return setup;
}

bool utility_window_allowed(const UtilityWindowKind& kind, const session::SessionModel& session) {
    switch (kind.kind) {
        case UtilityKind::Account:
            return kind.page < kAccountPages;
        case UtilityKind::Details:
            return session.is_open(kind.conversation);
        case UtilityKind::GroupPage: {
            if (kind.page >= kGroupPages || kind.conversation.kind != kGroupConversation ||
                !session.is_open(kind.conversation)) {
                return false;
            }
            const std::uint8_t role = my_group_role(session, kind.conversation);
            if (role == core::kGroupRoleUnknown) {
                return false;
            }
            return kind.page != kGroupManagePage || role == core::kGroupRoleOwner ||
                   role == core::kGroupRoleAdministrator;
        }
        case UtilityKind::SystemSettings:
        case UtilityKind::PersonalSettings:
        case UtilityKind::CardDetails:
            return true;
    }
    return false;
}

bool contact_matches_query(const QString& term, const QString& name, const QString& id) {
    return term.isEmpty() || name.toLower().contains(term) || id.toLower().contains(term);
}

UtilityWindowsFeature::UtilityWindowsFeature(WindowServices& services, AccountFeature& account,
                                             WorkspaceFeature& workspace,
                                             DirectoryFeature& directory, ComposerFeature& composer,
                                             LoginFeature& login, AppearanceFeature& appearance,
                                             IncomingAlert& incoming_alert,
                                             MenuHandlers& menu_handlers)
    : services_(services),
      account_(account),
      workspace_(workspace),
      directory_(directory),
      composer_(composer),
      login_(login),
      appearance_(appearance),
      incoming_alert_(incoming_alert),
      menu_handlers_(menu_handlers) {
    account_.login_devices_open = [this] {
        return utility_window(utility_kind(UtilityKind::Account, kLoginDevicesPage)) != nullptr;
    };
    workspace_.open_system_settings = [this] {
        open_utility_window(utility_kind(UtilityKind::SystemSettings));
    };
    workspace_.open_personal_settings = [this] {
        open_utility_window(utility_kind(UtilityKind::PersonalSettings));
    };
}

UtilityWindowsFeature::~UtilityWindowsFeature() {
    account_.login_devices_open = nullptr;
    workspace_.open_system_settings = nullptr;
    workspace_.open_personal_settings = nullptr;
    close_all_utility_windows();
}

void UtilityWindowsFeature::close_all_utility_windows() {
    std::apply([](auto&... each) { close_user_windows({&each...}); }, slots_);
}

namespace {

constexpr std::size_t kFirstAccountSlot = 2;
constexpr std::size_t kCardDetailsSlot = kFirstAccountSlot + kAccountPages;
constexpr std::size_t kDetailsSlot = kCardDetailsSlot + 1;
constexpr std::size_t kFirstGroupSlot = kDetailsSlot + 1;

std::size_t slot_index(const UtilityWindowKind& kind) {
    switch (kind.kind) {
        case UtilityKind::SystemSettings:
            return 0;
        case UtilityKind::PersonalSettings:
            return 1;
        case UtilityKind::Account:
            return kFirstAccountSlot + std::min<std::size_t>(kind.page, kAccountPages - 1);
        case UtilityKind::CardDetails:
            return kCardDetailsSlot;
        case UtilityKind::Details:
            return kDetailsSlot;
        case UtilityKind::GroupPage:
            return kFirstGroupSlot + std::min<std::size_t>(kind.page, kGroupPages - 1);
    }
    return 0;
}

}  // namespace

WindowSlot& UtilityWindowsFeature::slot(const UtilityWindowKind& kind) {
    return slots_[slot_index(kind)];
}

std::array<WindowSlot*, 1 + kGroupPages> UtilityWindowsFeature::conversation_slots() {
    return {&slots_[kDetailsSlot], &slots_[kFirstGroupSlot], &slots_[kFirstGroupSlot + 1],
            &slots_[kFirstGroupSlot + 2], &slots_[kFirstGroupSlot + 3]};
}

std::vector<QWidget*> UtilityWindowsFeature::open_windows() const {
    std::vector<QWidget*> open;
    for (const WindowSlot& each : slots_) {
        if (QWidget* window = each.open_window()) {
            open.push_back(window);
        }
    }
    return open;
}

void UtilityWindowsFeature::open_utility_window(const UtilityWindowKind& kind) {
    QMetaObject::invokeMethod(
        &context_, [this, kind] { show_utility_window(kind); }, Qt::QueuedConnection);
}

void UtilityWindowsFeature::show_utility_window(const UtilityWindowKind& kind) {
    const session::SessionModel& session = services_.session_model();
    if (session.own_user_id.empty() || !utility_window_allowed(kind, session)) {
        return;
    }
    WindowSlot& kind_slot = slot(kind);
    if (QWidget* open = kind_slot.open_window()) {
        bring_viewer_forward(open);
        return;
    }
    const WindowSetup setup = utility_window_setup(kind, services_.dialog_parent());
    expected<OpenedWindow, QString> opened = open_settings_window(setup, *this, kind);
    if (!opened) {
        services_.show_status((qtext(kCannotOpenPrefix) + utility_window_options(kind).title +
                               QStringLiteral("：") + opened.error())
                                  .toStdString());
        services_.request_render();
        return;
    }
    kind_slot.store(opened->window.data());
    start_first_load(kind);
    services_.request_render();
}

void UtilityWindowsFeature::start_first_load(const UtilityWindowKind& kind) {
    if (kind.kind == UtilityKind::PersonalSettings) {
        services_.post_command(std::make_unique<core::WorkerRequest::LoadOwnProfile>());
    } else if (kind.kind == UtilityKind::Account && kind.page == kNicknamePage) {
        account_.panes.name_save_error.clear();
    } else if (kind.kind == UtilityKind::Account && kind.page == kOwnQrPage) {
        if (account_.panes.own_qr_image.isNull()) {
            account_.request_own_qr_code();
        }
    } else if (kind.kind == UtilityKind::Account && kind.page == kLoginDevicesPage) {
        account_.post_account_command(std::make_unique<core::WorkerRequest::LoadLoginDevices>());
    } else if (kind.kind == UtilityKind::GroupPage && kind.page == kGroupMembersPage &&
               members_page_opened) {
        members_page_opened();
    } else if (kind.kind == UtilityKind::GroupPage && kind.page == kGroupQrPage &&
               group_qr_first_load) {
        group_qr_first_load(kind.conversation);
    }
}

void UtilityWindowsFeature::sync_windows() {
    for (QWidget* window : open_windows()) {
        if (auto* view = window->findChild<SettingsWindow*>()) {
            view->sync();
        }
    }
}

void UtilityWindowsFeature::save_profile_name() {
    AccountPanes& panes = account_.panes;
    if (panes.name_being_saved) {
        return;
    }
    const QString typed = directory_.nickname_input()->text().trimmed();
    if (typed.isEmpty() || typed.toUcs4().size() > kNicknameMaxChars) {
        panes.name_save_error = std::string(kNicknameLengthText);
    } else if (typed.toStdString() == services_.session_model().own_name) {
        close_secondary_window(slot(utility_kind(UtilityKind::Account, kNicknamePage)).take());
        return;
    } else if (services_.submit(std::make_unique<core::WorkerRequest::SaveProfileName>(
                   core::ProfileNameChange{typed.toStdString()}))) {
        panes.name_being_saved = typed.toStdString();
        panes.name_save_error.clear();
    } else {
        panes.name_save_error = std::string(kBusyRetryText);
    }
    services_.request_render();
}

void UtilityWindowsFeature::on(const core::WorkerEvent::OwnProfileLoaded& event) {
    AccountPanes& panes = account_.panes;
    if (!panes.name_being_saved || *panes.name_being_saved != event.name) {
        return;
    }
    panes.name_being_saved.reset();
    close_secondary_window(slot(utility_kind(UtilityKind::Account, kNicknamePage)).take());
}

namespace {

// A release clears the slot only while it names the closed window, or nothing.
void clear_released(WindowSlot& slot, const QObject* closed) {
    if (slot.released_by(closed)) {
        slot.take();
    }
}

}  // namespace

void UtilityWindowsFeature::on_system_settings_released(const QObject* closed) {
    if (slots_[0].released_by(closed)) {
        slots_[0].take();
        if (flush_pending_refresh) {
            flush_pending_refresh();
        }
    }
}

void UtilityWindowsFeature::on_card_details_released(const QObject* closed) {
    if (slots_[kCardDetailsSlot].released_by(closed)) {
        slots_[kCardDetailsSlot].take();
        if (card_details_closed) {
            card_details_closed();
        }
    }
}

void UtilityWindowsFeature::on_group_members_released(const QObject* closed) {
    clear_released(slots_[kFirstGroupSlot + kGroupMembersPage], closed);
}

}  // namespace mirvok::window

// The utility windows of the main window: system and personal settings, the three account pages,
// the card details, a conversation's details and the four group pages. Each kind (each page) has
// one slot; asking for an open one raises it, a stale one (its window gone) opens anew. A request
// never opens inside the asking handler: a queued step checks the signed-in account, the kind's
// condition and the slot again, then opens a normal window centred on the main window's display
// with the kind's title and sizes, then starts the kind's first load (the own profile for the
// personal settings, the nickname page's text cleared, the own QR code when none is held, the
// login devices, a group's code). A refused creation shows "无法打开" + title + "：" + the error.
// System settings, card details and the members page clear their slot when their window goes
// (only while it names that window, or nothing), the system settings' also letting the requests a
// media cache clear held go; the others keep a stale handle. The profile that
// confirms a saved nickname closes the nickname page. UI thread only.
#pragma once

#include <QLineEdit>
#include <QObject>
#include <QScrollArea>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "mirvok-session/session_model.hpp"
#include "mirvok-window/account/account_feature.hpp"
#include "mirvok-window/chat/composer_feature.hpp"
#include "mirvok-window/chat/workspace_feature.hpp"
#include "mirvok-window/directory/directory_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/incoming_alert.hpp"
#include "mirvok-window/login/login_feature.hpp"
#include "mirvok-window/menu_handlers.hpp"
#include "mirvok-window/secondary_windows.hpp"
#include "mirvok-window/settings/appearance_feature.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

class AvatarUploadFeature;
class MediaCacheClearing;
class UtilityBody;

enum class UtilityKind : std::uint8_t {
    SystemSettings,
    PersonalSettings,
    Account,
    CardDetails,
    Details,
    GroupPage,
};

inline constexpr std::uint8_t kNicknamePage = 0;
inline constexpr std::uint8_t kOwnQrPage = 1;
inline constexpr std::uint8_t kLoginDevicesPage = 2;
inline constexpr std::uint8_t kGroupManagePage = 0;
inline constexpr std::uint8_t kGroupMembersPage = 1;
inline constexpr std::uint8_t kGroupInvitePage = 2;
inline constexpr std::uint8_t kGroupQrPage = 3;
inline constexpr std::size_t kAccountPages = 3;
inline constexpr std::size_t kGroupPages = 4;

// A kind with its page (account and group pages) and its conversation (details, group pages).
struct UtilityWindowKind {
    UtilityKind kind = UtilityKind::SystemSettings;
    std::uint8_t page = 0;
    ConversationKey conversation;
    bool operator==(const UtilityWindowKind&) const = default;
};

inline UtilityWindowKind utility_kind(UtilityKind kind, std::uint8_t page = 0,
                                      ConversationKey conversation = {}) {
    return UtilityWindowKind{kind, page, std::move(conversation)};
}

struct UtilityWindowOptions {
    QString title;
    QSizeF size;
    QSizeF minimum;
};

UtilityWindowOptions utility_window_options(const UtilityWindowKind& kind);
// A normal window with a transparent title bar, centred on `main_window`'s display (the primary
// one when it cannot be found), sized by kind.
WindowSetup utility_window_setup(const UtilityWindowKind& kind, const QWidget* main_window);
// Whether a request of `kind` may open now: details only of the open conversation; a group page
// only of the open group with a known role, its management page only for an owner or admin.
bool utility_window_allowed(const UtilityWindowKind& kind, const session::SessionModel& session);

// The members page's search: an empty term matches; else the lower-cased name, then the
// lower-cased id, contains the term (which is not lowered here).
bool contact_matches_query(const QString& term, const QString& name, const QString& id);

inline constexpr std::string_view kCannotOpenPrefix = "无法打开";
inline constexpr std::string_view kNicknameLengthText = "请输入 1 至 20 个字符的昵称";
inline constexpr int kNicknameMaxChars = 20;

class UtilityWindowsFeature {
  public:
    // Gives the rail's settings tab and own avatar their windows.
    UtilityWindowsFeature(WindowServices& services, AccountFeature& account,
                          WorkspaceFeature& workspace, DirectoryFeature& directory,
                          ComposerFeature& composer, LoginFeature& login,
                          AppearanceFeature& appearance, IncomingAlert& incoming_alert,
                          MenuHandlers& menu_handlers);
    ~UtilityWindowsFeature();
    UtilityWindowsFeature(const UtilityWindowsFeature&) = delete;
    UtilityWindowsFeature& operator=(const UtilityWindowsFeature&) = delete;

    // Takes the members page's search input.
    void attach_inputs(QLineEdit& member_filter) { member_filter_input_ = &member_filter; }
    QLineEdit* member_filter_input() const { return member_filter_input_; }

    // Asks for the window of `kind` after the current update.
    void open_utility_window(const UtilityWindowKind& kind);
    WindowSlot& slot(const UtilityWindowKind& kind);
    // The open window of `kind`'s slot; none when empty or gone.
    QWidget* utility_window(const UtilityWindowKind& kind) { return slot(kind).open_window(); }
    // The slots a conversation switch empties: details and the group pages.
    std::array<WindowSlot*, 1 + kGroupPages> conversation_slots();
    // Empties every slot, then closes the windows they held (signing out, hiding the window).
    void close_all_utility_windows();
    // The open windows, in slot order.
    std::vector<QWidget*> open_windows() const;
    // Draws every open utility window again (each sync of the main window).
    void sync_windows();

    // The nickname page's save: a trimmed name of 1 to 20 characters, none while one is saved;
    // the current name closes the page and posts nothing.
    void save_profile_name();
    // The profile confirming the name being saved ends the save and closes the nickname page.
    void on(const core::WorkerEvent::OwnProfileLoaded& event);

    void on_system_settings_released(const QObject* closed);
    void on_card_details_released(const QObject* closed);
    void on_group_members_released(const QObject* closed);

    WindowServices& services() { return services_; }
    DirectoryFeature& directory() { return directory_; }
    AccountFeature& account() { return account_; }
    ComposerFeature& composer() { return composer_; }
    LoginFeature& login() { return login_; }
    AppearanceFeature& appearance() { return appearance_; }
    IncomingAlert& incoming_alert() { return incoming_alert_; }
    MenuHandlers& menu_handlers() { return menu_handlers_; }
    // The program's end (saves the drafts, stops the worker), set by the main window.
    std::function<void()> quit_app;
    // The system settings' media cache section, and what its window's close lets go; set by the
    // media cache clearing for as long as it lives.
    MediaCacheClearing* media_cache = nullptr;
    std::function<void()> flush_pending_refresh;
    // The own avatar's change on the personal settings page; set by it for as long as it lives.
    AvatarUploadFeature* avatar_upload = nullptr;
    // "立即更新": the download of a copy of the offer.
    std::function<void(core::UpdateInfo)> start_update_download;
    // The account page's copy feedback: its task runs while the button confirms the copy.
    std::unique_ptr<QTimer> account_number_copied;
    std::chrono::milliseconds copy_feedback{2000};  // tests shorten it
    // Lives exactly as long as the feature: the windows' weak handle.
    QObject& lifetime() { return context_; }
    // A person's details page, set by the entry details while they live.
    std::function<UtilityBody*(const ConversationKey&, QWidget*)> person_details_page;
    // A group's profile body and its management page, set by the group pages while they live.
    std::function<UtilityBody*(const ConversationKey&, QWidget*)> group_details_page;
    std::function<UtilityBody*(const ConversationKey&, QWidget*)> group_manage_page;
    // The "群二维码" page of a group and its first load; set by the group invites while they live.
    std::function<UtilityBody*(const ConversationKey&, QWidget*)> group_qr_page;
    std::function<void(const ConversationKey&)> group_qr_first_load;
    // The group's waiting invitation notice and its locating, for the management page; set by the
    // group invites while they live.
    std::function<std::optional<std::uint64_t>(const ConversationKey&)> pending_group_invite_notice;
    std::function<void(const ConversationKey&, std::uint64_t)> locate_group_invite_notice;
    // The card details' page, and what its window's going away tells; set by the contact card
    // while it lives.
    std::function<UtilityBody*(QWidget*)> contact_card_page;
    std::function<void()> card_details_closed;
    // The group member and invitation pages, and what the member page's opening resets; set by
    // the group member pages while they live.
    std::function<UtilityBody*(const UtilityWindowKind&, QScrollArea&, QWidget*)>
        group_member_pages;
    std::function<void()> members_page_opened;
    // The window creation step (tests refuse it).
    WindowCreation creation = create_secondary_window;

    using Claims = EventClaims<core::WorkerEventKind::OwnProfileLoaded>;

  private:
    void show_utility_window(const UtilityWindowKind& kind);
    void start_first_load(const UtilityWindowKind& kind);

    WindowServices& services_;
    AccountFeature& account_;
    WorkspaceFeature& workspace_;
    DirectoryFeature& directory_;
    ComposerFeature& composer_;
    LoginFeature& login_;
    AppearanceFeature& appearance_;
    IncomingAlert& incoming_alert_;
    MenuHandlers& menu_handlers_;
    QLineEdit* member_filter_input_ = nullptr;
    // System and personal settings, the account pages, card details, details, the group pages.
    std::array<WindowSlot, 5 + kAccountPages + kGroupPages> slots_;
    // Deferred steps and release observers die with the feature.
    QObject context_;
};

}  // namespace mirvok::window

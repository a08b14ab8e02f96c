// The navigation rail on the workspace's left edge: the own avatar ("profile-settings"), the
// conversations and contacts tabs, a spacer and the settings tab. A tab (`nav_tab_item`) is a
// 2.5 rem button with its 1.5 rem icon in the accent colour when selected, else the secondary
// text colour; its name is its tooltip, accessible name and (undrawn) text. The contacts tab
// carries the status dot while a friend request waits for an answer.
#pragma once

#include <QAbstractButton>
#include <QString>

#include <string_view>

#include "mirvok-components/style.hpp"
#include "mirvok-session/session_model.hpp"

namespace mirvok::window {

class AvatarView;
class DirectoryFeature;
class WindowServices;
class WorkspaceFeature;

inline constexpr std::string_view kChatsTabName = "消息";
inline constexpr std::string_view kContactsTabName = "通讯录";
inline constexpr std::string_view kSettingsTabName = "系统设置";
inline constexpr std::string_view kContactsPendingName = "通讯录，有待处理好友申请";

class NavTab final : public QAbstractButton {
  public:
    NavTab(const QString& id, int index, QWidget* parent = nullptr);
    void set_selected(bool selected);
    bool selected() const { return selected_; }
    QSize sizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    int icon_;
    bool selected_ = false;
    bool hovered_ = false;
};

NavTab* nav_tab_item(const QString& id, int index, bool selected, QWidget* parent = nullptr);

// A 0.5 rem round dot 0.25 rem from the top and right edges of `parent`, following its size.
QWidget* status_dot(QWidget* parent);

class NavigationRail final : public components::Box {
  public:
    NavigationRail(WindowServices& services, WorkspaceFeature& workspace,
                   DirectoryFeature& directory, QWidget* parent = nullptr);
    void sync();

  protected:
    // A release of the left button over the own avatar opens the personal settings.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    WindowServices& services_;
    WorkspaceFeature& workspace_;
    DirectoryFeature& directory_;
    QWidget* profile_;
    AvatarView* own_avatar_;
    NavTab* chats_;
    NavTab* contacts_;
    QWidget* contacts_dot_;
    NavTab* settings_;
};

// Whether a friend request waits for the user's answer (unanswered, with its answer token).
bool friend_request_waiting(const session::SessionModel& session);

}  // namespace mirvok::window

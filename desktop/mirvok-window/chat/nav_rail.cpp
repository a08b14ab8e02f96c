/*
 * Builds the rail whose buttons write navigation state into the workspace and directory features,
 * and paints its tabs and dot by hand. A click on chats or contacts changes the shared `nav_view`
 * and asks for a render; the handler does not touch the tabs' look. `sync` reads the state back,
 * together with the session's friend requests, and so has to run after these change. The avatar
 * and the settings tab leave that state alone and call the workspace's callbacks where they are
 * set.
 */
#include "mirvok-window/chat/nav_rail.hpp"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>

#include "mirvok-components/icons.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-window/avatar/avatar_element.hpp"
#include "mirvok-window/chat/workspace_feature.hpp"
#include "mirvok-window/directory/directory_feature.hpp"
#include "mirvok-window/message_flow/delivery_state.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {
namespace {

using components::BoxStyle;
using components::rem;
using components::Role;

struct TabFace {
    std::string_view name;
    int icon;
};
// The index given to `NavTab` picks a row here, and rows 0 and 1 match the `nav_view` values the
// rail writes and compares. Reordering the rows alone would put the wrong name and icon on a tab.
constexpr std::array<TabFace, 3> kTabs{{
    {kChatsTabName, 32},
    {kContactsTabName, 33},
    {kSettingsTabName, 17},
}};

// Follows its parent's size to stay in the parent's top-right corner.
class CornerDot final : public QWidget {
  public:
    // `parent` must not be null: it is filtered and measured at once.
    explicit CornerDot(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("status-dot"));
        // The dot lies over a button, so mouse events have to pass through it to keep that corner
        // clickable.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(rem(0.5), rem(0.5));
        // Qt sends a child no event when its parent is resized, hence the filter on the parent. It
        // returns false so that the parent still handles the event itself.
        parent->installEventFilter(this);
        place();
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            place();
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(components::current_theme().color(Role::DangerBackground));
        painter.drawEllipse(QRectF(rect()));
    }

  private:
    void place() {
        const QWidget* owner = parentWidget();
        // If 1 rem is 16 px, a 40 px wide tab puts the 8 px dot at x = 40 - 4 - 8 = 28 and y = 4.
        // Raising it keeps it above siblings created later, as of the next resize.
        move(owner->width() - rem(0.25) - width(), rem(0.25));
        raise();
    }
};

}  // namespace

// `index` must be 0, 1 or 2; anything else makes `at` throw, a negative value included, since the
// cast turns it into a huge one.
NavTab::NavTab(const QString& id, int index, QWidget* parent)
    : QAbstractButton(parent), icon_(kTabs.at(static_cast<std::size_t>(index)).icon) {
    const QString name = qtext(kTabs.at(static_cast<std::size_t>(index)).name);
    setObjectName(id);
    setText(name);
    setToolTip(name);
    setAccessibleName(name);
    // Asks Qt for the HoverEnter and HoverLeave events from which `event` derives `hovered_`.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

QSize NavTab::sizeHint() const {
    return {rem(2.5), rem(2.5)};
}

void NavTab::set_selected(bool selected) {
    // `NavigationRail::sync` calls this on every pass, so an unchanged value must not cost a
    // repaint.
    if (selected != selected_) {
        selected_ = selected;
        update();
    }
}

bool NavTab::event(QEvent* event) {
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
        hovered_ = event->type() == QEvent::HoverEnter;
        update();
    } else if (event->type() == components::theme_change_event()) {
        // Colours are looked up in `paintEvent`, so a repaint is all a theme change needs. The
        // event ends here, while hover events go on to the base class.
        update();
        return true;
    }
    return QAbstractButton::event(event);
}

void NavTab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const components::Theme& theme = components::current_theme();
    std::optional<Role> fill;
    // Pressed and selected outrank hover. A tab that is pressed but not selected gets the accent
    // fill while its icon stays in the muted colour, because the ink below depends on `selected_`
    // alone.
    if (isDown() || selected_) {
        fill = Role::AccentBackground;
    } else if (hovered_) {
        fill = Role::ListHoverBackground;
    }
    if (fill) {
        components::paint_rounded(painter, QRectF(rect()), 6, theme.color(*fill), std::nullopt, 0);
    }
    const QColor ink = selected_ ? accent_color(theme.dark()) : muted_text_color(theme.dark());
    const int icon = rem(1.5);
    components::paint_icon(painter, QRect((width() - icon) / 2, (height() - icon) / 2, icon, icon),
                           components::app_icon_svg(icon_), ink);
}

NavTab* nav_tab_item(const QString& id, int index, bool selected, QWidget* parent) {
    auto* tab = new NavTab(id, index, parent);
    tab->set_selected(selected);
    return tab;
}

QWidget* status_dot(QWidget* parent) {
    return new CornerDot(parent);
}

bool friend_request_waiting(const session::SessionModel& session) {
    return std::ranges::any_of(session.friend_request_list, [](const core::FriendRequest& request) {
        return request.status == 0 && !request.token.empty();
    });
}

NavigationRail::NavigationRail(WindowServices& services, WorkspaceFeature& workspace,
                               DirectoryFeature& directory, QWidget* parent)
    : Box(BoxStyle{.centre_cross = true,
                   .gap = rem(1),
                   .padding = QMargins(0, rem(1), 0, rem(0.75)),
                   .border_width = 1,
                   .border_edges = components::kRight,
                   .border = Role::Border,
                   .fill = Role::Background,
                   .no_shrink = true},
          parent),
      services_(services),
      workspace_(workspace),
      directory_(directory) {
    setObjectName(QStringLiteral("navigation-rail"));
    setFixedWidth(rem(4));
    auto* profile = new QWidget(this);
    profile->setObjectName(QStringLiteral("profile-settings"));
    profile->setCursor(Qt::PointingHandCursor);
    auto* holder = new QHBoxLayout(profile);
    holder->setContentsMargins(0, 0, 0, 0);
    own_avatar_ = new AvatarView(services_.avatars(), kAvatarRem, profile);
    holder->addWidget(own_avatar_);
    add(profile);
    profile_ = profile;
    // A plain widget has no clicked signal, so the rail watches its events instead. `profile_` is
    // assigned first because `eventFilter` compares against it as soon as events arrive.
    profile->installEventFilter(this);

    chats_ = nav_tab_item(QStringLiteral("nav-chats"), 0, true, this);
    QObject::connect(chats_, &QAbstractButton::clicked, this, [this] {
        workspace_.nav_view = 0;
        workspace_.message_search_open = false;
        services_.request_render();
    });
    add(chats_);
    contacts_ = nav_tab_item(QStringLiteral("nav-contacts"), 1, false, this);
    contacts_dot_ = status_dot(contacts_);
    QObject::connect(contacts_, &QAbstractButton::clicked, this, [this] {
        workspace_.message_search_open = false;
        // The directory is reloaded only on arrival at its page 0. Clicking contacts again while
        // that page shows just closes the message search and renders, so repeated clicks start no
        // further loads.
        if (workspace_.nav_view != 1 || directory_.directory_page != 0) {
            workspace_.nav_view = 1;
            directory_.directory_page = 0;
            directory_.reload_directory();
        }
        services_.request_render();
    });
    add(contacts_);
    add_stretch();
    // Opening the settings does not change `nav_view`, and `sync` skips this tab, so the rail
    // never marks it selected.
    settings_ = nav_tab_item(QStringLiteral("open-settings"), 2, false, this);
    QObject::connect(settings_, &QAbstractButton::clicked, this, [this] {
        if (workspace_.open_system_settings) {
            workspace_.open_system_settings();
        }
    });
    add(settings_);
    // Has to come last: it uses the avatar, both tabs and the dot, which must all exist by then.
    sync();
}

bool NavigationRail::eventFilter(QObject* watched, QEvent* event) {
    // The type test must precede the casts to `QMouseEvent`. Qt sends the release to the widget
    // that was pressed even when the cursor has left it, so the rectangle test drops a press that
    // was dragged off the avatar. With no callback set, the event goes to the base class.
    if (watched == profile_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        profile_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()) &&
        workspace_.open_personal_settings) {
        workspace_.open_personal_settings();
        return true;
    }
    return Box::eventFilter(watched, event);
}

void NavigationRail::sync() {
    const session::SessionModel& session = services_.session_model();
    own_avatar_->set_avatar(ConversationKey{session.own_user_id, kPersonConversation},
                            session.own_name);
    // Any `nav_view` other than 0 or 1 leaves both tabs unselected.
    chats_->set_selected(workspace_.nav_view == 0);
    contacts_->set_selected(workspace_.nav_view == 1);
    const bool waiting = friend_request_waiting(session);
    // The dot is only painted, so the waiting state also goes into the tooltip and the accessible
    // name, where a screen reader can find it.
    const QString name = qtext(waiting ? kContactsPendingName : kContactsTabName);
    contacts_->setToolTip(name);
    contacts_->setAccessibleName(name);
    contacts_dot_->setVisible(waiting);
}

}  // namespace mirvok::window

/*
 * Builds the left pane's widgets once in the constructor and afterwards only shows, hides and
 * refills them from sync, which reads the session model, the features and the given layout. Clicks
 * do not change the widgets directly: they post commands or change a feature and then ask for a
 * render. The resize handle works the same way, keeping its drag state and the resulting width in
 * the shared WorkspaceFeature while its own copy of the layout supplies the bounds. Its sync
 * therefore has to run with a current layout before a drag can be measured correctly.
 */
#include "mirvok-window/chat/conversation_pane.hpp"

#include <QBoxLayout>
#include <QCursor>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <fmt/format.h>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/spinner.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/chat/conversation_list.hpp"
#include "mirvok-window/chat/conversation_menu.hpp"
#include "mirvok-window/chat/icon_button.hpp"
#include "mirvok-window/directory/directory_pane.hpp"
#include "mirvok-window/message_flow/delivery_state.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok-window/window_features.hpp"

namespace mirvok::window {
namespace {

using components::Box;
using components::BoxStyle;
using components::Button;
using components::ButtonLook;
using components::rem;
using components::Role;
using components::TextStyle;

constexpr int kMessageSearchIcon = 21;
using components::kRefreshIcon;
constexpr int kMonitorIcon = 11;
constexpr TextStyle kFooterText{.size_px = 11, .line_px = 15, .color = Role::MutedForeground};
constexpr int kIconOnlyHeaderHeight = 80;

// Tooltips read rich text from anything that looks like markup.
QString escaped_tooltip(const QString& text) {
    return text.toHtmlEscaped();
}

// True for the states that connection_label names "连接中" or "重连中"; the footer's spinner turns only
// in these. State 3 and the offline states give false.
bool connecting(std::uint32_t state) {
    return state == 1 || state == 2 || state == 4;
}

}  // namespace

// States 0 and 5 fall into the default, and they are the two that make refresh_conversations ask
// for a new connection.
std::string_view connection_label(std::uint32_t state) {
    switch (state) {
        case 1:
        case 2:
            return "连接中";
        case 3:
            return "在线";
        case 4:
            return "重连中";
        default:
            return "离线";
    }
}

// Only an empty optional gives the dash; a measured 0 is a value and reads "Ping 0 ms".
std::string ping_text(std::optional<std::uint64_t> latency_ms) {
    return latency_ms ? fmt::format("Ping {} ms", *latency_ms) : std::string("Ping —");
}

// The order of the add calls is the order from top to bottom. Everything is built here for both
// tabs and both footer forms, and sync decides what is visible, so the pointers stay valid for the
// pane's whole life.
ConversationPane::ConversationPane(WindowServices& services, WindowFeatures& features,
                                   QWidget* parent)
    : Box(BoxStyle{.grow = true, .min_width = 0, .min_height = 0}, parent),
      services_(services),
      features_(features) {
    setObjectName(QStringLiteral("conversation-pane"));

    header_ = new Box(BoxStyle{.direction = Qt::Horizontal,
                               .centre_cross = true,
                               .gap = rem(0.25),
                               .padding = QMargins(rem(0.75), 0, rem(0.75), 0),
                               .no_shrink = true,
                               .fixed_height = rem(3.5)},
                      this);
    header_->setObjectName(QStringLiteral("conversation-header"));
    title_ = new components::ElidedLabel(QStringLiteral("消息"), header_);
    title_->set_text_style(TextStyle{.size_px = 14, .line_px = 20, .weight = 600});
    header_->add(title_, true);
    header_buttons_ = new Box(
        BoxStyle{.direction = Qt::Horizontal, .centre_cross = true, .gap = rem(0.25)}, header_);
    search_ = header_icon_button("open-message-search", kMessageSearchIcon, "搜索聊天记录",
                                 header_buttons_);
    refresh_ = header_icon_button("refresh", kRefreshIcon, "刷新会话", header_buttons_);
    header_buttons_->add(search_);
    header_buttons_->add(refresh_);
    header_->add(header_buttons_);
    add(header_);
    QObject::connect(search_, &QAbstractButton::clicked, this,
                     [this] { services_.request_render(); });
    QObject::connect(search_, &QAbstractButton::clicked, this,
                     [this] { features_.message_search.update_message_search_term(true); });
    QObject::connect(refresh_, &QAbstractButton::clicked, this, [this] {
        refresh_conversations();
        services_.request_render();
    });

    filter_ = new Box(BoxStyle{.padding = QMargins(rem(0.75), 0, rem(0.75), rem(0.5))}, this);
    filter_->setObjectName(QStringLiteral("conversation-filter"));
    // The input is made by the conversations feature and only placed here, which lets sync read
    // its text from the feature. Qt hides a widget when its parent changes, so without show() the
    // filter box would stay blank.
    QLineEdit* conversation_filter = features_.conversations.conversation_filter_input();
    conversation_filter->setParent(filter_);
    conversation_filter->show();
    filter_->add(conversation_filter);
    add(filter_);

    list_ = new ConversationList(services_, features_.workspace, features_.avatar_fetching, this);
    // Copies the three fields the menu needs out of the list's row, so the open menu does not
    // depend on that row staying in the model.
    list_->set_context_menu_hook([this](const core::ConversationSummary& row, const QString& id) {
        open_conversation_menu({row.key, row.pinned, row.muted}, id);
    });
    add(list_, true);
    empty_ = new components::TextBlock(QString(), components::kMutedText, this);
    empty_->setObjectName(QStringLiteral("conversation-empty"));
    empty_->setContentsMargins(rem(0.75), rem(0.75), rem(0.75), rem(0.75));
    add(empty_);
    directory_ = new DirectoryPane(services_, features_.directory, this);
    // Only the contacts tab shows it; until then it adds nothing to the window's minimum.
    directory_->hide();
    add(directory_, true);
    // The free height is the list's or the directory's while one shows, not the stretch's below
    // (at equal factors the list would get half of it, its rows cut off under a blank).
    static_cast<QBoxLayout*>(box_layout())->setStretchFactor(list_, 1000);
    static_cast<QBoxLayout*>(box_layout())->setStretchFactor(directory_, 1000);
    // Takes the free height while the list and the directory are hidden.
    add_stretch();

    status_ = new components::TextBlock(QString(), components::kBodyText, this);
    status_->setObjectName(QStringLiteral("conversation-status-line"));
    status_->setContentsMargins(rem(0.75), rem(0.5), rem(0.75), rem(0.5));
    add(status_);

    const BoxStyle footer_frame{.direction = Qt::Horizontal,
                                .centre_cross = true,
                                .gap = rem(0.5),
                                .padding = QMargins(rem(0.75), rem(0.75), rem(0.75), rem(0.75)),
                                .border_width = 1,
                                .border_edges = components::kTop,
                                .border = Role::Border,
                                .no_shrink = true,
                                .text = kFooterText};
    // Both footers are built from the same frame, and sync_footer shows exactly one of them. The
    // stretches on either side of the icon keep it in the middle of the narrow column.
    compact_footer_ = new Box(footer_frame, this);
    compact_footer_->setObjectName(QStringLiteral("conversation-footer-compact"));
    compact_status_ = components::app_icon_sized(kMonitorIcon, 1.25, compact_footer_);
    compact_status_->setObjectName(QStringLiteral("compact-connection-status"));
    compact_footer_->add_stretch();
    compact_footer_->add(compact_status_);
    compact_footer_->add_stretch();
    add(compact_footer_);

    // Works on a copy, so space_between applies to the full footer only.
    BoxStyle full_frame = footer_frame;
    full_frame.space_between = true;
    footer_ = new Box(full_frame, this);
    footer_->setObjectName(QStringLiteral("conversation-footer"));
    spinner_ = new components::Spinner(rem(1), Role::PrimaryBackground, footer_);
    spinner_->setObjectName(QStringLiteral("connection-spinner"));
    footer_->add(spinner_);
    account_ =
        components::selectable_text(QStringLiteral("connection-account"), QString(), footer_);
    account_->setFont(components::text_font(kFooterText));
    footer_->add(account_, true);
    ping_ = new components::ElidedLabel(QString(), footer_);
    ping_->setObjectName(QStringLiteral("conversation-server-ping"));
    ping_->set_text_style(kFooterText);
    ping_->set_shrinkable(false);
    ping_->setToolTip(qtext(kPingTooltip));
    footer_->add(ping_);
    add(footer_);
}

// The conversation sync is posted in each case; the other two steps depend on the session. In
// state 4 with a conversation open, for example, the list and that conversation's history are
// requested but no Connect is sent, because a reconnect is already under way.
void ConversationPane::refresh_conversations() {
    const session::SessionModel& session = services_.session_model();
    services_.post_command(std::make_unique<core::WorkerRequest::SyncConversationsFull>());
    const std::uint32_t state = session.connection_state;
    if (state == 0 || state == 5) {
        services_.submit(std::make_unique<core::WorkerRequest::Connect>());
    }
    if (session.open_conversation) {
        features_.history.request_history_sync(*session.open_conversation);
    }
}

// Applies the layout and the current model to the whole pane. Visibility is worked out afresh from
// the tab, the icon-only flag and the row count each time, so no earlier call has to be undone.
void ConversationPane::sync(const WorkspaceLayout& layout, const std::string& status_line) {
    const bool contacts = features_.workspace.nav_view == 1;
    const bool icon_only = layout.icon_only;

    // The contacts tab's header and filter are the directory's own.
    header_->setVisible(!contacts);
    filter_->setVisible(!contacts && !icon_only);
    title_->setVisible(!icon_only);
    // In the icon-only form the two buttons stand on top of each other, which needs the taller
    // header. The side margins go to 0 to leave the narrow column to the buttons.
    header_->setFixedHeight(icon_only ? kIconOnlyHeaderHeight : rem(3.5));
    header_->box_layout()->setContentsMargins(icon_only ? 0 : rem(0.75), 0,
                                              icon_only ? 0 : rem(0.75), 0);
    // An empty Qt::Alignment removes the centring again when the pane widens, so the button box
    // goes back to filling its cell.
    static_cast<QBoxLayout*>(header_->box_layout())
        ->setAlignment(header_buttons_, icon_only ? Qt::AlignCenter : Qt::Alignment());
    static_cast<QBoxLayout*>(header_buttons_->box_layout())
        ->setDirection(icon_only ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);

    ShownConversations shown =
        shown_conversations(services_.session_model().conversation_rows,
                            features_.conversations.conversation_filter_input()->text(), icon_only);
    // Both answers are taken before shown is moved into the list; reading shown.keys after the
    // move would not be reliable.
    const bool any = !shown.keys->empty();
    const bool filter_empty = shown.filter_empty;
    list_->sync(std::move(shown), icon_only, services_.local_now().date());
    list_->setVisible(!contacts && any);
    // The list and this text are never visible together. The icon-only pane leaves the text out,
    // so an empty column there stays blank.
    empty_->setVisible(!contacts && !any && !icon_only);
    // An empty filter with no rows means there are no conversations at all; with filter text the
    // same empty result means that nothing matched.
    empty_->set_text(qtext(filter_empty ? kNoConversationsText : kNoMatchText));
    directory_->setVisible(contacts);
    // The directory is synced only while it shows; switching to the contacts tab brings it up to
    // date in that same call.
    if (contacts) {
        directory_->sync(icon_only);
    }

    status_->set_text(QString::fromStdString(status_line));
    // All three conditions must hold: a narrow window, some text, and no compact chat. The text is
    // set even while the line is hidden.
    status_->setVisible(layout.narrow && !status_line.empty() && !layout.compact_chat);
    sync_footer(icon_only);
}

// Fills only the footer that is visible. The hidden one keeps its old text, which does no harm
// because the sync that shows it again also refills it.
void ConversationPane::sync_footer(bool icon_only) {
    const session::SessionModel& session = services_.session_model();
    const std::uint32_t state = session.connection_state;
    const std::string label(connection_label(state));
    const std::string ping = ping_text(features_.account.api_latency_ms());
    compact_footer_->setVisible(icon_only);
    footer_->setVisible(!icon_only);
    if (icon_only) {
        compact_status_->set_color_role(state == session::kConnected ? Role::PrimaryBackground
                                                                     : Role::MutedForeground);
        // The icon has no text beside it, so name, state and ping go into the tooltip, as in "name
        // · 在线 · Ping 42 ms". The own name is free text and has to be escaped, or a "<" in it
        // could be read as markup.
        compact_status_->setToolTip(escaped_tooltip(
            QString::fromStdString(fmt::format("{} · {} · {}", session.own_name, label, ping))));
        return;
    }
    spinner_->setVisible(connecting(state));
    account_->set_text(QString::fromStdString(fmt::format("{} · {}", session.own_name, label)));
    ping_->set_text(QString::fromStdString(ping));
}

ListResizeHandle::ListResizeHandle(WindowServices& services, WorkspaceFeature& workspace,
                                   QWidget* parent)
    : QWidget(parent), services_(services), workspace_(workspace) {
    setObjectName(QStringLiteral("resize-conversation-list"));
    setFixedWidth(static_cast<int>(kResizeHandleWidth));
    setCursor(Qt::SizeHorCursor);
    // Moves without a button must reach us too: they end a drag whose release was lost.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

// Keeps a copy, because the mouse handlers run between syncs and need the width and bounds last
// applied.
void ListResizeHandle::sync(const WorkspaceLayout& layout) {
    layout_ = layout;
    update();
}

// While a drag is active the whole strip gets the accent colour at a quarter of its opacity. The
// one-pixel border line at x = 2 is painted afterwards, so it stays visible on top.
void ListResizeHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const components::Theme& theme = components::current_theme();
    if (workspace_.list_resize_active) {
        QColor wash = accent_color(theme.dark());
        wash.setAlphaF(0.25F);
        painter.fillRect(rect(), wash);
    }
    painter.fillRect(QRect(2, 0, 1, height()), theme.color(Role::Border));
}

// Remembers the pointer and the width at the press; each move is measured against this pair.
// Global coordinates are needed because the strip itself shifts as the pane's width changes. Other
// buttons go to QWidget, which leaves the event to the parent.
void ListResizeHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    WorkspaceFeature& workspace = workspace_;
    workspace.list_resize_active = true;
    workspace.list_resize_start_x = static_cast<float>(event->globalPosition().x());
    workspace.list_resize_start_width = layout_.list_width;
    event->accept();
    update();
}

void ListResizeHandle::mouseMoveEvent(QMouseEvent* event) {
    WorkspaceFeature& workspace = workspace_;
    if (!workspace.list_resize_active) {
        return;
    }
    // Ends the drag and keeps the width reached so far. This move does not alter it any more.
    if (layout_.narrow || !(event->buttons() & Qt::LeftButton)) {
        workspace.list_resize_active = false;
        update();
        return;
    }
    // Start width plus the full distance since the press, so rounding or skipped moves cannot add
    // up. With a start of 300 at x = 1000, a pointer at 1060 asks for 360; a maximum of 340 holds
    // it at 340 until the pointer is back below 1040. std::clamp requires the minimum not to
    // exceed the maximum.
    const float width = std::clamp(
        workspace.list_resize_start_width +
            (static_cast<float>(event->globalPosition().x()) - workspace.list_resize_start_x),
        layout_.min_list_width, layout_.max_list_width);
    // While the pointer is beyond a bound the clamped width stays equal, so those moves cause no
    // render.
    if (workspace.list_width != width) {
        workspace.list_width = width;
        services_.request_render();
    }
}

// Only ends the drag; the width was already set by the last move. A release without an active drag
// does nothing.
void ListResizeHandle::mouseReleaseEvent(QMouseEvent* event) {
    WorkspaceFeature& workspace = workspace_;
    if (event->button() == Qt::LeftButton && workspace.list_resize_active) {
        workspace.list_resize_active = false;
        update();
        services_.request_render();
    }
}

// At most one row menu exists: a previous one is deleted first, and deleting a null pointer is
// harmless. popup() returns at once, so the menu lives on the heap and deletes itself on closing,
// which also clears the QPointer.
void ConversationPane::open_conversation_menu(const ConversationMenuRow& row, const QString& id) {
    delete menu_.data();
    menu_ = new QMenu(this);
    menu_->setObjectName(id);
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    conversation_context_menu(*menu_, features_.menu_handlers, row);
    // A menu that is never shown is never closed either, so WA_DeleteOnClose would not remove it;
    // it is deleted by hand.
    if (menu_->isEmpty()) {
        delete menu_.data();
        return;
    }
    menu_->popup(QCursor::pos());
}

}  // namespace mirvok::window

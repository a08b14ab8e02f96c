#include "mirvok-window/chat/message_pane.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "mirvok-components/icons.hpp"
#include "mirvok-components/text_selection.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-window/attachments/clipboard_entries.hpp"
#include "mirvok-window/avatar/avatar_element.hpp"
#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/chat/clipboard_image_dialog.hpp"
#include "mirvok-window/chat/composer.hpp"
#include "mirvok-window/chat/forward_dialog.hpp"
#include "mirvok-window/chat/icon_button.hpp"
#include "mirvok-window/chat/message_pane_body.hpp"
#include "mirvok-window/chat/selection_bar.hpp"
#include "mirvok-window/chat/timeline_banners.hpp"
#include "mirvok-window/chat_background/background_menu.hpp"
#include "mirvok-window/chat_timeline/timeline_view.hpp"
#include "mirvok-window/groups/group_sidebar.hpp"
#include "mirvok-window/located/located_view.hpp"
#include "mirvok-window/message_details/detail_panel.hpp"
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

using components::kBackIcon;
constexpr int kSearchIcon = 21;
constexpr int kBackgroundIcon = 25;
constexpr int kSidebarIcon = 37;

int dragged_files(const QMimeData* data) {
    if (!data || !data->hasUrls()) {
        return 0;
    }
    int files = 0;
    for (const QUrl& url : data->urls()) {
        files += url.isLocalFile() ? 1 : 0;
    }
    return files;
}

}  // namespace

std::optional<std::string> listed_title(const session::SessionModel& session,
                                        const std::optional<ConversationKey>& conversation) {
    if (conversation) {
        for (const core::ConversationSummary& row : session.conversation_rows) {
            if (row.key == *conversation) {
                return row.title;
            }
        }
    }
    return std::nullopt;
}

std::string open_conversation_title(const session::SessionModel& session) {
    return listed_title(session, session.open_conversation)
        .value_or(std::string(kNoConversationTitle));
}

QString chat_title_id(const std::optional<ConversationKey>& conversation) {
    if (!conversation) {
        return QStringLiteral("chat-title-None");
    }
    return QStringLiteral("chat-title-%1:%2")
        .arg(conversation->kind)
        .arg(qtext(conversation->channel_id));
}

MessagePane::MessagePane(WindowServices& services, WindowFeatures& features, QWidget* parent)
    : QWidget(parent), services_(services), features_(features) {
    setObjectName(QStringLiteral("chat-file-drop"));
    setMinimumSize(0, 0);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    BoxStyle header;
    header.direction = Qt::Horizontal;
    header.centre_cross = true;
    header.gap = rem(0.75);
    header.padding = QMargins(rem(0.75), 0, rem(0.75), 0);
    header.fixed_height = rem(3.5);
    header.no_shrink = true;
    header.fill = Role::Background;
    header.border = Role::Border;
    header.border_width = 1;
    header.border_edges = components::kBottom;
    header_ = new Box(header, this);
    header_->setObjectName(QStringLiteral("chat-header"));

    back_ = icon_button("compact-back", kBackIcon, 1.125, 2.5, ButtonLook::Ghost, "返回会话列表",
                        header_);
    QObject::connect(back_, &QAbstractButton::clicked, this, [this] { leave_to_list(); });
    header_->add(back_);

    BoxStyle details;
    details.direction = Qt::Horizontal;
    details.centre_cross = true;
    details.gap = rem(0.5);
    details.grow = true;
    details.min_width = 0;
    details_ = new Box(details, header_);
    details_->setObjectName(QStringLiteral("chat-channel-details"));
    avatar_ = new AvatarView(services_.avatars(), kAvatarRem, details_);
    avatar_->setObjectName(QStringLiteral("chat-avatar"));
    details_->add(avatar_);
    title_ = components::selectable_text(chat_title_id(std::nullopt), qtext(kNoConversationTitle),
                                         details_);
    title_->setFont(components::program_font(14, 600));
    details_->add(title_, true);
    header_->add_block(details_);

    search_ =
        header_icon_button("open-current-message-search", kSearchIcon, "搜索当前会话", header_);
    sidebar_toggle_ =
        header_icon_button("group-sidebar-toggle", kSidebarIcon, "展开群公告与成员", header_);
    background_ = header_icon_button("chat-background", kBackgroundIcon, "聊天背景", header_);
    header_->add(search_);
    header_->add(sidebar_toggle_);
    header_->add(background_);
    QObject::connect(sidebar_toggle_, &QAbstractButton::clicked, this,
                     [this] { toggle_group_sidebar(); });
    QObject::connect(background_, &QAbstractButton::clicked, this,
                     [this] { open_background_menu(); });
    QObject::connect(search_, &QAbstractButton::clicked, this,
                     [this] { features_.message_search.update_message_search_term(false); });
    column->addWidget(header_);

    // The body row: the message column and, beside it or over its right edge, the sidebar.
    auto* body_row = new QWidget(this);
    body_row->setObjectName(QStringLiteral("chat-body-row"));
    body_row->setMinimumSize(0, 0);
    auto* message_column = new QWidget(body_row);
    message_column->setObjectName(QStringLiteral("chat-message-column"));
    auto* messages = new QVBoxLayout(message_column);
    messages->setContentsMargins(0, 0, 0, 0);
    messages->setSpacing(0);
    auto* beside = new QHBoxLayout(body_row);
    beside->setContentsMargins(0, 0, 0, 0);
    beside->setSpacing(0);
    beside->addWidget(message_column, 1);
    column->addWidget(body_row, 1);
    sidebar_ = new GroupSidebar(services_, features_.group_sidebar, *body_row);
    banners_ =
        new TimelineBanners(services_, features_.located, features_.reminders, message_column);
    messages->addWidget(banners_);

    body_ = new QStackedWidget(message_column);
    timeline_ = new TimelineView(services_, features_.timeline, features_.history, body_);
    timeline_->set_background_source(
        [this] { return features_.chat_background.open_effective_settings(); });
    timeline_->set_menu_hook([this](const MessageMenuBinding& binding, QPoint at,
                                    const std::optional<QString>& selected) {
        QWidget* window = timeline_->window();
        features_.message_menu.open_message_menu(binding, timeline_->viewport()->mapTo(window, at),
                                                 window->width(), selected, *timeline_);
    });
    state_ = new PaneStateView(services_, features_.history, body_);
    body_->addWidget(timeline_);
    body_->addWidget(state_);
    located_ = new LocatedView(services_, features_.located, body_);
    body_->addWidget(located_);
    located_popup_ = new LocatedPopup(services_, features_.located, *this);
    located_popup_->setParent(this);
    jump_controls_ = new TimelineJumpControls(services_, features_.timeline, features_.located,
                                              features_.reminders, features_.menu_handlers, *body_);
    messages->addWidget(body_, 1);
    selection_bar_ = new SelectionBar(services_, features_, message_column);
    messages->addWidget(selection_bar_);

    status_ = new QLabel(message_column);
    status_->setObjectName(QStringLiteral("chat-status-line"));
    status_->setTextFormat(Qt::PlainText);
    status_->setFont(components::program_font(13, 400));
    status_->setContentsMargins(rem(1.25), rem(0.5), rem(1.25), rem(0.5));
    messages->addWidget(status_);

    composer_ = new Composer(features_.composer, features_.attachments, features_.red_packets,
                             services_, message_column);
    clipboard_image_dialog_ =
        new ClipboardImageDialogView(services_, features_.attachments, features_.workspace, *this);
    forward_dialog_ = new ForwardDialogView(services_, features_.forward, *this);
    detail_panel_ = new DetailPanelView(services_, features_.details, features_.timeline,
                                        features_.packet_detail, *this);
    messages->addWidget(composer_);
    sidebar_->raise();
}

void MessagePane::sync(const WorkspaceLayout& layout, const std::string& status_line) {
    const session::SessionModel& session = services_.session_model();
    const std::optional<ConversationKey>& open = session.open_conversation;
    const std::string title = open_conversation_title(session);
    back_->setVisible(layout.compact_chat);
    avatar_->setVisible(open.has_value());
    if (open) {
        avatar_->set_avatar(*open, title);
    }
    title_->setObjectName(chat_title_id(open));
    title_->set_text(qtext(title));
    details_->setCursor(open ? Qt::PointingHandCursor : Qt::ArrowCursor);
    search_->setVisible(open.has_value());
    background_->setVisible(open.has_value());
    const bool group =
        open && open->kind == kGroupConversation && !session.disbanded_groups.contains(*open);
    sidebar_toggle_->setVisible(group);
    const bool shown = group && features_.workspace.group_sidebar_target == open;
    const QString tip =
        shown ? QStringLiteral("收起群公告与成员") : QStringLiteral("展开群公告与成员");
    sidebar_toggle_->setToolTip(tip);
    sidebar_toggle_->setAccessibleName(tip);
    sidebar_toggle_->set_look(shown ? ButtonLook::Selected : ButtonLook::Ghost);
    status_->setText(qtext(status_line));
    status_->setVisible(!status_line.empty() && (!layout.narrow || layout.compact_chat));
    setAcceptDrops(accepts_files());
    if (!acceptDrops() && highlighted_) {
        highlighted_ = false;
        update();
    }
    const PaneBody body = message_pane_body(session, features_.history);
    if (features_.located.located_context_shown()) {
        located_->sync();
        body_->setCurrentWidget(located_);
    } else if (body == PaneBody::Timeline) {
        body_->setCurrentWidget(timeline_);
    } else {
        state_->sync(body);
        body_->setCurrentWidget(state_);
    }
    // Before the refresh forgets them: the controls read the rows the last frame painted.
    jump_controls_->sync(body_->currentWidget() == timeline_);
    timeline_->refresh();
    banners_->sync();
    selection_bar_->sync();
    composer_->sync();
    clipboard_image_dialog_->sync();
    forward_dialog_->sync();
    detail_panel_->sync();
    located_popup_->sync();
    sidebar_->sync(layout);
}

void MessagePane::leave_to_list() {
    if (services_.session_model().send_pending) {
        return;
    }
    features_.composer.stash_composer_state();
    services_.bookkeeping().set_open_conversation(std::nullopt);
    features_.workspace.close_group_sidebar();
    services_.request_render();
}

bool MessagePane::accepts_files() const {
    const session::SessionModel& session = services_.session_model();
    const std::optional<ConversationKey>& open = session.open_conversation;
    return !features_.composer.edit_target && open;
}

void MessagePane::open_background_menu() {
    const session::SessionModel& session = services_.session_model();
    if (!session.open_conversation || session.own_user_id.empty()) {
        return;
    }
    delete background_menu_.data();
    // A child of the button: it goes with the pane and the features its entries call.
    background_menu_ = new QMenu(background_);
    background_menu_->setObjectName(QStringLiteral("chat-background-menu"));
    background_menu_->setAttribute(Qt::WA_DeleteOnClose);
    build_chat_background_menu(
        *background_menu_,
        chat_background_menu_state(features_.chat_background, session.own_user_id,
                                   *session.open_conversation),
        features_.chat_background);
    background_menu_->popup(background_->mapToGlobal(QPoint(0, background_->height())));
}

void MessagePane::toggle_group_sidebar() {
    const session::SessionModel& session = services_.session_model();
    const std::optional<ConversationKey> open = session.open_conversation;
    if (!open || open->kind != kGroupConversation) {
        return;
    }
    if (features_.workspace.group_sidebar_target == open) {
        features_.workspace.close_group_sidebar();
    } else if (!session.disbanded_groups.contains(*open)) {
        if (!session.group_states.contains(*open) &&
            !services_.submit(std::make_unique<core::WorkerRequest::LoadGroupProfile>(*open))) {
            services_.show_status(std::string(kBusyText));
        }
        features_.group_sidebar.renew_member_search();
        features_.workspace.group_sidebar_target = open;
    }
    services_.request_render();
}

void MessagePane::paintEvent(QPaintEvent*) {
    if (!highlighted_) {
        return;
    }
    QPainter painter(this);
    painter.setPen(accent_color(components::current_theme().dark()));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void MessagePane::dragEnterEvent(QDragEnterEvent* event) {
    if (!accepts_files() || dragged_files(event->mimeData()) == 0) {
        event->ignore();
        return;
    }
    highlighted_ = dragged_files(event->mimeData()) == 1;
    update();
    event->acceptProposedAction();
}

void MessagePane::dragLeaveEvent(QDragLeaveEvent*) {
    highlighted_ = false;
    update();
}

void MessagePane::dropEvent(QDropEvent* event) {
    highlighted_ = false;
    update();
    if (!accepts_files()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    features_.attachments.accept_dropped_files(local_file_paths(*event->mimeData()));
}

}  // namespace mirvok::window

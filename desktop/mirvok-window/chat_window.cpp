/*
 * Builds and tears down the record behind one chat window: it starts the worker, feeds the
 * worker's events through a pump, creates the input fields and the shell, and runs two periodic
 * ticks. Changes don't repaint directly; they call `request_render()`, which posts one
 * low-priority event, and `sync()` then brings the shell, the viewer, the utility windows and the
 * unread total up to date together. Construction follows the numbered steps, since later ones use
 * the worker, the features and the view made earlier. Teardown stops the pump first, then the
 * shell, then the view.
 */
#include "mirvok-window/chat_window.hpp"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QVBoxLayout>

#include <utility>

#include "mirvok-components/form/search_input.hpp"
#include "mirvok-core/media/image_limits.hpp"
#include "mirvok-window/chat/composer_input.hpp"
#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/event_hook.hpp"
#include "mirvok-window/main_window.hpp"
#include "mirvok-window/message_flow/confirmations.hpp"
#include "mirvok-window/notice_overlay.hpp"
#include "mirvok-window/session_events.hpp"
#include "mirvok-window/test_status.hpp"
#include "mirvok-window/window_bounds.hpp"
#include "mirvok-window/window_features.hpp"
#include "mirvok-window/window_shell.hpp"

namespace mirvok::window {

namespace {

// A plain field owned by `parent`. Both strings are decoded as UTF-8, so the Chinese placeholders
// can be passed as ordinary literals. Fields from `components::search_input` don't pass through
// here and get their object name and placeholder by hand.
QLineEdit* line_input(QWidget* parent, const char* name, const char* placeholder) {
    auto* input = new QLineEdit(parent);
    input->setObjectName(QString::fromUtf8(name));
    input->setPlaceholderText(QString::fromUtf8(placeholder));
    return input;
}

}  // namespace

ChatWindow::ChatWindow(MainWindow& window, SharedWorkerFactory factory, bool restoring,
                       TickIntervals intervals)
    : worker_factory(std::move(factory)),
      own_window(&window),
      features_(std::make_unique<WindowFeatures>(*this)),
      tick_intervals_(intervals) {
    // 1. Activation and bounds of the window.
    new EventHook(&window, this, [this](QEvent* event) {
        // Held-back read receipts go out only if the newest messages are followed and the view
        // really is at the bottom. With the user scrolled up, activation sends nothing and only
        // repaints.
        if (event->type() == QEvent::WindowActivate) {
            const TimelineFeature& timeline = features_->timeline;
            if (timeline.read_receipts_pending && timeline.follow_newest &&
                timeline.timeline_at_bottom()) {
                features_->timeline.send_read_receipts();
            }
            request_render();
        } else if (event->type() == QEvent::WindowStateChange) {
            request_render();
        } else if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
            // A new size can move the end of the timeline, so a view that follows the newest
            // message is pinned to it again. A user reading older messages keeps their place.
            if (session.open_conversation && features_->timeline.follow_newest) {
                features_->timeline.scroll_timeline_to_end();
                request_render();
            }
        }
        return false;
    });

    // 2. The worker; its handle and event receiver come from this one call. The decoders'
    // process-wide allocation limit is fixed first, before any thread can read it.
    core::media::set_decoder_allocation_limit();
    // The factory's result is split: the handle stays in `worker`, while the event receiver is
    // moved into the pump below, so `started.events` must not be used after that.
    core::StartedWorker started = (*worker_factory)();
    worker = std::move(started.handle);

    // 3 and 4. The sign-in state, and every line probed at once.
    features_->login.login = LoginState::create();
    // Probing takes the worker by reference, so `worker` has to be set before this.
    features_->login.login.restart_probing(*worker);

    // 5. The pump owns the receiver and reaches the record and the window only weakly.
    QPointer<ChatWindow> self(this);
    // A `QPointer` turns null once its object is destroyed, so a callback that runs late sees null
    // instead of a dangling pointer.
    QPointer<MainWindow> main(&window);
    pump_ = std::make_unique<EventPump>(
        std::move(started.events), restoring,
        [self, main](core::EventPtr event, bool& restoring_byte) {
            return deliver_worker_event(main, self, std::move(event), restoring_byte)
                       ? EventPump::Delivery::Delivered
                       : EventPump::Delivery::Stop;
        },
        [self, main] {
            // The stop is shown only if this record is still the window's current chat. After the
            // window has closed or taken another record, a late stop must not resize it or
            // overwrite its status.
            if (!application_quitting() && self && main && !main->is_closed() &&
                main->chat() == self.data()) {
                self->show_sign_in_stopped();
            }
        });

    // 6. The 30-second tick; the ticker is this record's child and goes with it.
    maintenance_ticker_ =
        new WindowTicker(this, main, intervals.maintenance, [this] { run_maintenance_tick(); });

    // 7 to 9 and 12: the inputs.
    view = std::make_unique<QWidget>(&window.root());
    view->setObjectName(QStringLiteral("chat-window"));
    window.root().add(view.get(), true);
    build_inputs();

    // 11. The 10-second tick.
    status_ticker_ = new WindowTicker(this, main, intervals.status, [this] { run_status_tick(); });

    // 12 and 13 (the notification token came with the features).
    session_restore_pending = restoring;
    features_->timeline.follow_newest = true;
}

// Both steps run in the destructor's body, before any member is destroyed, so `features_` still
// exists while the widgets go.
ChatWindow::~ChatWindow() {
    // The pump goes first: it may still hold events for this record.
    pump_.reset();
    destroy_view();
}

// Can be called more than once: deleting a null shell and resetting an empty view do nothing. The
// null `shell_` also makes a later `sync()` skip it.
void ChatWindow::destroy_view() {
    // The shell first, while the view is whole: the composer hands the record's input back to the
    // view as it goes, and a child handed to a view already deleting its children would leak.
    delete shell_;
    shell_ = nullptr;
    view.reset();
}

void ChatWindow::build_inputs() {
    auto* column = new QVBoxLayout(view.get());
    column->setContentsMargins(0, 0, 0, 0);

    auto* account_input = line_input(view.get(), "account_input", "输入账号（6–22 位）");
    auto* password_input = line_input(view.get(), "password_input", "密码");
    password_input->setEchoMode(QLineEdit::Password);
    features_->login.attach_inputs(*account_input, *password_input);

    // The input must be attached first, because the next line reads it back through
    // `message_input()`.
    features_->composer.attach_input(*new ComposerInput(view.get()));
    features_->attachments.watch_paste_keys(*features_->composer.message_input());
    features_->attachments.kit_dialog_open = [this] {
        return features_->login.dialog_open_over_window();
    };

    QLineEdit* message_search_input =
        line_input(view.get(), "message_search_input", "输入消息关键词");
    QLineEdit* directory_filter_input = components::search_input(
        QStringLiteral("clear-directory-filter"), QStringLiteral("清除通讯录搜索"), view.get());
    directory_filter_input->setObjectName(QStringLiteral("directory_filter_input"));
    directory_filter_input->setPlaceholderText(QStringLiteral("搜索联系人或群聊"));
    QLineEdit* conversation_filter = components::search_input(
        QStringLiteral("clear-conversation-filter"), QStringLiteral("清除会话搜索"), view.get());
    conversation_filter->setObjectName(QStringLiteral("conversation_filter_input"));
    conversation_filter->setPlaceholderText(QStringLiteral("搜索会话"));
    features_->conversations.attach_inputs(*conversation_filter);
    QLineEdit* group_settings_name_input =
        line_input(view.get(), "group_settings_name_input", "群名称");
    QLineEdit* friend_search_input =
        line_input(view.get(), "friend_search_input", "搜索昵称或账号");
    QLineEdit* invite_search_input =
        components::search_input(QStringLiteral("clear-group-invite-filter"),
                                 QStringLiteral("清除邀请联系人搜索"), view.get());
    invite_search_input->setObjectName(QStringLiteral("invite_search_input"));
    invite_search_input->setPlaceholderText(QStringLiteral("搜索联系人或粘贴 Bot UID"));
    features_->workspace.attach_inputs(*message_search_input, *group_settings_name_input,
                                       *invite_search_input);
    features_->message_search.attach_input();
    QLineEdit* group_name_input = line_input(view.get(), "group_name_input", "群名称");
    QLineEdit* verification_note_input =
        line_input(view.get(), "verification_note_input", "验证说明（可选）");
    QLineEdit* friend_remark_input =
        line_input(view.get(), "friend_remark_input", "好友备注，留空可清除");
    QLineEdit* account_number_input =
        line_input(view.get(), "account_number_input", "账号或米沃号");
    QLineEdit* nickname_input = line_input(view.get(), "nickname_input", "名字");
    QLineEdit* member_filter_input = components::search_input(
        QStringLiteral("clear-group-members-filter"), QStringLiteral("清除成员搜索"), view.get());
    member_filter_input->setObjectName(QStringLiteral("member_filter_input"));
    member_filter_input->setPlaceholderText(QStringLiteral("搜索昵称或账号"));
    features_->utility_windows.attach_inputs(*member_filter_input);
    features_->utility_windows.quit_app = [this] { quit_app(); };
    features_->utility_windows.start_update_download = [this](core::UpdateInfo offer) {
        start_desktop_update_download(std::move(offer));
    };
    // The fields are passed by reference and stay owned by the view. Designated initializers must
    // keep the order in which the struct declares its members.
    features_->directory.attach_inputs(DirectoryInputs{
        .directory_filter = *directory_filter_input,
        .friend_search = *friend_search_input,
        .group_name = *group_name_input,
        .verification_note = *verification_note_input,
        .friend_remark = *friend_remark_input,
        .account_number = *account_number_input,
        .nickname = *nickname_input,
    });

    // The panes that show these inputs are built later; until then they stay out of sight.
    for (QWidget* input : view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Only the view's direct children are moved and hidden, so widgets nested inside an input
        // keep their place. The shell is also a child of the view, so it must be created after
        // this loop or it would be hidden too.
        column->addWidget(input);
        input->hide();
    }
    // The shell places the sign-in inputs in its form.
    shell_ = render_shell(*this, view.get());
    // Hidden widgets take no room in the layout, so the shell, with the only stretch factor, fills
    // the column.
    column->addWidget(shell_, 1);
}

// The restoring state is held twice, here and in the pump, which passes its own to each delivery.
// Both are cleared together so they can't disagree; the pump may already be gone.
void ChatWindow::end_session_restore() {
    session_restore_pending = false;
    if (pump_) {
        pump_->restoring() = false;
    }
}

void ChatWindow::show_sign_in_stopped() {
    end_session_restore();
    features_->conversations.pending_toast_activation.reset();
    features_->login.login.service_stopped = true;
    bookkeeping_.set_status_text(std::string(kServiceStoppedText));
    if (own_window) {
        resize_and_center_in_work_area(*own_window, kLoginWidth, kLoginHeight);
    }
    request_render();
}

bool ChatWindow::in_foreground() const {
    if (foreground_test_) {
        return foreground_test_();
    }
    return own_window && main_window_in_foreground(*own_window);
}

namespace {

// Posted below every other event, so that the deliveries already waiting in this turn of the
// loop come first and share one sync.
const QEvent::Type kSyncEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

// Any number of calls before the next sync share one event: three changes in one turn of the loop
// give one `sync()`. The event queue takes ownership of the posted event.
void ChatWindow::request_render() {
    if (render_pending_) {
        return;
    }
    render_pending_ = true;
    QCoreApplication::postEvent(this, new QEvent(kSyncEvent), Qt::LowEventPriority);
}

void ChatWindow::show_status(std::string text) {
    bookkeeping_.set_status_text(std::move(text));
}

void ChatWindow::show_notice(const QString& text) {
    if (own_window) {
        own_window->notices().show_notice(text);
    }
}

void ChatWindow::apply_local_event(core::EventPtr event) {
    session.apply_local_event(std::move(event));
    show_queued_notices();
}

// Each text is popped before the parent is checked, so without a window the queue still empties
// and its texts are dropped.
void ChatWindow::show_queued_notices() {
    while (std::optional<std::string> text = bookkeeping_.pop_notice()) {
        if (QWidget* parent = dialog_parent()) {
            open_message_dialog(parent, QStringLiteral("Bot 回复"), QString::fromStdString(*text));
        }
    }
}

QWidget* ChatWindow::dialog_parent() const {
    return own_window.data();
}

// `open()` returns at once, so the caller must keep the dialog alive after this call.
void ChatWindow::open_dialog(QDialog& dialog) {
    dialog.open();
}

bool ChatWindow::event(QEvent* event) {
    if (event->type() == kSyncEvent) {
        sync();
        return true;
    }
    return QObject::event(event);
}

// The pending flag is cleared before any work, so a `request_render()` made during the sync posts
// a new event instead of being lost.
void ChatWindow::sync() {
    render_pending_ = false;
    ++sync_count_;
    if (shell_ != nullptr) {
        shell_->sync();
    }
    features_->preview_opening.sync_viewer();
    features_->utility_windows.sync_windows();
    // Published only on a change: 3 to 3 sends nothing, 3 to 5 sends 5. The last total is updated
    // only when there is a window to receive it.
    const std::uint64_t total = features_->conversations.unread_total();
    if (total != last_unread_total_ && own_window) {
        last_unread_total_ = total;
        own_window->publish_unread_total(total);
    }
    write_test_status(*this);
    features_->next_frame.frame_done();
}

const AvatarCache& ChatWindow::avatars() const {
    return features_->avatar_fetching.cache;
}

}  // namespace mirvok::window

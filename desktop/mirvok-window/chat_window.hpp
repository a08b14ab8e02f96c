// `ChatWindow`: the record behind the main window and the owner of what its features share: the
// worker handle, the sign-in state, the session model, every input (the composer's state is the
// composer feature's), the bookkeeping of requests in flight and of the open conversation's
// timeline, the registered features and the event pump.
//
// Built by `ChatWindow::new` (the constructor) on a worker from the shared factory, in a fixed
// order: the line probe is submitted first, then the pump starts (it owns the event receiver),
// then the inputs are made. The record's restore flag and the pump's restore byte start equal
// and are cleared together. Everything is touched on the UI thread only; weak handles on the
// record (`QPointer<ChatWindow>`) and on the window (`QPointer<MainWindow>`) tell "entity
// released" and "window not found" apart. Dropping the record ends the pump without its closing
// step and releases the worker handle.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "mirvok-core/worker/worker.hpp"
#include "mirvok-session/session_model.hpp"
#include "mirvok-window/account_events.hpp"
#include "mirvok-window/avatar/avatar_cache.hpp"
#include "mirvok-window/chat_history/older_history.hpp"
#include "mirvok-window/chat_timeline/chat_timeline.hpp"
#include "mirvok-window/conversation_selection.hpp"
#include "mirvok-window/event_pump.hpp"
#include "mirvok-window/history_requests.hpp"
#include "mirvok-window/login/login_state.hpp"
#include "mirvok-window/new_message_notice.hpp"
#include "mirvok-window/window_services.hpp"
#include "mirvok-window/window_ticks.hpp"

class QDialog;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
class QWidget;

namespace mirvok::window {

class MainWindow;
class MessagePane;
class WindowShell;
struct WindowFeatures;

using WorkerFactory = std::function<core::StartedWorker()>;
using SharedWorkerFactory = std::shared_ptr<const WorkerFactory>;

inline constexpr std::string_view kServiceStoppedText = "登录服务已停止，请重新启动客户端";

struct OpenFirstUnread {
    bool operator==(const OpenFirstUnread&) const = default;
};
struct OpenConversation {
    ConversationKey key;
    std::optional<std::uint64_t> anchor_seq;
    bool operator==(const OpenConversation&) const = default;
};
using PendingOpen = std::variant<std::monostate, OpenFirstUnread, OpenConversation>;

// The solved slider captcha sent with the credentials.
struct CaptchaAnswer {
    std::string captcha_id;
    std::uint16_t offset = 0;
};

struct UnseenMessage {
    std::string id;
    std::uint64_t seq = 0;
    bool operator==(const UnseenMessage&) const = default;
};

namespace history_sync {
inline constexpr std::uint8_t kIdle = 0;
inline constexpr std::uint8_t kLoading = 1;
inline constexpr std::uint8_t kReloading = 2;
inline constexpr std::uint8_t kFailed = 3;
}  // namespace history_sync

class ChatWindow final : public QObject, public WindowServices {
  public:
    // `intervals`: the periodic ticks' waits (tests shorten them); a rebuilt record keeps them.
    ChatWindow(MainWindow& window, SharedWorkerFactory factory, bool restoring,
               TickIntervals intervals = {});
    ChatWindow(const ChatWindow&) = delete;
    ChatWindow& operator=(const ChatWindow&) = delete;
    ~ChatWindow() override;

    // Worker link and window plumbing.
    std::unique_ptr<core::WorkerHandle> worker;
    SharedWorkerFactory worker_factory;
    QPointer<MainWindow> own_window;
    std::function<bool(std::uint64_t unread_total)> tray_hook;

    // Sign-in.
    LoginState login;
    bool session_restore_pending = false;
    // The slider captcha while it is open (login/password_sign_in.cpp).
    QPointer<QDialog> captcha_dialog;
    void send_account_login(const std::string& line_url,
                            const std::optional<CaptchaAnswer>& captcha);
    // The captcha, or any other dialog of the main window, is showing.
    bool dialog_open_over_window() const;

    session::SessionModel session;

    // The composer's actions (chat/composer_actions.cpp). The submit, in this order: nothing while
    // the open group refuses sending; editing, the trimmed text is saved (87, straight to the
    // worker; nothing when it is empty or the edit already saves; a refusal shows the busy text as
    // the composer notice); otherwise, with a conversation open and no send in flight, the trimmed
    // text is sent through `post_command` and the send is in flight once accepted. The input is
    // not cleared here: the queued report (125) clears it.
    void submit_composer();
    // Restarts the one 700 ms draft save; cancelling drops it.
    void schedule_draft_save();
    void cancel_draft_save();
    const QTimer& draft_save_timer() const { return *draft_save_timer_; }
    // A sent text of the open conversation was queued: the submitted text leaves the input, what
    // was typed after it stays and is stored as the draft (empty when nothing was), and the reply
    // and mentions are cleared. Attachments and other conversations leave the composer.
    void clear_composer_after_send(const ChatMessage& queued);
    // Takes the submitted input off the front of the input; an input that no longer starts with
    // it is left whole.
    void remove_submitted_input();

    // Timeline and read marking.
    bool follow_newest = true;
    bool read_receipts_pending = false;
    std::vector<UnseenMessage> unseen_new_messages;
    std::unordered_map<ConversationKey, ReadReport> read_reports;
    std::unordered_map<ConversationKey, std::uint8_t> server_history_sync;
    // The open conversation's list state and the pane that shows it (none until placed).
    ChatTimeline timeline;
    MessagePane* message_pane = nullptr;
    HistoryRequests history;

    // Opening conversations from outside.
    PendingOpen pending_open;
    std::optional<PendingToastActivation> pending_toast_activation;
    NotificationTokenRef notification_token;

    // Decoded avatars by user or group key.
    AvatarCache avatar_cache;
    // Escape in the workspace (chat/workspace.cpp): closes the workspace's topmost panel, else
    // the composer's edit, then gives the composer the focus; false when there was nothing to
    // close.
    bool close_overlay_on_escape();

    // The registered features (window_features.hpp).
    WindowFeatures& features() { return *features_; }
    const WindowFeatures& features() const { return *features_; }

    // Inputs, children of `view`; each objectName is the field's name.
    std::unique_ptr<QWidget> view;
    QLineEdit* account_input = nullptr;
    QLineEdit* password_input = nullptr;
    QPlainTextEdit* message_input = nullptr;
    QLineEdit* conversation_filter_input = nullptr;

    // Request posting. The common way: a refusal shows the busy text, an acceptance clears the
    // status text. Direct: no status text.
    bool post_command(core::RequestPtr request) override;
    bool submit(core::RequestPtr request) override;
    void refresh_selected_conversation();
    // Each idle server-history entry is fetched; an accepted one is loading.
    void fetch_idle_server_history();
    bool request_reaction_sync(const ConversationKey& conversation);

    // Opening conversations and keeping what the user leaves (conversation_selection.cpp).
    // `select_conversation` is the only way the open conversation changes; while a send is in
    // flight it drops the key and the other two keep the request for the frame.
    void select_conversation(const ConversationKey& conversation, bool keep_search, bool from_list);
    void activate_conversation(const ConversationKey& conversation,
                               std::optional<std::uint64_t> anchor_seq);
    void open_first_unread_conversation();
    void stash_composer_state();
    void save_composer_draft();
    bool store_conversation_draft(const ConversationKey& conversation, std::string text);
    void cancel_message_edit();
    void jump_to_newest();
    void set_follow_bottom(bool at_bottom);
    void send_read_receipts();
    // Submits every queued read report; an accepted one leaves the queue.
    void flush_read_reports();
    // Replaces the composer text without counting as the user's edit (no draft save follows).
    void set_composer_text(const std::string& text);

    // History and sync requests (history_requests.cpp). `force`: the conversation differs from
    // the one open before; the page is asked for unless already requested.
    bool history_requested(const ConversationKey& conversation) const;
    // True when a page request was accepted.
    bool load_history(const ConversationKey& conversation, bool force);
    void request_history_sync(const ConversationKey& conversation);
    void load_group_members(const ConversationKey& conversation);
    bool conversation_has_unread(const ConversationKey& conversation) const;
    // The session holds a confirmed message of the conversation with a sequence.
    bool has_sequenced_message(const ConversationKey& conversation) const;
    // Submits the queued read reports, then the deferred page and member requests of the open
    // conversation (those of a conversation no longer open are dropped); true when a deferred
    // page request was accepted (chat_history/deferred_requests.cpp).
    bool retry_deferred_requests();

    // Older history (chat_history/older_history.cpp): where the next older page starts, whether
    // none is left (the exhausted set, or the earliest sequence after the clear cursor reached),
    // what the history header shows, and the request near the top of the timeline: only with
    // the first visible item at most 3 and more than the header visible, nothing outstanding and
    // no newest page requested.
    OldestKnownSeq oldest_known_seq(const ConversationKey& conversation) const;
    bool is_history_exhausted(const ConversationKey& conversation, bool known,
                              std::uint64_t sequence) const;
    HistoryHeader history_header(const ConversationKey& conversation) const;
    void load_older_history_if_near_top();

    // The frame's new-messages flag for the list, history, unread and send events, from the
    // state before the reducer (conversation_events.cpp).
    bool conversation_new_messages(const core::WorkerEvent& event) const;

    // Applies one worker event in the fixed frame; `restoring` is the pump's restore byte.
    void apply_session_event(core::EventPtr event, bool& restoring);
    // Ends a pending restore: the record's flag and the pump's byte together.
    void end_session_restore();
    // The worker stopped before a pending restore ended.
    void show_sign_in_stopped();

    // Whether the main window is in front of the user: not minimised, and the active window is
    // it or has it up its transient-parent chain. Tests replace the test.
    bool in_foreground() const;
    void set_foreground_test(std::function<bool()> test) { foreground_test_ = std::move(test); }

    // The local date and time that list times are measured against; tests replace the clock.
    QDateTime local_now() const {
        return wall_clock_ ? wall_clock_() : QDateTime::currentDateTime();
    }
    void set_wall_clock(std::function<QDateTime()> clock) { wall_clock_ = std::move(clock); }

    // Server lines of the sign-in screen (login/line_operations.cpp). Picking a line while
    // signed out selects and saves it (and asks for a new QR code in QR mode); signed in it asks
    // the worker to switch. A line the worker confirmed, or the one to keep after a sign-out, is
    // added when missing (and probed) and selected; a failed switch shows why.
    void select_login_line(std::size_t index);
    void add_manual_login_line(std::string_view url);
    void set_login_line_error(std::string_view text);
    // Probing every line again, when no sign-in, switch or probe is under way and the service runs.
    bool line_refresh_allowed() const;
    void refresh_login_lines();
    // Sign-in pending, service stopped, a catalogue check pending or no lines.
    bool sign_in_controls_locked() const;
    void set_login_mode(bool qr);

    WindowShell* shell() const { return shell_; }

    // The periodic ticks (window_ticks.cpp).
    void run_maintenance_tick();
    void run_status_tick();
    const WindowTicker& maintenance_ticker() const { return *maintenance_ticker_; }
    const WindowTicker& status_ticker() const { return *status_ticker_; }
    TickIntervals tick_intervals() const { return tick_intervals_; }

    // Lifecycle (window_lifecycle.cpp). `quit_app` answers true when the application quits; a
    // failed draft save keeps the worker and the window running and shows why.
    bool quit_app();
    void hide_to_tray();
    // The close of the main window: signed in it hides instead (false, the close is refused);
    // signed out the draft is saved, the worker shut down and the application quits.
    bool on_close_requested();
    // How the application quits; tests replace it.
    void set_quit_action(std::function<void()> quit) { quit_action_ = std::move(quit); }

    // The sum of the unread counts of the list's rows that are not muted, saturating.
    std::uint64_t unread_total() const;

    // Coalesces to one sync per turn of the UI loop.
    void request_render() override;
    void show_status(std::string text) override;
    void show_notice(const QString& text) override;
    QWidget* dialog_parent() const override;
    void open_dialog(QDialog& dialog) override;
    const session::SessionModel& session_model() const override { return session; }
    session::WindowBookkeeping& bookkeeping() override { return bookkeeping_; }
    std::uint64_t sync_count() const { return sync_count_; }
    bool pump_running() const { return pump_ && pump_->running(); }
    std::size_t pump_waiting() const { return pump_ ? pump_->waiting() : 0; }

    void scroll_timeline_to_end();
    bool timeline_at_bottom() const;
    void submit_account_login();
    void retry_sync_entries();
    void apply_login_captcha(const core::WorkerEvent::LoginCaptcha& captcha);
    void post_sync_entries();

    // The timeline (message_flow/, chat_timeline/).
    // Resends an own failed unsent copy of the open conversation once.
    void retry_outbox_message(const ConversationKey& conversation, std::uint32_t outbox_id);
    // One-to-one always; a group when my record or member entry is owner or admin.
    bool is_group_manager(const ConversationKey& conversation) const;
    // After the visible range changed: follow exactly while the newest message is in view.
    void after_timeline_scroll(bool near_top);

    // A fresh timeline list for a newly open or removed conversation.
    void reset_timeline();

  protected:
    bool event(QEvent* event) override;

  private:
    void build_inputs();
    void sync();
    // The account step's helpers (account_events.cpp).
    friend struct AccountEventStep;
    void end_restore_for_sign_in(bool& restoring);
    // Submits the conversation sync a refusal left pending; the flag clears once it is taken.
    void sync_conversations_if_needed();
    void rebuild_after_sign_out(bool expired);
    void apply_connectivity(const core::WorkerEvent::ConnectivityChecked& checked);
    void apply_signed_in(bool& restoring);
    void apply_back_online();
    bool apply_operation_failure(const core::WorkerEvent::OperationFailed& failed, bool& restoring);
    void apply_own_profile(const core::WorkerEvent::OwnProfileLoaded& profile);

    session::WindowBookkeeping bookkeeping_{session};
    std::function<bool()> foreground_test_;
    std::function<QDateTime()> wall_clock_;
    bool setting_composer_text_ = false;
    QTimer* draft_save_timer_ = nullptr;
    bool render_pending_ = false;
    std::uint64_t sync_count_ = 0;
    std::uint64_t last_unread_total_ = 0;
    std::unique_ptr<WindowFeatures> features_;
    std::unique_ptr<EventPump> pump_;
    WindowShell* shell_ = nullptr;
    // Deletes the shell, then the rest of `view` (a sign-out's rebuild, the destructor).
    void destroy_view();
    TickIntervals tick_intervals_;
    WindowTicker* maintenance_ticker_ = nullptr;
    WindowTicker* status_ticker_ = nullptr;
    std::function<void()> quit_action_;
};

}  // namespace mirvok::window

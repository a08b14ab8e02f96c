// `ChatWindow`: the record behind the main window and the owner of what its features share: the
// worker handle, the session model and its bookkeeping record, the view that
// holds the inputs, the registered features and the event pump. It is the features' and widgets'
// `WindowServices`.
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

#include <time.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mirvok-core/worker/worker.hpp"
#include "mirvok-session/session_model.hpp"
#include "mirvok-window/account_events.hpp"
#include "mirvok-window/conversation_selection.hpp"
#include "mirvok-window/desktop_installer/update_download.hpp"
#include "mirvok-window/event_pump.hpp"
#include "mirvok-window/new_message_notice.hpp"
#include "mirvok-window/window_services.hpp"
#include "mirvok-window/window_ticks.hpp"

class QDialog;
class QLineEdit;
class QWidget;

namespace mirvok::window {

class MainWindow;
class MessagePane;
class WindowShell;
struct WindowFeatures;

using WorkerFactory = std::function<core::StartedWorker()>;
using SharedWorkerFactory = std::shared_ptr<const WorkerFactory>;

inline constexpr std::string_view kServiceStoppedText = "登录服务已停止，请重新启动客户端";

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
    bool session_restore_pending = false;

    session::SessionModel session;

    // The pane that shows the open conversation's timeline, placed by the shell (none until
    // then, and again once it is gone).
    QPointer<MessagePane> message_pane;

    // Decoded avatars by user or group key, kept by the avatar feature.
    const AvatarCache& avatars() const override;

    // The registered features (window_features.hpp).
    WindowFeatures& features() { return *features_; }
    const WindowFeatures& features() const { return *features_; }

    // Inputs, children of `view`; each objectName is the field's name.
    std::unique_ptr<QWidget> view;

    // Request posting. The common way: a refusal shows the busy text, an acceptance clears the
    // status text. Direct: no status text.
    bool post_command(core::RequestPtr request) override;
    bool submit(core::RequestPtr request) override;
    bool release_tracked_attachment(std::uint64_t attachment_id) override;
    void refresh_selected_conversation();

    // Opening conversations and keeping what the user leaves (conversation_selection.cpp).
    // `select_conversation` is the only way the open conversation changes; while a send is in
    // flight it drops the key and the other two keep the request for the frame.
    void select_conversation(const ConversationKey& conversation, bool keep_search,
                             bool from_list) override;
    void activate_conversation(const ConversationKey& conversation,
                               std::optional<std::uint64_t> anchor_seq);
    void open_first_unread_conversation();

    // The history feature's sequence that reaches the timeline (history_sequences.cpp). Submits
    // the queued read reports, then the history feature's deferred page and member requests;
    // true when a deferred page request was accepted.
    bool retry_deferred_requests();

    // Applies one worker event in the fixed frame; `restoring` is the pump's restore byte.
    void apply_session_event(core::EventPtr event, bool& restoring);
    // Ends a pending restore: the record's flag and the pump's byte together.
    void end_session_restore();
    // The worker stopped before a pending restore ended.
    void show_sign_in_stopped();

    // Whether the main window is in front of the user: not minimised, and the active window is
    // it or has it up its transient-parent chain. Tests replace the test.
    bool in_foreground() const override;
    void set_foreground_test(std::function<bool()> test) { foreground_test_ = std::move(test); }

    // The local date and time that list times are measured against; tests replace the clock.
    QDateTime local_now() const override {
        return wall_clock_ ? wall_clock_() : QDateTime::currentDateTime();
    }
    void set_wall_clock(std::function<QDateTime()> clock) { wall_clock_ = std::move(clock); }
    // The kernel's coarse monotonic clock, on the steady clock's base: a tick's resolution is
    // plenty for waits of hundreds of milliseconds, and it costs a fraction of the fine one's
    // reading on every incoming message.
    std::chrono::steady_clock::time_point steady_now() const override {
        if (steady_clock_) {
            return steady_clock_();
        }
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        return std::chrono::steady_clock::time_point(std::chrono::seconds(now.tv_sec) +
                                                     std::chrono::nanoseconds(now.tv_nsec));
    }
    void set_steady_clock(std::function<std::chrono::steady_clock::time_point()> clock) {
        steady_clock_ = std::move(clock);
    }

    // A clicked toast (incoming_alert_activation.cpp): with this record's token it is queued,
    // with another it is dropped. A queued one waits, replacing an older one, while the saved
    // sign-in is restored or until its conversation is listed, then brings the window to the
    // front and opens it; one for another account, or with nobody signed in nor restoring, is
    // dropped. The frame applies a waiting one again after each event.
    void handle_toast_activation(const std::string& user_id, const ConversationKey& conversation,
                                 NotificationTokenRef token);
    void queue_toast_activation(const std::string& user_id, const ConversationKey& conversation);
    void apply_pending_toast_activation();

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
    // Closes the table viewer, the details and the group pages (a conversation switch, a group
    // left, a sign-out, the hide).
    void close_user_windows();
    // Those, then the settings, account and card windows (a sign-out, the hide); the image
    // viewer is closed by neither.
    void close_all_utility_windows();
    // The close of the main window: signed in it hides instead (false, the close is refused);
    // signed out the draft is saved, the worker shut down and the application quits.
    bool on_close_requested();
    // How the application quits; tests replace it.
    void set_quit_action(std::function<void()> quit) { quit_action_ = std::move(quit); }

    // The desktop update (desktop_installer/update_install.cpp). The start is refused while a
    // check or a download runs; a thread that cannot start leaves the offer with the system's
    // text. Each message of the download thread, for the account and offer it was started with,
    // answers whether its listener goes on: another account resets the state and stops it; the
    // installer is started only with no send in flight and the drafts saved, and then the
    // application ends.
    void start_desktop_update_download(core::UpdateInfo offer);
    bool apply_update_download_message(core::UpdateDownloadEvent message,
                                       const std::string& user_id, const core::UpdateInfo& offer);
    UpdateDownloadSeams update_download_seams;

    // Coalesces to one sync per turn of the UI loop.
    void request_render() override;
    void show_status(std::string text) override;
    void show_notice(const QString& text) override;
    QWidget* dialog_parent() const override;
    void open_dialog(QDialog& dialog) override;
    const session::SessionModel& session_model() const override { return session; }
    session::WindowBookkeeping& bookkeeping() override { return bookkeeping_; }
    void apply_local_event(core::EventPtr event) override;
    std::uint64_t sync_count() const { return sync_count_; }
    bool pump_running() const { return pump_ && pump_->running(); }
    std::size_t pump_waiting() const { return pump_ ? pump_->waiting() : 0; }

  protected:
    bool event(QEvent* event) override;

  private:
    // The session's queued notices, each in the "Bot 回复" dialog over the main window.
    void show_queued_notices();
    void build_inputs();
    void sync();
    // The account step's helpers (account_events.cpp).
    friend struct AccountEventStep;
    void end_restore_for_sign_in(bool& restoring);
    void rebuild_after_sign_out(bool expired);
    void apply_connectivity(const core::WorkerEvent::ConnectivityChecked& checked);
    void apply_signed_in(bool& restoring);
    void apply_back_online();
    bool apply_operation_failure(const core::WorkerEvent::OperationFailed& failed, bool& restoring);
    void apply_own_profile(const core::WorkerEvent::OwnProfileLoaded& profile);

    session::WindowBookkeeping bookkeeping_{session};
    std::function<bool()> foreground_test_;
    std::function<QDateTime()> wall_clock_;
    std::function<std::chrono::steady_clock::time_point()> steady_clock_;
    bool render_pending_ = false;
    std::uint64_t sync_count_ = 0;
    std::uint64_t last_unread_total_ = 0;
    std::unique_ptr<WindowFeatures> features_;
    std::unique_ptr<EventPump> pump_;
    WindowShell* shell_ = nullptr;
    // Deletes the shell, then the rest of `view` (a sign-out's rebuild, the destructor).
    void destroy_view();
    // The open composer's text as its draft, then every draft saved through the worker.
    expected<void, std::string> save_all_drafts();
    // The worker shut down and the application quit, after the window's media is let go.
    void end_application();
    // True when the installer started and the application is ending.
    bool install_downloaded_update(core::InstallerFile installer, const core::UpdateInfo& offer);
    TickIntervals tick_intervals_;
    WindowTicker* maintenance_ticker_ = nullptr;
    WindowTicker* status_ticker_ = nullptr;
    std::function<void()> quit_action_;
};

}  // namespace mirvok::window

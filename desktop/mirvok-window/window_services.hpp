// What the main window's record offers its features and the widgets that draw them: posting a
// request (and the busy answer), asking for a render, the status and notice texts, dialogs
// without a nested loop, the session model to read and its bookkeeping record to write, the
// decoded avatars and the opening of a conversation, which every area offers. A feature or a
// widget reaches the rest of the window only through these.
#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <string>

#include "mirvok-core/threads/queues.hpp"
#include "mirvok-session/session_model.hpp"
#include "mirvok-session/window_bookkeeping.hpp"
#include "mirvok-window/avatar/avatar_cache.hpp"

class QDialog;
class QWidget;

namespace mirvok::window {

class WindowServices {
  public:
    // True when the worker took the request. `post_command` also sets the status text: the
    // busy text on a refusal, empty on an acceptance; `submit` leaves it alone.
    virtual bool post_command(core::RequestPtr request) = 0;
    virtual bool submit(core::RequestPtr request) = 0;
    // Whether the upload id was still in flight in the worker; it is not any more.
    virtual bool release_tracked_attachment(std::uint64_t attachment_id) = 0;
    // One sync of every region, at the end of this turn of the UI loop.
    virtual void request_render() = 0;
    // The status line's text, and a passing notice over the main window.
    virtual void show_status(std::string text) = 0;
    virtual void show_notice(const QString& text) = 0;
    // The parent for a dialog over the main window (none once it is gone), and the dialog's
    // opening with `open()`, never a nested `exec()`.
    virtual QWidget* dialog_parent() const = 0;
    virtual void open_dialog(QDialog& dialog) = 0;
    virtual const session::SessionModel& session_model() const = 0;
    // Whether the main window is in front of the user, and the local time list times are
    // measured against (tests replace both).
    virtual bool in_foreground() const = 0;
    virtual QDateTime local_now() const = 0;
    // The steady clock of the window's throttles (tests replace it).
    virtual std::chrono::steady_clock::time_point steady_now() const = 0;
    // The only writes to the model outside the reducer.
    virtual session::WindowBookkeeping& bookkeeping() = 0;
    // An event the window makes itself, applied by the reducer; then every queued notice shows.
    virtual void apply_local_event(core::EventPtr event) = 0;
    // The decoded avatars by user or group key; they live as long as the record.
    virtual const AvatarCache& avatars() const = 0;
    // The only way the open conversation changes (the frame's sequence across the features); a
    // no-op while a send is in flight. `keep_search` keeps the message search's text, `from_list`
    // marks a click on the conversation list.
    virtual void select_conversation(const ConversationKey& conversation, bool keep_search,
                                     bool from_list) = 0;

  protected:
    ~WindowServices() = default;
};

}  // namespace mirvok::window

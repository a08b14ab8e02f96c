// The confirmations of destructive actions: the request is built first and posted only when the
// user confirms in a dialog over the main window, once, while the window's record still lives and
// the account that was signed in at the opening still is. Cancel or dismissal drops it.
#pragma once

#include <QString>

#include <functional>

#include "mirvok-components/confirm_dialog.hpp"

#include "mirvok-core/threads/queues.hpp"
#include "mirvok/chat_message.hpp"

class QDialog;
class QObject;
class QWidget;

namespace mirvok::window {

class WindowServices;

// The dialog's body for the request: 29, 90 and 93 their own, any other the delete text.
QString confirmation_body(core::WorkerRequestKind kind);

// A dialog over the main window whose action waits in a one-shot slot: the first OK takes and
// runs it while `alive` lives (exactly as long as `services` may be used); later presses only
// close. The action makes its own checks of the window as it is then. Returns the dialog, none
// when the main window is gone.
QDialog* open_guarded_confirmation(WindowServices& services, const QObject& alive,
                                   const components::ConfirmDialogTexts& texts,
                                   std::function<void()> action);

// A message dialog ("message-dialog"): the title, the text as plain text and "确定", which only
// closes it. "邀请成员" shows an invitation's result, "Bot 回复" a bot's reply.
QDialog* open_message_dialog(QWidget* parent, const QString& title, const QString& text);

// An in-window notification about `conversation`: the "邀请成员" dialog in `group_window` (the
// selected group's open utility window) when the conversation is the selected one and that
// window is there, else in the main window.
void push_window_notification(WindowServices& services, QWidget* group_window,
                              const ConversationKey& conversation, const QString& text);

// `alive` lives exactly as long as `services` may be used. Returns the dialog, as above.
QDialog* confirm_dangerous_action(WindowServices& services, const QObject& alive,
                                  const QString& title, const QString& confirm,
                                  core::RequestPtr request);

// The conversation menu's "删除会话" and "清空聊天记录".
void on_delete_conversation_item(WindowServices& services, const QObject& alive,
                                 const ConversationKey& conversation);
void on_clear_history_item(WindowServices& services, const QObject& alive,
                           const ConversationKey& conversation);

}  // namespace mirvok::window

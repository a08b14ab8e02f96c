// The confirmations of destructive actions: the request is built first and posted only when the
// user confirms in a dialog over the main window, once, while the window's record still lives and
// the account that was signed in at the opening still is. Cancel or dismissal drops it.
#pragma once

#include <QString>

#include "mirvok-core/threads/queues.hpp"
#include "mirvok/chat_message.hpp"

class QObject;

namespace mirvok::window {

class WindowServices;

// The dialog's body for the request: 29, 90 and 93 their own, any other the delete text.
QString confirmation_body(core::WorkerRequestKind kind);

// `alive` lives exactly as long as `services` may be used.
void confirm_dangerous_action(WindowServices& services, const QObject& alive, const QString& title,
                              const QString& confirm, core::RequestPtr request);

// The conversation menu's "删除会话" and "清空聊天记录".
void on_delete_conversation_item(WindowServices& services, const QObject& alive,
                                 const ConversationKey& conversation);
void on_clear_history_item(WindowServices& services, const QObject& alive,
                           const ConversationKey& conversation);

}  // namespace mirvok::window

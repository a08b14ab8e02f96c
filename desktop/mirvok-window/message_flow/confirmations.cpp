/*
 * Builds the dialogs that stand between a menu choice and a destructive request, plus a plain
 * message dialog for notices. A request is created first, its kind selects the body text, and it
 * then waits in a shared slot inside the dialog's callback. Confirming empties the slot, checks
 * that the window and the account are still the same, then posts the request and asks for a
 * redraw. Everything opens without blocking, so callers carry on before the user has answered.
 */
#include "mirvok-window/message_flow/confirmations.hpp"

#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <utility>

#include "mirvok-components/button.hpp"
#include "mirvok-components/layout/popup.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

namespace {
constexpr int kMessageDialogWidth = 420;
}  // namespace

// Kinds without a sentence of their own fall through to the last one: a DeleteMessages request
// matches none of the three tests and reads "此操作仅影响当前账号。".
QString confirmation_body(core::WorkerRequestKind kind) {
    using K = core::WorkerRequestKind;
    if (kind == K::DeleteConversation) {
        return QStringLiteral("将此会话从最近会话列表移除。操作仅影响当前账号。");
    }
    if (kind == K::RevokeMessage) {
        return QStringLiteral("撤回后，参与此会话的成员将看不到原消息。");
    }
    if (kind == K::ClearHistory) {
        return QStringLiteral("清空会同步到当前账号的其他设备。");
    }
    return QStringLiteral("此操作仅影响当前账号。");
}

QDialog* open_message_dialog(QWidget* parent, const QString& title, const QString& text) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("message-dialog"));
    // The dialog frees itself when it closes, so a caller that keeps the returned pointer past
    // that moment needs a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(title);
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = components::floating_panel(kMessageDialogWidth, dialog);
    panel->setMinimumWidth(kMessageDialogWidth);
    outer->addWidget(panel);
    auto* heading = new QLabel(title, panel);
    heading->setObjectName(QStringLiteral("message-dialog-title"));
    // A QLabel guesses its format by default; as plain text, a title or body holding "<b>x</b>"
    // shows those characters instead of bold type.
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(components::text_font(components::kTitleText));
    panel->add(heading);
    auto* body = new QLabel(text, panel);
    body->setObjectName(QStringLiteral("message-dialog-text"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    panel->add(body);
    components::Box* footer = components::action_footer(panel);
    auto* ok = new components::Button(components::ButtonLook::Emphasised, footer);
    ok->setObjectName(QStringLiteral("message-dialog-ok"));
    ok->set_label(QStringLiteral("确定"));
    footer->add(ok);
    panel->add_block(footer);
    QObject::connect(ok, &QAbstractButton::clicked, dialog, &QDialog::accept);
    ok->setFocus();
    // open() returns at once, unlike exec(), so no nested event loop runs here.
    dialog->open();
    return dialog;
}

void push_window_notification(WindowServices& services, QWidget* group_window,
                              const ConversationKey& conversation, const QString& text) {
    // Both conditions are needed: a group window belongs to the open conversation, so news about
    // another one goes to the main window even while a group window exists.
    QWidget* parent = group_window && services.session_model().is_open(conversation)
                          ? group_window
                          : services.dialog_parent();
    if (parent) {
        open_message_dialog(parent, QStringLiteral("邀请成员"), text);
    }
}

QDialog* open_guarded_confirmation(WindowServices& services, const QObject& alive,
                                   const components::ConfirmDialogTexts& texts,
                                   std::function<void()> action) {
    QWidget* parent = services.dialog_parent();
    if (!parent) {
        // Without a parent the action is destroyed unrun, together with whatever it captured.
        return nullptr;
    }
    // std::function may copy its callable; behind a shared pointer the copies all empty the same
    // slot, which keeps the action one-shot.
    auto slot = std::make_shared<std::function<void()>>(std::move(action));
    QPointer<const QObject> record(&alive);
    return components::open_confirm_dialog(parent, texts, [slot, record] {
        // The slot is emptied before the action runs, so a second press, or one arriving while the
        // action is still running, finds a null function.
        std::function<void()> taken = std::exchange(*slot, nullptr);
        // The QPointer turns null when the record is destroyed. The action may hold a pointer to
        // the services, so it must not start after that.
        if (taken && record) {
            taken();
        }
    });
}

QDialog* confirm_dangerous_action(WindowServices& services, const QObject& alive,
                                  const QString& title, const QString& confirm,
                                  core::RequestPtr request) {
    // The kind has to be read here, before the request is moved away on the next line.
    const QString body = confirmation_body(request->kind());
    auto pending = std::make_shared<core::RequestPtr>(std::move(request));
    WindowServices* window = &services;
    // The user id is copied at opening time. If user 7 opened the dialog and user 9 is signed in
    // at the press, the ids differ and the request is dropped instead of running under the wrong
    // account.
    return open_guarded_confirmation(services, alive, {title, body, confirm},
                                     [pending, window, uid = services.session_model().own_user_id] {
                                         core::RequestPtr taken = std::exchange(*pending, nullptr);
                                         if (!taken || window->session_model().own_user_id != uid) {
                                             return;
                                         }
                                         window->post_command(std::move(taken));
                                         window->request_render();
                                     });
}

void on_delete_conversation_item(WindowServices& services, const QObject& alive,
                                 const ConversationKey& conversation) {
    confirm_dangerous_action(
        services, alive, QStringLiteral("删除会话？"), QStringLiteral("删除会话"),
        std::make_unique<core::WorkerRequest::DeleteConversation>(conversation));
}

void on_clear_history_item(WindowServices& services, const QObject& alive,
                           const ConversationKey& conversation) {
    confirm_dangerous_action(services, alive, QStringLiteral("清空聊天记录？"),
                             QStringLiteral("清空"),
                             std::make_unique<core::WorkerRequest::ClearHistory>(conversation));
}

}  // namespace mirvok::window

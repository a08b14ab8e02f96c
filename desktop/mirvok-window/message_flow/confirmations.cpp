#include "mirvok-window/message_flow/confirmations.hpp"

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <utility>

#include "mirvok-components/confirm_dialog.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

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

void confirm_dangerous_action(WindowServices& services, const QObject& alive, const QString& title,
                              const QString& confirm, core::RequestPtr request) {
    QWidget* parent = services.dialog_parent();
    if (!parent) {
        return;
    }
    const QString body = confirmation_body(request->kind());
    auto pending = std::make_shared<core::RequestPtr>(std::move(request));
    QPointer<const QObject> record(&alive);
    WindowServices* window = &services;
    components::open_confirm_dialog(
        parent, {title, body, confirm},
        [pending, record, window, uid = services.session_model().own_user_id] {
            core::RequestPtr taken = std::exchange(*pending, nullptr);
            if (!taken || !record || window->session_model().own_user_id != uid) {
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

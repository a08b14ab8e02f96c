#include "mirvok-window/directory/entry_menu.hpp"

#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

namespace {

void add_item(QMenu& menu, const char* id, std::string_view text, QPointer<QObject> alive,
              std::function<void()> act) {
    QAction* action = menu.addAction(qtext(text));
    action->setObjectName(QString::fromLatin1(id));
    QObject::connect(action, &QAction::triggered, &menu, [alive, act = std::move(act)] {
        if (alive) {
            act();
        }
    });
}

}  // namespace

void user_detail_menu(QMenu& menu, QPointer<QObject> alive, const EntryMenuActions& actions,
                      const ConversationKey& key, const std::string& name) {
    const bool person = key.kind == kPersonConversation;
    add_item(menu, "entry-menu-detail", person ? "用户详情" : "群组设置", alive,
             [open = actions.open_detail, key] { open(key); });
    if (!person) {
        return;
    }
    add_item(menu, "entry-menu-remark", "编辑备注", alive,
             [edit = actions.edit_remark, key] { edit(key); });
    add_item(menu, "entry-menu-share", "分享名片", alive,
             [share = actions.share_card, key, name] { share(key, name); });
}

}  // namespace mirvok::window

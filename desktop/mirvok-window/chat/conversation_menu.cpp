/*
 * Fills a popup menu given by the caller with entries whose clicks go through MenuHandlers::item.
 * Each callback keeps its own copy of the data it acts on, because it runs long after the builder
 * has returned.
 */
#include "mirvok-window/chat/conversation_menu.hpp"

#include <QMenu>

#include <utility>

#include "mirvok-components/menu.hpp"
#include "mirvok-window/chat/timeline_banners.hpp"
#include "mirvok-window/menu_handlers.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

QMenu& conversation_context_menu(QMenu& menu, MenuHandlers& handlers,
                                 const ConversationMenuRow& row) {
    // Other kinds get the menu back untouched; ConversationPane tests isEmpty() and then never
    // pops it up.
    if (row.key.kind != kPersonConversation && row.key.kind != kGroupConversation) {
        return menu;
    }
    // Captures row by value, since the reference is only good during this call. The flags passed
    // on are the current ones, not the wanted ones: a pinned row shows "取消置顶" and hands over
    // pinned = true.
    const auto flag = [&handlers, row](std::uint8_t which) {
        return handlers.item([row, which](MenuHandlers& h) {
            h.toggle_conversation_flag(which, row.key, row.pinned, row.muted);
        });
    };
    components::add_icon_text_entry(
        menu, row.pinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶"), kPinIcon, 1,
        flag(kPinFlag));
    components::add_icon_text_entry(
        menu, row.muted ? QStringLiteral("关闭免打扰") : QStringLiteral("免打扰"), kMuteIcon, 1,
        flag(kMuteFlag));
    components::add_separator_after_entries(menu);
    components::add_icon_text_entry(
        menu, QStringLiteral("清空聊天记录"), kBinIcon, 1,
        handlers.item([key = row.key](MenuHandlers& h) { h.confirm_clear_history(key); }));
    components::add_icon_text_entry(
        menu, QStringLiteral("删除会话"), kCrossIcon, 1,
        handlers.item([key = row.key](MenuHandlers& h) { h.confirm_delete_conversation(key); }));
    return menu;
}

QMenu& mention_indicator_menu(QMenu& menu, MenuHandlers& handlers,
                              std::vector<std::uint64_t> reminder_ids) {
    // The ids are moved into the callback, so the menu entry owns the list.
    components::add_text_entry(menu, qtext(kCompleteAllMentionsText), false,
                               handlers.item([ids = std::move(reminder_ids)](MenuHandlers& h) {
                                   h.complete_mentions_of(ids);
                               }));
    return menu;
}

}  // namespace mirvok::window

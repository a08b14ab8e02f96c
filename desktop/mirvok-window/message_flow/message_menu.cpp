/*
 * Builds the popup for a message row and answers the small questions around it: whether two
 * records are the same message, where the popup goes, and which label and icon an action code
 * gets. `build_message_context_menu` stacks the reaction bar, the copy entry for selected text and
 * one entry per action code, and wires each to a handler from the caller. Nothing here changes a
 * message; clicks only call those handlers. The caller shows the menu and disposes of it.
 */
#include "mirvok-window/message_flow/message_menu.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <memory>
#include <utility>

#include "mirvok-components/menu_item_with_icon.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-window/message_flow/message_rules.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

namespace {

using components::BoxStyle;
using components::rem;
using components::Role;

constexpr BoxStyle kReactionBar{
    .direction = Qt::Horizontal,
    .centre_cross = true,
    .gap = 2,
    .padding = QMargins(0, rem(0.25), 0, rem(0.25)),
    .radius = 9999,
    .border_width = 1,
    .border = Role::Border,
    .fill = Role::Popover,
    .shadows = {{{0, 4, 6, -1, 26}, {0, 2, 4, -2, 26}}},
};

// A round emoji face: the kit's text buttons pad their labels wider than 34 px leaves room for.
class ReactionButton final : public QAbstractButton {
  public:
    ReactionButton(const QString& emoji, QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("reaction-hit-area-") + emoji);
        setText(emoji);
        setFixedSize(kReactionButtonSize, kReactionButtonSize);
        setFont(components::text_font({.size_px = rem(1.3125), .line_px = rem(1.75)}));
        setToolTip(QStringLiteral("回应 ") + emoji);
        setAccessibleName(QStringLiteral("回应 ") + emoji);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint when the pointer enters or leaves; without it the hover circle drawn in
        // `paintEvent` could stay stale.
        setAttribute(Qt::WA_Hover);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(components::current_theme().color(Role::ListHoverBackground));
            painter.drawEllipse(rect());
        }
        painter.setPen(components::current_theme().color(Role::Foreground));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The bar is an entry of its own that takes no click itself: only its buttons act.
QWidgetAction* reaction_bar(QMenu& menu,
                            std::shared_ptr<std::function<void(const std::string&)>> react) {
    // A click on a button does not trigger this action, so the menu stays open after a reaction
    // until the `react` handler closes it.
    auto* action = new QWidgetAction(&menu);
    auto* holder = new QWidget(&menu);
    holder->setObjectName(QStringLiteral("message-menu-reactions"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, rem(0.5));
    auto* bar = new components::Box(kReactionBar, holder);
    bar->setFixedWidth(kMessageMenuWidth);
    // The stretches at both ends centre the buttons: six of 34 px take 204 of the bar's 230, and
    // the gaps come out of the rest.
    bar->add_stretch();
    for (const std::string_view emoji : kQuickReactions) {
        auto* button = new ReactionButton(qtext(emoji), bar);
        // The six buttons share one handler through the pointer, and each keeps its own copy of
        // its emoji. An empty handler is tested first, since calling it would throw.
        QObject::connect(button, &QAbstractButton::clicked, &menu,
                         [react, emoji = std::string(emoji)] {
                             if (*react) {
                                 (*react)(emoji);
                             }
                         });
        bar->add(button);
    }
    bar->add_stretch();
    column->addWidget(bar);
    // The action takes ownership of the holder here and deletes it with itself.
    action->setDefaultWidget(holder);
    return action;
}

}  // namespace

// Returns the candidate itself or null, so it serves as a test and as a lookup. With an outbox id
// in the reference, id and sequence are not compared: a reference with outbox id 7 still matches a
// copy whose sequence went from 0 to 120, as long as that copy keeps the 7.
const ChatMessage* message_identity_matches(const ChatMessage* candidate,
                                            const ChatMessage& reference) {
    if (!candidate || candidate->conversation != reference.conversation) {
        return nullptr;
    }
    if (reference.outbox_id) {
        return candidate->outbox_id == reference.outbox_id ? candidate : nullptr;
    }
    return !candidate->outbox_id && candidate->id == reference.id && candidate->seq == reference.seq
               ? candidate
               : nullptr;
}

// A null list counts as nothing pinned.
bool is_message_pinned(std::string_view message_id,
                       const std::vector<core::payload::PinnedMessageRef>* pinned) {
    return pinned && std::ranges::any_of(*pinned, [&](const core::payload::PinnedMessageRef& p) {
               return p.message_id == message_id;
           });
}

QPoint message_menu_position(QPoint pointer, int viewport_width, bool numbered) {
    // In a 600 px window the limit is 600 - 230 - 8 = 362, so a press at x = 500 opens at 362. In
    // a 200 px window the sum is -38; raising it to 8 keeps the upper bound from falling below the
    // lower one, which `std::clamp` requires.
    const int max_x =
        std::max(kMessageMenuMargin, viewport_width - kMessageMenuWidth - kMessageMenuMargin);
    const int x = std::clamp(pointer.x(), kMessageMenuMargin, max_x);
    // A numbered message has the reaction bar on top, so the menu moves up 50 px: a press at y =
    // 300 gives 250, one at y = 40 gives 8. There is no lower limit against the window's bottom
    // edge.
    const int y =
        std::max(kMessageMenuMargin, numbered ? pointer.y() - kReactionBarLift : pointer.y());
    return {x, y};
}

// Four labels depend on the flags, so the flags must describe the message at the moment the menu
// is built. An unknown code gives an empty label.
QString message_action_label(std::uint8_t code, const MessageActionFlags& flags) {
    switch (code) {
        case action::kReply:
            return QStringLiteral("回复");
        case action::kCopy:
            return QStringLiteral("复制文字");
        case action::kForward:
            return QStringLiteral("转发");
        case action::kSelect:
            return flags.selected ? QStringLiteral("取消选择") : QStringLiteral("选择");
        case action::kEdit:
            return flags.edit_saving ? QStringLiteral("正在保存修改…") : QStringLiteral("编辑");
        case action::kRecall:
            return QStringLiteral("撤回");
        case action::kPin:
            return flags.pinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶");
        case action::kDelete:
            return QStringLiteral("删除");
        case action::kCancelSend:
            return flags.send_failed ? QStringLiteral("移除失败消息") : QStringLiteral("取消发送");
        case action::kRetry:
            return QStringLiteral("重试发送");
        default:
            return {};
    }
}

// Up to the delete action the code doubles as the icon number, so renumbering the action codes
// also changes the icons.
int message_action_icon(std::uint8_t code) {
    // Cancel send shares the delete icon; retry comes after it.
    return code <= action::kCancelSend ? std::min<int>(code, action::kDelete) : 8;
}

QMenu* build_message_context_menu(const MessageMenuBinding& binding,
                                  const std::optional<QString>& selected_text, bool edit_saving,
                                  MessageMenuHandlers handlers, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("message-menu"));
    menu->setMinimumWidth(kMessageMenuWidth);
    const ChatMessage& m = binding.message;
    // A message without a sequence number gets no reaction bar; `message_menu_position` is told
    // the same condition so that the lift matches.
    if (m.seq != 0) {
        menu->addAction(reaction_bar(
            *menu, std::make_shared<std::function<void(const std::string&)>>(handlers.react)));
    }
    const auto add_entry = [&](const QString& id, const QString& label, int icon) {
        QWidgetAction* entry = components::menu_item_with_icon(label, icon, menu);
        entry->setObjectName(id);
        menu->addAction(entry);
        return entry;
    };
    // The selection must occur in this message's own text, so text selected elsewhere offers no
    // copy entry.
    if (m.content_type == 1 && selected_text && !selected_text->isEmpty() &&
        qtext(m.text).contains(*selected_text)) {
        QWidgetAction* copy = add_entry(QStringLiteral("message-menu-copy-selected"),
                                        QStringLiteral("复制所选文字"), 1);
        // With the menu as context object, the connection ends when the menu is destroyed.
        QObject::connect(copy, &QAction::triggered, menu,
                         [copy_selected = std::move(handlers.copy_selected)] {
                             if (copy_selected) {
                                 copy_selected();
                             }
                         });
    }
    // Filled by position: the order must follow the fields of `MessageActionFlags`, as swapped
    // bools would still compile.
    const MessageActionFlags flags{binding.selected, edit_saving, binding.pinned, m.send_failed};
    // One shared handler serves all the action entries, whose number varies with the binding.
    auto on_action =
        std::make_shared<std::function<void(std::uint8_t)>>(std::move(handlers.action));
    for (const std::uint8_t code : binding.actions) {
        QWidgetAction* entry =
            add_entry(QStringLiteral("message-menu-action-%1").arg(code),
                      message_action_label(code, flags), message_action_icon(code));
        // While an edit is being saved the entry stays visible with its progress label but cannot
        // be chosen again.
        entry->setEnabled(!(code == action::kEdit && edit_saving));
        QObject::connect(entry, &QAction::triggered, menu, [on_action, code] {
            if (*on_action) {
                (*on_action)(code);
            }
        });
    }
    return menu;
}

}  // namespace mirvok::window

/*
 * Lays out, paints and handles presses for the pending attachment's row. `lay_out` computes the
 * look, rectangles and hit elements, and painting, accessible names and presses then read that
 * stored result, so it has to run again after the attachment changes. Presses go to the
 * attachments feature, addressed by the conversation the look was made for.
 */
#include "mirvok-window/attachments/pending_row_item.hpp"

#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "mirvok-components/icons.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {
namespace {

using components::Role;

constexpr int kRowPadding = 8;
constexpr int kSideMargin = 16;
constexpr int kButtonSize = 28;
constexpr int kButtonGap = 8;
constexpr int kNameCardWidth = 240;
constexpr int kNameCardHeight = 56;
constexpr int kBadgeSize = 10;

QColor color(Role role) {
    return components::current_theme().color(role);
}

}  // namespace

PendingRowItem::PendingRowItem(AttachmentsFeature& attachments, WindowServices& services)
    : attachments_(attachments), services_(services) {}

PendingRowItem::~PendingRowItem() {
    // The menu deletes itself on closing, which nulls the `QPointer`; deleting null does nothing,
    // so only a menu that still exists is destroyed here.
    delete menu_;
}

bool PendingRowItem::present() const {
    const PendingAttachment* entry = attachments_.selected_attachment();
    // Reads the live state, unlike `look_`, and must keep the same condition under which
    // `render_pending_attachment` returns a look.
    return entry != nullptr && !std::holds_alternative<attachment_states::Ready>(entry->state);
}

int PendingRowItem::lay_out(int width) {
    // Cleared before the early return, so a row that has gone leaves no pressable elements behind.
    elements_.clear();
    look_ = render_pending_attachment(attachments_, services_.session_model(), width,
                                      components::rem(1));
    if (!look_) {
        return 0;
    }
    // Not null here: a look exists only for a selected attachment, and its image only for one with
    // a preview.
    const PendingAttachment* entry = attachments_.selected_attachment();
    // The name card gives way in narrow rows: a width of 600 leaves 540 and the card takes its
    // full 240, a width of 200 leaves 140, and it never goes below 32.
    QSize content(std::min(kNameCardWidth, std::max(32, width - 2 * kSideMargin - kButtonSize)),
                  kNameCardHeight);
    if (look_->image) {
        content =
            QSize(static_cast<int>(look_->image->width), static_cast<int>(look_->image->height));
        const std::uint64_t id = entry->preview->content_id();
        if (picture_id_ != id) {
            // The id is stored even if decoding fails, so bad bytes are not decoded again at each
            // layout; the pixmap then stays null and `paint` draws the card instead.
            picture_id_ = id;
            picture_ = QPixmap();
            picture_.loadFromData(entry->preview->bytes());
        }
    }
    // Placed from the right edge: in a row 600 wide, a card of 240 starts at 344, and a 28-pixel
    // button ends up at 308.
    content_ = QRect(QPoint(width - kSideMargin - content.width(), kRowPadding), content);
    int button_width = kButtonSize;
    // Only a worded button is measured; "!", the badge and the icon fit the fixed square.
    if (!look_->button.content.empty() && look_->button.content != "!") {
        const QFontMetrics metrics(components::program_font(13, 400));
        button_width = metrics.horizontalAdvance(qtext(look_->button.content)) + 16;
    }
    button_ = QRect(content_.left() - kButtonGap - button_width,
                    content_.center().y() - kButtonSize / 2, button_width, kButtonSize);
    if (look_->failed) {
        // The content takes presses only after a failure, which is what makes the right-press menu
        // reachable.
        elements_.push_back({qtext(kFailedAttachmentContentId), content_, {}});
    }
    elements_.push_back({qtext(look_->button.id), button_, qtext(look_->button.tooltip)});
    return content.height() + 2 * kRowPadding;
}

void PendingRowItem::paint(QPainter& painter, const QPoint& origin) const {
    if (!look_) {
        return;
    }
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(content_), 8, 8);
    if (look_->image && !picture_.isNull()) {
        // The clip rounds the picture's corners and must be off again before the button, which
        // lies outside this box, is drawn.
        painter.setClipPath(box);
        painter.drawPixmap(content_, picture_);
        painter.setClipping(false);
        if (!look_->failed) {
            // Still on its way: the picture is dimmed until the message arrives.
            painter.fillPath(box, QColor(255, 255, 255, 90));
        }
    } else {
        painter.fillPath(box, color(Role::MutedBackground));
        const int icon = components::rem(1.5);
        const QRect icon_rect(content_.left() + 12, content_.center().y() - icon / 2, icon, icon);
        components::paint_icon(painter, icon_rect, components::app_icon_svg(kRepickIcon),
                               color(Role::MutedForeground));
        painter.setFont(components::program_font(13, 400));
        painter.setPen(color(Role::Foreground));
        // Starts 8 pixels after the icon and stops about 12 short of the card's edge; a longer
        // name loses its middle, so its ending stays visible.
        const QRect text(icon_rect.right() + 8, content_.top(),
                         content_.right() - icon_rect.right() - 20, content_.height());
        painter.drawText(
            text, Qt::AlignVCenter | Qt::AlignLeft,
            painter.fontMetrics().elidedText(qtext(look_->name), Qt::ElideMiddle, text.width()));
    }

    const PendingRowButton& button = look_->button;
    QPainterPath round;
    round.addRoundedRect(QRectF(button_), kButtonSize / 2.0, kButtonSize / 2.0);
    painter.fillPath(round, color(look_->failed ? Role::DangerBackground : Role::MutedBackground));
    const QColor ink = color(look_->failed ? Role::DangerForeground : Role::Foreground);
    // An icon wins over a badge, and a badge over text, so a look needs to fill just one of them.
    if (button.icon) {
        const int icon = components::rem(1);
        components::paint_icon(painter,
                               QRect(button_.center().x() - icon / 2 + 1,
                                     button_.center().y() - icon / 2 + 1, icon, icon),
                               components::app_icon_svg(*button.icon), ink);
    } else if (button.badge) {
        // `QRect::center` rounds down for even sizes, hence the added 1: in a 28-pixel button
        // starting at 0 the centre is 13 and the 10-pixel badge covers 9 to 18, leaving 9 pixels
        // on each side.
        painter.setBrush(ink);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRect(button_.center().x() - kBadgeSize / 2 + 1,
                                  button_.center().y() - kBadgeSize / 2 + 1, kBadgeSize,
                                  kBadgeSize));
    } else {
        painter.setFont(components::program_font(13, 600));
        painter.setPen(ink);
        painter.drawText(button_, Qt::AlignCenter, qtext(button.content));
    }
    painter.restore();
}

QString PendingRowItem::accessible_name(const QString& id) const {
    if (look_ && id == qtext(look_->button.id)) {
        return qtext(look_->button.label);
    }
    return {};
}

void PendingRowItem::press(const QString& id, Qt::MouseButton button, const QPoint& global) {
    if (!look_) {
        return;
    }
    const ConversationKey conversation = look_->conversation;
    if (button == Qt::LeftButton && id == qtext(look_->button.id)) {
        // Only an upload carries a request id. Retry and re-pick share the other call, so the
        // choice between them is not made here.
        if (look_->request_id) {
            attachments_.cancel_attachment_upload(conversation, *look_->request_id);
        } else {
            attachments_.submit_pending_attachment(conversation);
        }
        services_.request_render();
    } else if (button == Qt::RightButton && look_->failed &&
               id == qtext(kFailedAttachmentContentId)) {
        open_menu(global);
    }
}

void PendingRowItem::open_menu(const QPoint& global) {
    // A second right press replaces a menu that is still open.
    delete menu_;
    menu_ = new QMenu(services_.dialog_parent());
    menu_->setObjectName(QStringLiteral("pending-attachment-menu"));
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    // Copied for the actions: `popup` returns at once, and by the time one is chosen `look_` may
    // be empty or describe another conversation.
    const ConversationKey conversation = look_->conversation;
    QAction* action = menu_->addAction(qtext(look_->action_text));
    action->setIcon(QIcon(components::icon_pixmap(
        components::app_icon_svg(look_->repick ? kRepickIcon : kRetryIcon), color(Role::Foreground),
        components::rem(1), menu_->devicePixelRatioF())));
    // With the menu as context, the connection ends when the menu is deleted, and the destructor
    // deletes it before the item is gone.
    QObject::connect(action, &QAction::triggered, menu_, [this, conversation] {
        attachments_.submit_pending_attachment(conversation);
        services_.request_render();
    });
    QAction* remove = menu_->addAction(qtext(kRemoveFailedText));
    remove->setIcon(QIcon(components::icon_pixmap(components::app_icon_svg(kRemoveFailedIcon),
                                                  color(Role::Foreground), components::rem(1),
                                                  menu_->devicePixelRatioF())));
    QObject::connect(remove, &QAction::triggered, menu_,
                     [this, conversation] { attachments_.remove_failed_attachment(conversation); });
    menu_->popup(global);
}

}  // namespace mirvok::window

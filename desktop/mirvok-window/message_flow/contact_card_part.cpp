/*
 * Lays out, paints and hit-tests the card that shows a shared contact. The geometry is derived
 * afresh from the card's rectangle on each call, so painting, the reported elements and the avatar
 * position agree without stored coordinates. Painting leaves the avatar's place empty, for the
 * caller to fill through the avatar rectangle.
 */
#include "mirvok-window/message_flow/contact_card_part.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "mirvok-components/icons.hpp"
#include "mirvok-components/message_bubble.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-window/avatar/avatar_element.hpp"
#include "mirvok-window/message_flow/delivery_state.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {
namespace {

constexpr int kPersonCardWidth = 240;  // 15 rem
constexpr int kPersonCardHeight = 56;  // 3.5 rem
constexpr int kPersonCardPadding = 8;  // 0.5 rem
constexpr int kPersonCardGap = 8;      // 0.5 rem
constexpr int kPersonCardIconPx = 20;  // 1.25 rem
constexpr int kPersonCardRadius = 8;
constexpr int kPersonCardNameLine = 17;
constexpr int kPersonCardLabelLine = 16;
constexpr int kPersonCardIcon = 33;
constexpr const char* kPersonCardLabel = "个人名片";

}  // namespace

FriendCandidate contact_card_person(const MessageDetail::ContactCard& card) {
    const std::string_view trimmed = utf8::trim(card.name);
    // Trimming only decides whether there is a name: "  " gives the uid, while " Li " is kept with
    // its spaces.
    return FriendCandidate{card.uid, trimmed.empty() ? card.uid : card.name, card.verification};
}

QString contact_card_element_id(std::size_t row) {
    return QStringLiteral("open-contact-card-%1").arg(row);
}

// The theme and own flag are resolved into colours here and not kept, so a theme change needs a
// new part. The name's colour is the exception, coming from the paint context.
ContactCardPart::ContactCardPart(FriendCandidate person, std::size_t row, bool own, bool dark)
    : ElementPart(contact_card_element_id(row)),
      person_(std::move(person)),
      row_(row),
      background_(components::message_bubble_color(dark, own).background),
      muted_(muted_text_color(dark)),
      name_font_(components::program_font(13, 600)),
      label_font_(components::program_font(12, 400)) {}

QSize ContactCardPart::measure(int max_width) const {
    // The width is clamped to 0 through 240: a place of 300 gives 240, one of 180 gives 180 and a
    // negative one gives 0. The height stays fixed.
    return {std::min(kPersonCardWidth, std::max(0, max_width)), kPersonCardHeight};
}

QRect ContactCardPart::avatar_rect(const QRect& rect) const {
    const int side = avatar_side_px(kAvatarRem);
    return {rect.x() + kPersonCardPadding, rect.y() + (rect.height() - side) / 2, side, side};
}

QRect ContactCardPart::name_rect(const QRect& rect) const {
    const QRect avatar = avatar_rect(rect);
    // QRect::right() is the last pixel inside, hence the + 1. On a 240 px card at x = 0 with a 42
    // px avatar, the name starts at 8 + 42 + 8 = 58 and ends before 240 - 8 - 20 - 8 = 204, so it
    // is 146 px wide.
    const int left = avatar.right() + 1 + kPersonCardGap;
    const int right = rect.right() + 1 - kPersonCardPadding - kPersonCardIconPx - kPersonCardGap;
    // The two text lines are centred as one block: (56 - 17 - 16) / 2 puts the name 11 px down and
    // the label directly under it at 28.
    const int top = rect.y() + (rect.height() - kPersonCardNameLine - kPersonCardLabelLine) / 2;
    // On a narrow card the right limit can fall left of the start; at 80 px it is 44 against 58,
    // and the width becomes 0 instead of negative.
    return {left, top, std::max(0, right - left), kPersonCardNameLine};
}

void ContactCardPart::paint(QPainter& painter, const QRect& rect,
                            const components::PartContext& context) const {
    // The painter is shared with the caller, so its font, pen and render hint are restored at the
    // end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath back;
    back.addRoundedRect(QRectF(rect), kPersonCardRadius, kPersonCardRadius);
    painter.fillPath(back, background_);
    const QRect name = name_rect(rect);
    painter.setFont(name_font_);
    painter.setPen(context.text);
    painter.drawText(
        name, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(name_font_).elidedText(qtext(person_.name), Qt::ElideRight, name.width()));
    painter.setFont(label_font_);
    painter.setPen(muted_);
    painter.drawText(QRect(name.x(), name.bottom() + 1, name.width(), kPersonCardLabelLine),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(kPersonCardLabel));
    const QRect icon(rect.right() + 1 - kPersonCardPadding - kPersonCardIconPx,
                     rect.y() + (rect.height() - kPersonCardIconPx) / 2, kPersonCardIconPx,
                     kPersonCardIconPx);
    components::paint_icon(painter, icon, components::app_icon_svg(kPersonCardIcon), muted_);
    painter.restore();
}

void ContactCardPart::elements(const QRect& rect, std::vector<RowElement>& out) const {
    // The name lies on the card: it tells the card's tooltip too.
    const QString tooltip = QStringLiteral("查看") + qtext(person_.name) + QStringLiteral("的名片");
    out.push_back({name(), rect, tooltip});
    out.push_back({QStringLiteral("card-sender-%1").arg(row_), name_rect(rect), tooltip});
}

// The whole card is one target: a point over the name also answers with the card's own id, not
// with "card-sender-{row}".
QString ContactCardPart::part_at(const QPoint& point, const QRect& rect) const {
    return rect.contains(point) ? name() : QString();
}

}  // namespace mirvok::window

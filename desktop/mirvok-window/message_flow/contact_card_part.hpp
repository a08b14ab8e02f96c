// The card of a contact-card message in the timeline: "open-contact-card-{row}"
// ("查看{name}的名片"), 15 rem by 3.5 rem (never wider than its place), padded 0.5 rem across, in
// the bubble colour of the theme and the own flag; inside, the person's avatar (2.625 rem, painted
// by the view over `avatar_rect`), the name "card-sender-{row}" (13 px on 17 px, 600, elided) above
// "个人名片" (12 px on 16 px, muted) and the identity-card icon at 1.25 rem. The person is the
// detail's uid, its trimmed name when not empty (else the uid) and its verification. Pure; UI
// thread.
#pragma once

#include <QColor>
#include <QString>

#include <cstddef>

#include "mirvok-window/message_flow/row_parts.hpp"
#include "mirvok/message_detail.hpp"

namespace mirvok::window {

// The person a card detail shows.
FriendCandidate contact_card_person(const MessageDetail::ContactCard& card);

// "open-contact-card-{row}".
QString contact_card_element_id(std::size_t row);

class ContactCardPart final : public ElementPart {
  public:
    ContactCardPart(FriendCandidate person, std::size_t row, bool own, bool dark);

    const FriendCandidate& person() const { return person_; }
    QColor background() const { return background_; }
    // Where the avatar goes inside the card's `rect`.
    QRect avatar_rect(const QRect& rect) const;

    QSize measure(int max_width) const override;
    void paint(QPainter& painter, const QRect& rect,
               const components::PartContext& context) const override;
    void elements(const QRect& rect, std::vector<RowElement>& out) const override;
    QString part_at(const QPoint& point, const QRect& rect) const override;

  private:
    QRect name_rect(const QRect& rect) const;

    FriendCandidate person_;
    std::size_t row_;
    QColor background_, muted_;
    QFont name_font_, label_font_;
};

}  // namespace mirvok::window

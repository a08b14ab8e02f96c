#include "mirvok-window/message_flow/attachment_card_view.hpp"

#include <QMouseEvent>
#include <QPainter>

#include <utility>

#include "mirvok-components/style.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

AttachmentCardView::AttachmentCardView(AttachmentInputs inputs,
                                       std::function<AttachmentSources()> sources,
                                       std::function<void()> clicked, CardPixmaps* pixmaps,
                                       QWidget* parent)
    : QWidget(parent),
      inputs_(std::move(inputs)),
      sources_(std::move(sources)),
      clicked_(std::move(clicked)),
      pixmaps_(pixmaps) {
    setObjectName(qtext(inputs_.base_id));
    setCursor(Qt::PointingHandCursor);
    refresh();
}

AttachmentCardView::~AttachmentCardView() = default;

void AttachmentCardView::refresh() {
    CardLook look = attachment_card_look(inputs_, sources_ ? sources_() : AttachmentSources{});
    if (part_ && part_->look().cache_key() == look.cache_key()) {
        return;
    }
    setAccessibleName(look.label);
    part_ = std::make_unique<AttachmentCardPart>(std::move(look), pixmaps_,
                                                 components::current_theme().dark(), 0);
    updateGeometry();
    update();
}

const CardLook& AttachmentCardView::look() const {
    return part_->look();
}

QSize AttachmentCardView::sizeHint() const {
    return part_->measure(components::rem(30));
}

void AttachmentCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    part_->paint(painter, QRect(QPoint(0, 0), part_->measure(width())),
                 {components::current_theme().color(components::Role::Foreground)});
}

void AttachmentCardView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !part_->look().disabled && clicked_) {
        clicked_();
    }
}

}  // namespace mirvok::window

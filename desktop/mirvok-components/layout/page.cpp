/*
 * Wraps fixed Box styles in small factories and builds the scroll area that holds a page's
 * content.
 */
#include "mirvok-components/layout/page.hpp"

namespace mirvok::components {

Box* themed_root(QWidget* parent) {
    return new Box(kThemedRoot, parent);
}

Box* card_box(QWidget* parent) {
    return new Box(kCardBox, parent);
}

PageBody::PageBody(const QString& id, QWidget* parent)
    : QScrollArea(parent), body_(new components::Box(kPageBody)) {
    setObjectName(id);
    setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so content has to fit sideways; with the horizontal
    // bar off, only the vertical direction scrolls.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Transparent: the page shows the block it sits in.
    viewport()->setAutoFillBackground(false);
    body_->setAutoFillBackground(false);
    // Takes ownership of the body, which was created without a parent.
    setWidget(body_);
    setMinimumHeight(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
}

PageBody* page_body(const QString& id, QWidget* parent) {
    return new PageBody(id, parent);
}

}  // namespace mirvok::components

/*
 * Builds the list and settings rows from the shared styles. The painted form of a list row uses
 * the same style as the widget form, so both get their fills, padding and minimum height from one
 * place.
 */
#include "mirvok-components/layout/row.hpp"

#include "mirvok-components/elided_label.hpp"

namespace mirvok::components {

Box* list_row(const QString& id, bool selected, QWidget* parent) {
    auto* row = new Box(kListRow, parent);
    row->setObjectName(id);
    row->set_selected(selected);
    return row;
}

void paint_list_row(QPainter& painter, const QRect& rect, bool hovered, bool selected) {
    paint_box(painter, QRectF(rect), kListRow, hovered, selected);
}

Box* row_with_gap(QWidget* parent) {
    return new Box(kRowWithGap, parent);
}

Box* labeled_row(const QString& caption, QWidget* parent) {
    auto* row = row_with_gap(parent);
    auto* label = new ElidedLabel(caption);
    label->setObjectName(QStringLiteral("caption"));
    label->set_text_style(kCaptionText);
    // With the caption unable to shrink, a narrow row has to take the missing width from the
    // value.
    label->set_shrinkable(false);
    row->add(label);
    return row;
}

}  // namespace mirvok::components

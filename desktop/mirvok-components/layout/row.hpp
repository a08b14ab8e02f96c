// Rows: the list row of the conversation and member lists (widget and paint forms), the row
// preset with the free space between its items, and the labelled settings row.
#pragma once

#include <QString>

#include "mirvok-components/style.hpp"

class QPainter;

namespace mirvok::components {

// Selected: `list.active.background`; hovered: the same when selected, else
// `list.hover.background`.
inline constexpr BoxStyle kListRow{
    .direction = Qt::Horizontal,
    .centre_cross = true,
    .gap = rem(0.75),
    .padding = QMargins(rem(0.75), rem(0.5), rem(0.75), rem(0.5)),
    .hover_fill = Role::ListHoverBackground,
    .selected_fill = Role::ListActiveBackground,
    .selected_hover_fill = Role::ListActiveBackground,
    .min_width = 0,
    .min_height = rem(3.875),
};

inline constexpr BoxStyle kRowWithGap{
    .direction = Qt::Horizontal,
    .centre_cross = true,
    .space_between = true,
    .gap = rem(0.5),
};

// 13 px on 18 px lines, weight 600.
inline constexpr TextStyle kCaptionText{.weight = 600};

Box* list_row(const QString& id, bool selected, QWidget* parent = nullptr);
void paint_list_row(QPainter& painter, const QRect& rect, bool hovered, bool selected);

Box* row_with_gap(QWidget* parent = nullptr);

// A `row_with_gap` that starts with the caption; callers append the value.
Box* labeled_row(const QString& caption, QWidget* parent = nullptr);

}  // namespace mirvok::components
